#pragma once
// The strip of section-wide actions above the displayed processor section: its power switch or
// switches, the A/B comparison of the section's settings with the number of their differences,
// the changed-controls filter, the reset menu and the section's help. It owns no settings: each
// action flips a window-state flag, calls its host's reset, or calls the model or the section
// comparisons. Main thread only.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "model/documents/studio_comparisons.h"
#include "model/documents/smart_recommendation_state.h"

class QBoxLayout;
class QMenu;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Popover;
class VelmarBypassChip;
class VelmarChip;
class VelmarOptionChip;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class MainWindowState;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::studio {

// The section's name: "Tone", "Stereo", "Character", "Color", "Dynamics", "Loudness".
QString studioProcessorName(model::StudioProcessor processor);
// The Smart section of the same name.
model::SmartSection studioProcessorSmartSection(model::StudioProcessor processor);
// The help card's first paragraph.
QString studioProcessorHelp(model::StudioProcessor processor);
// "Same settings", "1 difference", "⟨n⟩ differences".
QString studioDifferencesLabel(int count);

class StudioProcessorToolbar final : public QWidget {
    Q_OBJECT
public:
    // One power item of the Character, Color and Dynamics menus; an empty title is a divider.
    struct PowerItem {
        QString title;
        std::function<bool(const document::AppModel&)> read;
        std::function<void(document::AppModel&, bool)> write;
    };
    static std::vector<PowerItem> powerItems(model::StudioProcessor processor);

    // The model and the window state outlive the toolbar; `reset` records the section's
    // confirmable reset. A and B switch the model's comparisons of the shown section.
    StudioProcessorToolbar(document::AppModel& model, main::MainWindowState& state, std::function<void()> reset,
                           QWidget* parent = nullptr);
    ~StudioProcessorToolbar() override;

    void setProcessor(model::StudioProcessor processor);
    model::StudioProcessor processor() const { return processor_; }

    // The power chip of Tone, Stereo and Loudness; none for the others.
    kit::VelmarBypassChip* powerChip() const { return powerChip_; }
    // The "Processors" menu of Character, Color and Dynamics.
    kit::VelmarChip* powerMenuButton() const { return powerButton_; }
    QMenu* powerMenu() const { return powerMenu_; }
    QAbstractButton* slotButton(model::StudioABSlot slot) const;
    kit::VelmarChip* differencesButton() const { return differencesButton_; }
    kit::VelmarChip* optionsButton() const { return optionsButton_; }
    QMenu* optionsMenu() const { return optionsMenu_; }
    kit::VelmarOptionChip* changedChip() const { return changedChip_; }
    kit::VelmarChip* resetButton() const { return resetButton_; }
    QMenu* resetMenu() const { return resetMenu_; }
    kit::VelmarChip* helpChip() const { return helpChip_; }
    kit::Popover* helpPopover() const;
    model::StudioComparisons& comparisons() const;
    // The differences popover while it is open.
    kit::Popover* differencesPopover() const;

    QWidget* comparisonGroup() const { return comparisonGroup_; }
    QWidget* utilityGroup() const { return utilityGroup_; }
    // True while the utility group sits under the comparison group (a narrow window).
    bool showsTwoRows() const { return twoRows_; }
    // The width the single row needs.
    int oneRowWidth() const;

    // The menus' contents for the shown section, as they open.
    void rebuildMenus();
    void flush();

private:
    void refresh();
    void togglePower();
    void toggleHelp();
    void toggleDifferences();
    void arrange(bool twoRows);
    document::AppModel& model_;
    main::MainWindowState& state_;
    std::function<void()> reset_;
    model::StudioProcessor processor_ = model::StudioProcessor::tone;
    QBoxLayout* row_ = nullptr;
    QWidget* comparisonGroup_ = nullptr;
    QWidget* utilityGroup_ = nullptr;
    bool twoRows_ = false;
    QWidget* powerHost_ = nullptr;
    kit::VelmarBypassChip* powerChip_ = nullptr;
    kit::VelmarChip* powerButton_ = nullptr;
    QMenu* powerMenu_ = nullptr;
    QAbstractButton* slotA_ = nullptr;
    QAbstractButton* slotB_ = nullptr;
    kit::VelmarChip* differencesButton_ = nullptr;
    kit::VelmarChip* optionsButton_ = nullptr;
    QMenu* optionsMenu_ = nullptr;
    kit::VelmarOptionChip* changedChip_ = nullptr;
    kit::VelmarChip* resetButton_ = nullptr;
    QMenu* resetMenu_ = nullptr;
    kit::VelmarChip* helpChip_ = nullptr;
    QPointer<kit::Popover> help_;
    QPointer<kit::Popover> differences_;
    std::unique_ptr<main::Refresher> refresher_;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace velmar::ui::studio
