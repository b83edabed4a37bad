#pragma once
// The Studio processor navigator, below the Studio waveform: the tab bar (one button per visible
// tab, with its module summary), the analyzer size menu of the sections that have analyzers, the
// Focus switch (Ctrl+Shift+F), and under them the quick controls row. A tab change and the Focus
// switch first record the processor list's offset and mark the scroll memory as restoring, so the
// offsets the change itself produces are not stored. Main thread only.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/buttons.h"
#include "ui/main/workspace_enums.h"
#include "ui/studio/studio_module_summary.h"

class QMenu;
class QShortcut;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class GuidedSelectionHighlight;
}
namespace velmar::ui::main {
class ContentController;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::studio {

class StudioProcessorLabel;
class StudioQuickControls;

// The tooltip of a tab's button.
QString studioTabTooltip(main::ProcessingTab tab);
// The settings a tab's summary reads, taken from the model now.
StudioSummaryInputs studioSummaryInputs(const document::AppModel& model);

// One tab button: the label over the moving selection highlight, a rounded focus ring of radius 8;
// one accessible element named after the tab whose value is the summary, selected while its tab
// is on show.
class StudioTabButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    StudioTabButton(main::ProcessingTab tab, QWidget* parent = nullptr);
    main::ProcessingTab tab() const { return tab_; }
    StudioProcessorLabel* label() const { return label_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    void setSummary(const StudioModuleSummary& summary);
    // The least width of a button in the single row.
    static constexpr double ROW_MINIMUM_WIDTH = 125.0;

    QString accessibleValue() const override;
    bool accessibleSelected() const override { return selected_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    std::optional<double> rectRingRadius() const override { return 8.0; }
    void resizeEvent(QResizeEvent* event) override;

private:
    main::ProcessingTab tab_;
    StudioProcessorLabel* label_;
    bool selected_ = false;
};

// The tab buttons: one centred row, each button at least 125 wide, when that fits; otherwise a
// grid of four flexible columns. 4 points of padding and spacing, on the inset well in a rounded
// rectangle of radius 14; one accessibility container, "Studio processors".
class StudioTabBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int PADDING = 4;
    static constexpr int SPACING = 4;
    static constexpr int GRID_COLUMNS = 4;
    static constexpr double RADIUS = 14.0;

    explicit StudioTabBar(QWidget* parent = nullptr);

    // The visible tabs in order, the one on show, and their summaries (one per tab, same order).
    void setTabs(const std::vector<main::ProcessingTab>& tabs, main::ProcessingTab shown,
                 const std::vector<StudioModuleSummary>& summaries);
    const std::vector<StudioTabButton*>& buttons() const { return buttons_; }
    StudioTabButton* button(main::ProcessingTab tab) const;
    // True while the buttons are laid out in the grid of four columns.
    bool showsGrid() const { return grid_; }
    // The width the single row needs.
    int rowWidth() const;

    // The bar's height at a width (it takes it as its fixed height whenever its width changes).
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tabClicked(velmar::ui::main::ProcessingTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    int buttonHeight() const;
    std::vector<StudioTabButton*> buttons_;
    kit::GuidedSelectionHighlight* highlight_ = nullptr;
    bool grid_ = false;
    std::optional<main::ProcessingTab> shown_;
};

// The Focus switch: a quiet chip, "Focus" or "Exit Focus" with its symbol; while Focus is on an
// accent wash at 0.1 in a capsule. Accessible value "Normal workspace" or "Focused".
class StudioFocusChip final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit StudioFocusChip(QWidget* parent = nullptr);
    void setFocusActive(bool active);
    bool focusActive() const { return active_; }
    QString title() const;
    QString symbol() const;
    QString accessibleValue() const override;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    bool active_ = false;
};

class ProcessingNavigator final : public QWidget {
    Q_OBJECT
public:
    // The model and the controller outlive the navigator.
    ProcessingNavigator(document::AppModel& model, main::ContentController& controller, QWidget* parent = nullptr);
    ~ProcessingNavigator() override;

    StudioTabBar* tabBar() const { return tabBar_; }
    StudioFocusChip* focusChip() const { return focusChip_; }
    // The analyzer size menu's button (shown on Tone, Stereo, Color and Dynamics).
    kit::VelmarChip* analyzerSizeButton() const { return sizeButton_; }
    QMenu* analyzerSizeMenu() const { return sizeMenu_; }
    StudioQuickControls* quickControls() const { return quickControls_; }
    QShortcut* focusShortcut() const { return focusShortcut_; }

    // The Focus switch's action.
    void toggleFocus();
    // A tab button's action.
    void selectTab(main::ProcessingTab tab);
    // Applies pending changes now.
    void flush();

    static QString focusTooltip();

private:
    void refresh();
    void rebuildSizeMenu();
    main::ProcessingTab shownTab() const;
    bool focusActive() const;

    document::AppModel& model_;
    main::ContentController& controller_;
    StudioTabBar* tabBar_ = nullptr;
    StudioFocusChip* focusChip_ = nullptr;
    kit::VelmarChip* sizeButton_ = nullptr;
    QMenu* sizeMenu_ = nullptr;
    StudioQuickControls* quickControls_ = nullptr;
    QShortcut* focusShortcut_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
};

// Whether a tab has the analyzer size menu.
bool studioTabHasAnalyzerSize(main::ProcessingTab tab);

}  // namespace velmar::ui::studio
