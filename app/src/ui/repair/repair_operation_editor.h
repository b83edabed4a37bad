#pragma once
// The editor of one applied repair, "Edit <TOOL>": a working copy of its operation with the
// "Enabled" switch, the Amount slider and readout, the passage's "Start (seconds)" and "End
// (seconds)" (off for the whole-track tools), the tool's recipe rows, "Cancel" and "Update
// Repair". Every control edits only the copy; "Update Repair" (also Return) writes the amount into
// the recipe and hands the copy to the model, which replays the history; it is off while the copy
// does not fit the song or a repair job runs. The main window shows it as a sheet, the detached
// Repair Workbench as a window-modal dialog. Main thread only.
#include <QDialog>

#include <functional>
#include <memory>
#include <set>

#include "model/source/repair_operation.h"

class QCheckBox;
class QLineEdit;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class MiniSlider;
class TextLabel;
class VelmarButton;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::repair {

class RepairRecipeControls;

class RepairOperationEditor final : public QDialog {
    Q_OBJECT
public:
    static constexpr int WIDTH = 540;
    // `close` ends the sheet (the host's state); without it the dialog closes itself.
    RepairOperationEditor(document::AppModel& model, const model::RepairOperation& operation,
                          std::function<void()> close, QWidget* parent = nullptr);
    ~RepairOperationEditor() override;
    void flush();

    const model::RepairOperation& working() const { return operation_; }
    kit::TextLabel* heading() const { return heading_; }
    QCheckBox* enabledSwitch() const { return enabled_; }
    kit::MiniSlider* amountSlider() const { return amount_; }
    kit::TextLabel* amountReadout() const { return amountText_; }
    QLineEdit* startField() const { return start_; }
    QLineEdit* endField() const { return end_; }
    RepairRecipeControls* recipe() const { return recipe_; }
    kit::VelmarButton* cancelButton() const { return cancel_; }
    kit::VelmarButton* updateButton() const { return update_; }

    void cancel();
    void commit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void reject() override;

private:
    void refresh();
    void finish();

    document::AppModel& model_;
    model::RepairOperation operation_;
    std::function<void()> close_;
    std::unique_ptr<main::Refresher> refresher_;
    std::set<int> invalidFields_;
    kit::TextLabel* heading_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    kit::MiniSlider* amount_ = nullptr;
    kit::TextLabel* amountText_ = nullptr;
    QLineEdit* start_ = nullptr;
    QLineEdit* end_ = nullptr;
    RepairRecipeControls* recipe_ = nullptr;
    kit::VelmarButton* cancel_ = nullptr;
    kit::VelmarButton* update_ = nullptr;
    bool finished_ = false;
};

}  // namespace velmar::ui::repair
