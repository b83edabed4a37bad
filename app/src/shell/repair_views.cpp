#include "shell/repair_views.h"

#include "document/app_model.h"
#include "ui/repair/repair_tools_panel.h"
#include "ui/repair/repair_view_row.h"

namespace velmar::shell {

ui::main::ContentViewHooks::RepairPanelFactory repairPanelFactory(document::AppModel& model) {
    document::AppModel* target = &model;
    return [target](ui::main::MainWindowState& state, QWidget* parent) -> QWidget* {
        return new ui::repair::RepairPanelHost(*target, state, parent);
    };
}

std::function<QWidget*(QWidget*)> repairToolbarFactory(document::AppModel& model) {
    document::AppModel* target = &model;
    return [target](QWidget* parent) -> QWidget* { return new ui::repair::RepairViewRow(*target, parent); };
}

}  // namespace velmar::shell
