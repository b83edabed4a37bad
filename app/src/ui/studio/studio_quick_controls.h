#pragma once
// The quick controls row of the Studio navigator: up to four pinned catalogue controls as small
// sliders, with their value texts, whether their stage runs and where the last Smart
// recommendation put them. Its header carries the workspace's guidance line and the Customize
// popover that picks the pinned controls. The pinned list and the expanded state are user
// preferences; the popover's open state belongs to the window state. Main thread only.
#include <QAbstractButton>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/motion.h"
#include "ui/studio/studio_control.h"

class QCheckBox;
class QGridLayout;
class QSettings;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class MiniSlider;
class Popover;
class StudioGuidance;
class TextLabel;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class MainWindowState;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::studio {

// One line of context help: the published guidance, else "Control tips"; a click opens the text
// (or, with nothing published now, the last one shown, else the introduction) in a popover.
class StudioGuidanceLine final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 24;
    static constexpr int POPOVER_WIDTH = 320;

    StudioGuidanceLine(kit::StudioGuidance* guidance, QString introduction, QWidget* parent = nullptr);
    void setGuidance(kit::StudioGuidance* guidance);

    // What the line shows now.
    QString shownText() const;
    std::optional<QString> lastGuidance() const { return lastGuidance_; }
    // The text the popover shows, none while it is closed.
    std::optional<QString> presentedTip() const;
    kit::Popover* popover() const;

    QSize sizeHint() const override { return {200, HEIGHT}; }
    QSize minimumSizeHint() const override { return {60, HEIGHT}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void guidanceChanged();
    void present();
    QPointer<kit::StudioGuidance> guidance_;
    QString introduction_;
    std::optional<QString> lastGuidance_;
    QPointer<kit::Popover> popover_;
    QPointer<kit::TextLabel> popoverText_;
};

// One pinned control: title, badge and value text over the slider with its Smart mark.
class StudioQuickControlTile final : public QWidget {
    Q_OBJECT
public:
    StudioQuickControlTile(document::AppModel& model, StudioControl control, QWidget* parent = nullptr);
    ~StudioQuickControlTile() override;

    StudioControl control() const { return control_; }
    kit::MiniSlider* slider() const { return slider_; }
    QString valueText() const;
    // "Single Band", "Bypassed" or empty.
    QString badgeText() const;
    std::optional<double> smartRaw() const;
    // The tooltip's text: the guidance sentence and, with a Smart value, " Smart: ⟨value⟩.".
    QString tipText() const;
    // The context menu's one item ("Restore Smart: ⟨value⟩"), none without a Smart value.
    std::optional<QString> restoreSmartTitle() const;
    // The context menu's action.
    void restoreSmart();
    // Where the Smart mark sits in the tile, none without a Smart value.
    std::optional<QRectF> smartMarkRect() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void publish(bool focused);
    void withdraw(bool focused);
    kit::StudioGuidance* guidance() const;
    document::AppModel& model_;
    StudioControl control_;
    kit::TextLabel* title_ = nullptr;
    kit::TextLabel* badge_ = nullptr;
    kit::TextLabel* value_ = nullptr;
    kit::MiniSlider* slider_ = nullptr;
    bool editing_ = false;
    const QUuid guidanceID_ = QUuid::createUuid();
    QPointer<kit::StudioGuidance> publishedTo_;
};

class StudioQuickControls final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* SELECTION_KEY = "velmar.studioQuickControls.v1";
    static constexpr const char* EXPANDED_KEY = "velmar.studioQuickControls.expanded";
    static constexpr int MAXIMUM_COLUMNS = 4;
    static constexpr int COMPACT_COLUMNS = 2;
    static constexpr int TILE_MINIMUM_WIDTH = 180;

    // The model, the window state and the preferences outlive the row.
    StudioQuickControls(document::AppModel& model, main::MainWindowState& state, QSettings& preferences,
                        QWidget* parent = nullptr);
    ~StudioQuickControls() override;

    void setGuidance(kit::StudioGuidance* guidance);
    StudioGuidanceLine* guidanceLine() const { return line_; }

    QString selection() const;
    bool expanded() const;
    void setExpanded(bool expanded);
    // Pins or unpins one control (a toggle of the Customize popover).
    void toggle(StudioControl control);
    // The tiles shown, in order (none once collapsed: a closing grid keeps them until it has shut).
    const std::vector<StudioQuickControlTile*>& tiles() const { return tiles_; }
    // How far the grid is open, 0 to 1: it opens and closes with the micro motion.
    double reveal() const;
    int columns() const;
    // "⟨n⟩ pinned" while collapsed.
    QString pinnedText() const;
    // The hint under an empty grid, shown only while expanded with nothing pinned.
    bool showsHint() const;
    QAbstractButton* expandButton() const { return expandButton_; }
    QAbstractButton* customizeButton() const { return customizeButton_; }
    kit::Popover* customizePopover() const;
    // The popover's check boxes in catalogue order (empty while it is closed).
    const std::vector<QCheckBox*>& customizeToggles() const { return toggles_; }
    void flush();

    static QString hintText() { return QStringLiteral("Choose up to four controls in Customize."); }
    static QString introduction() {
        return QStringLiteral("Hover or focus a control for guidance. Smart marks show the last recommendation.");
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refreshTiles();
    void syncPopover();
    void syncToggles();
    void applyReveal(double amount);
    document::AppModel& model_;
    main::MainWindowState& state_;
    QSettings& preferences_;
    QPointer<kit::StudioGuidance> guidance_;
    class HeaderButton;
    QAbstractButton* expandButton_ = nullptr;
    kit::TextLabel* pinned_ = nullptr;
    QWidget* separator_ = nullptr;
    StudioGuidanceLine* line_ = nullptr;
    QAbstractButton* customizeButton_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    kit::TextLabel* hint_ = nullptr;
    std::vector<StudioQuickControlTile*> tiles_;
    std::vector<StudioControl> shown_;
    int shownColumns_ = 0;
    QPointer<kit::Popover> popover_;
    std::vector<QCheckBox*> toggles_;
    std::unique_ptr<main::Refresher> refresher_;
    std::unique_ptr<kit::Animator> reveal_;
    bool closing_ = false;
};

}  // namespace velmar::ui::studio
