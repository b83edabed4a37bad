#pragma once
// The Guided workspace's listening strip: play and pause with the elapsed and total time, the
// switch between Original, Mastered and Reference, the Gain Match chip, the headphone pill and
// the "More listening options" menu; in its full form the live readout below. Everything it shows
// is read from the model and its live engine when they change; every control calls an operation
// of those or of the tool-window store. Two hosts: the listening card (embedded, with the Space
// key) and the main window's pinned copy (compact). Main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "ui/kit/buttons.h"

class QMenu;
class QShortcut;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::guided {

class GuidedListeningColumns;
class GuidedPlaybackReadout;

class GuidedPlaybackBar final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool compact = false;                  // pinned: 10 pt padding, no readout
        bool embedded = false;                 // inside a card: no fill, no outline
        bool enablesKeyboardShortcut = false;  // Space presses play (ignored while a text field has focus)
    };

    // The model and the store (may be null: the window items do nothing) must outlive the bar.
    GuidedPlaybackBar(document::AppModel& model, tools::ToolWindowStore* toolWindows, Options options,
                      QWidget* parent = nullptr);
    ~GuidedPlaybackBar() override;

    // The text of a time in seconds: whole minutes and two-digit seconds, rounded down ("0:00"
    // for what is not a finite number in range or is negative).
    static QString time(double seconds);

    const Options& options() const { return options_; }
    // Play and the source switch are off: no song, or analysis, first processing, stem summing
    // or a repair preview running.
    bool disabled() const;

    // ---- What shows now ----
    kit::KitButtonBase* playButton() const;
    QWidget* timeDisplay() const;
    QString elapsedText() const;
    QString totalText() const;
    QWidget* sourceChoices() const;
    kit::KitButtonBase* sourceButton(const QString& title) const;
    int sourceButtonCount() const;
    kit::KitButtonBase* gainMatchChip() const;
    QWidget* headphonePill() const { return headphones_; }
    kit::KitButtonBase* menuButton() const;
    GuidedPlaybackReadout* readout() const { return readout_; }
    QShortcut* spaceShortcut() const { return space_; }
    // The controls in three columns (wide) or in two rows with the sources below (narrow).
    bool wideArrangement() const { return wide_; }
    // The inner padding: 10 compact, 14 otherwise.
    int padding() const { return options_.compact ? 10 : 14; }

    // The menu as it would open now (the caller owns it).
    QMenu* buildMenu(QWidget* parent = nullptr);
    // Presses play as the Space key does (nothing while a text field has focus or play is off).
    void spacePressed();

    // Reads the model again now.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class PlayButton;
    class TimeDisplay;
    class SourceSwitch;
    class SourceButton;
    class GainMatchChip;
    class MenuButton;

    void arrange(bool wide);
    void chooseArrangement();
    void showMenu();

    document::AppModel& model_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    Options options_;
    PlayButton* play_ = nullptr;
    TimeDisplay* time_ = nullptr;
    QWidget* transport_ = nullptr;
    SourceSwitch* sources_ = nullptr;
    QWidget* monitoring_ = nullptr;
    GainMatchChip* gainMatch_ = nullptr;
    QWidget* headphones_ = nullptr;
    MenuButton* menu_ = nullptr;
    QWidget* controls_ = nullptr;
    GuidedListeningColumns* columns_ = nullptr;
    GuidedPlaybackReadout* readout_ = nullptr;
    QShortcut* space_ = nullptr;
    bool wide_ = true;
    bool arranged_ = false;
};

}  // namespace velmar::ui::guided
