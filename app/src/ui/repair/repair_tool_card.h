#pragma once
// The working surface of one restoration tool: its title and Changes chip, the AMOUNT knob on the
// tool's amount, Preview / Stop, Apply and Cancel, the audition monitor (Original, Repaired,
// Changes) or the last removed level, and the advanced-controls popover of the six tools that
// have one. The card owns no model data: it reads the model once per turn and calls it.
// The Restore steps, the Uncompress tab and the Diagnose tab place it. Main thread only.
#include <QPointer>
#include <QWidget>

#include <memory>

#include "model/processing/setting_enums.h"
#include "ui/repair/repair_panel_rules.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Knob;
class ListenChip;
class Popover;
class TextLabel;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class MainWindowState;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::repair {

class RepairButton;
class RepairTrack;
class AdvancedToolControls;

class RepairToolCard final : public QWidget {
    Q_OBJECT
public:
    // The model and the window state outlive the card.
    RepairToolCard(document::AppModel& model, main::MainWindowState& state, model::RepairTool tool,
                   QWidget* parent = nullptr);
    ~RepairToolCard() override;

    // Shows another tool (its popover follows the window state's expanded set).
    void setTool(model::RepairTool tool);
    model::RepairTool tool() const { return tool_; }
    void flush();

    // What shows now.
    RepairCardInputs inputs() const;
    kit::Knob* knob() const { return knob_; }
    kit::ListenChip* changesChip() const { return changes_; }
    RepairButton* advancedButton() const { return advanced_; }
    RepairButton* previewButton() const { return preview_; }
    RepairButton* applyButton() const { return apply_; }
    RepairButton* cancelButton() const { return cancel_; }
    RepairButton* monitorSegment(RepairMonitorSegment segment) const;
    QWidget* monitorSegments() const;
    kit::TextLabel* removedLevel() const { return removed_; }
    kit::TextLabel* levelMatched() const { return matched_; }
    kit::TextLabel* titleLabel() const { return title_; }
    kit::TextLabel* scopeHintLabel() const { return hint_; }
    // The advanced popover while open; null otherwise.
    kit::Popover* advancedPopover() const;
    AdvancedToolControls* advancedControls() const { return controls_; }
    // The header dot's and the outline's colours now.
    kit::AdaptiveColor dotColor() const;
    kit::AdaptiveColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void followPopover(bool expanded);

    document::AppModel& model_;
    main::MainWindowState& state_;
    model::RepairTool tool_;
    std::unique_ptr<main::Refresher> refresher_;
    QWidget* dot_ = nullptr;
    kit::TextLabel* title_ = nullptr;
    RepairButton* advanced_ = nullptr;
    kit::ListenChip* changes_ = nullptr;
    kit::Knob* knob_ = nullptr;
    kit::TextLabel* description_ = nullptr;
    kit::TextLabel* hint_ = nullptr;
    RepairButton* preview_ = nullptr;
    RepairButton* apply_ = nullptr;
    RepairTrack* segments_ = nullptr;
    RepairButton* original_ = nullptr;
    RepairButton* repaired_ = nullptr;
    RepairButton* changesSegment_ = nullptr;
    kit::TextLabel* removed_ = nullptr;
    QWidget* removedRow_ = nullptr;
    kit::TextLabel* matched_ = nullptr;
    RepairButton* cancel_ = nullptr;
    QPointer<kit::Popover> popover_;
    AdvancedToolControls* controls_ = nullptr;
};

}  // namespace velmar::ui::repair
