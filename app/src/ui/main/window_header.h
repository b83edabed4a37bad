#pragma once
// The header row at the top of the main screen: the brand, the session title with its save state
// (renamed in place in a stem session), the Guided/Studio switch, and the window's actions (Quick
// Find, appearance, Help, Open, Save Session, Review, Export…). Also the two small pieces other
// views place: the file badge and the notice shown where a tool sits while it has its own window.
// The header keeps no document state: it reads WindowHeaderModel and the window state and calls
// their operations. Main thread only.
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/kit/buttons.h"

class QLineEdit;
class QMenu;

namespace velmar::ui::kit {
class GuidedSelectionHighlight;
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {

class MainWindowState;

enum class AppearanceChoice { system, dark, light };

// What the header reads of the document, the workspace and the application, and what it calls.
class WindowHeaderModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasInput() const = 0;
    virtual QString fileName() const = 0;
    virtual QString documentBaseName() const = 0;
    virtual bool isStemSession() const = 0;
    // A session document was opened or saved (its place is known).
    virtual bool hasSessionURL() const = 0;
    virtual bool isSessionDirty() const = 0;
    virtual bool isExporting() const = 0;
    virtual bool studioWorkspaceVisible() const = 0;
    virtual AppearanceChoice appearance() const = 0;

    virtual void setAppearance(AppearanceChoice choice) = 0;
    // The model trims, limits and checks the name; one undo step when it changes.
    virtual void renameStemSession(const QString& draft) = 0;
    virtual void openAudio() = 0;
    virtual void saveSession() = 0;
    virtual void showQuickFind() = 0;
    virtual void presentHelp() = 0;
    virtual void presentReview() = 0;
    virtual void showExportOptions() = 0;

Q_SIGNALS:
    void stateChanged();
};

// The line under the session title, the Save Session button's tip and accessible value.
QString saveStateLine(bool hasSessionURL, bool dirty);
QString saveSessionTip(bool hasSessionURL, bool dirty);
QString saveSessionValue(bool hasSessionURL, bool dirty);
// Why Export… is disabled: rendering already, else no audio.
QString exportDisabledReason(bool isExporting);
QString appearanceTitle(AppearanceChoice choice);
QString appearanceSymbol(AppearanceChoice choice);

// A toolbar button of the header: symbol and title in the utility style; the title is its
// accessible name.
class HeaderButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    HeaderButton(const QString& title, const QString& systemImage, QWidget* parent = nullptr);
    QString title() const { return title_; }
    void setSymbol(const QString& systemImage);
    QString symbol() const { return symbol_; }
    void setAccessibleValueText(const QString& value) { value_ = value; }
    QString accessibleValue() const override { return value_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    QString symbol_;
    QString value_;
};

// The appearance menu's face: the preference's symbol in a 30-point circle; a click opens the menu.
class AppearanceButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit AppearanceButton(QWidget* parent = nullptr);
    void setChoice(AppearanceChoice choice);
    AppearanceChoice choice() const { return choice_; }
    QString accessibleValue() const override { return appearanceTitle(choice_); }
    QMenu* menu() const { return menu_; }

Q_SIGNALS:
    void chosen(velmar::ui::main::AppearanceChoice choice);

protected:
    QSizeF contentSize() const override { return {30, 30}; }
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    void rebuildMenu();
    AppearanceChoice choice_ = AppearanceChoice::dark;
    QMenu* menu_ = nullptr;
};

// The Guided/Studio switch: two segments (Guided, Studio) on a capsule, the selected one over an
// accent capsule that glides to the other segment on a change (it jumps with reduce motion on).
// A segment is selected only when the mode word is exactly its own; pressing the selected one
// does nothing, pressing the other emits `chosen` with its word.
class WorkspaceModePicker final : public QWidget {
    Q_OBJECT
public:
    static constexpr double SEGMENT_WIDTH = 78;
    static constexpr double SEGMENT_HEIGHT = 24;
    static const QString TIP;

    explicit WorkspaceModePicker(QWidget* parent = nullptr);
    void setModeWord(const QString& word);
    QString modeWord() const { return word_; }
    kit::KitButtonBase* segment(int index) const { return segments_[index]; }
    // 0 Guided, 1 Studio, none for any other word.
    std::optional<int> selectedSegment() const;
    kit::GuidedSelectionHighlight* highlight() const { return highlight_; }

Q_SIGNALS:
    void chosen(const QString& word);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString word_;
    kit::KitButtonBase* segments_[2] = {nullptr, nullptr};
    kit::GuidedSelectionHighlight* highlight_ = nullptr;
};

// The loaded file's name in a capsule; hidden while nothing is loaded.
class FileBadge final : public QWidget {
    Q_OBJECT
public:
    explicit FileBadge(QWidget* parent = nullptr);
    void setFileName(const std::optional<QString>& name);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::TextLabel* label_ = nullptr;
};

// "<title> is open in a separate window" with "Show window" and "Return here".
class DetachedToolNotice final : public QWidget {
    Q_OBJECT
public:
    // Either action may be empty (no tool-window store: the chips do nothing).
    DetachedToolNotice(const QString& toolTitle, std::function<void()> show, std::function<void()> returnHere,
                       QWidget* parent = nullptr);
    QString text() const;
    kit::VelmarChip* showChip() const { return show_; }
    kit::VelmarChip* returnChip() const { return return_; }

private:
    kit::TextLabel* label_ = nullptr;
    kit::VelmarChip* show_ = nullptr;
    kit::VelmarChip* return_ = nullptr;
};

class WindowHeader final : public QWidget {
    Q_OBJECT
public:
    static const QString QUICK_FIND_TIP;
    static const QString APPEARANCE_TIP;
    static const QString OPEN_TIP;
    static const QString RENAME_TIP;
    static const QString RENAME_FIELD_TIP;

    // Both must outlive the header.
    WindowHeader(WindowHeaderModel& model, MainWindowState& state, QWidget* parent = nullptr);

    // What shows now (for tests and the layout checks).
    kit::TextLabel* brandTitle() const { return brandTitle_; }
    kit::TextLabel* sessionTitle() const { return title_; }
    QLineEdit* renameField() const { return rename_; }
    kit::TextLabel* saveStateLabel() const { return saveState_; }
    WorkspaceModePicker* modePicker() const { return picker_; }
    kit::VelmarIconButton* quickFindButton() const { return quickFind_; }
    AppearanceButton* appearanceButton() const { return appearance_; }
    HeaderButton* helpButton() const { return help_; }
    HeaderButton* openButton() const { return open_; }
    HeaderButton* saveButton() const { return save_; }
    kit::VelmarChip* reviewChip() const { return review_; }
    kit::VelmarChip* exportChip() const { return export_; }

    // The title's double-click: starts renaming in a stem session, nothing for a single song.
    void beginRename();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showRenameField();
    void commitRename();
    void abandonRename();

    WindowHeaderModel& model_;
    MainWindowState& state_;
    kit::TextLabel* brandTitle_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* titleBlock_ = nullptr;
    kit::TextLabel* title_ = nullptr;
    QLineEdit* rename_ = nullptr;
    kit::TextLabel* saveState_ = nullptr;
    WorkspaceModePicker* picker_ = nullptr;
    kit::VelmarIconButton* quickFind_ = nullptr;
    AppearanceButton* appearance_ = nullptr;
    HeaderButton* help_ = nullptr;
    HeaderButton* open_ = nullptr;
    HeaderButton* save_ = nullptr;
    kit::VelmarChip* review_ = nullptr;
    kit::VelmarChip* export_ = nullptr;
};

}  // namespace velmar::ui::main
