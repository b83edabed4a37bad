#include "shell/repair_views.h"

#include "document/app_model.h"
#include "ui/repair/repair_operation_editor.h"
#include "ui/repair/repair_tools_panel.h"
#include "ui/repair/repair_view_row.h"

namespace velmar::shell {

ui::main::ContentViewHooks::RepairPanelFactory repairPanelFactory(document::AppModel& model) {
    document::AppModel* target = &model;
    return [target](ui::main::MainWindowState& state, QWidget* parent) -> QWidget* {
        return new ui::repair::RepairPanelHost(*target, state, parent);
    };
}

ui::main::SheetHost::Factory repairSheetFactory(document::AppModel& model) {
    document::AppModel* target = &model;
    return [target](ui::main::RootSheet sheet, const ui::main::SheetCalls& calls, QWidget* parent) -> QDialog* {
        if (sheet != ui::main::RootSheet::repairOperationEditor || !calls.repairOperation) return nullptr;
        for (const model::RepairHistoryEntry& entry : target->repairHistory()) {
            if (entry.operation && entry.operation->id == *calls.repairOperation) {
                return new ui::repair::RepairOperationEditor(*target, *entry.operation, calls.close, parent);
            }
        }
        return nullptr;
    };
}

std::function<QWidget*(QWidget*)> repairToolbarFactory(document::AppModel& model) {
    document::AppModel* target = &model;
    return [target](QWidget* parent) -> QWidget* { return new ui::repair::RepairViewRow(*target, parent); };
}

}  // namespace velmar::shell
