#pragma once
// The repair tools panel as the main window and the Repair Workbench window receive it: made
// over the model and the window's own state.
#include "ui/main/content_view.h"
#include "ui/main/sheet_host.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::shell {

ui::main::ContentViewHooks::RepairPanelFactory repairPanelFactory(document::AppModel& model);
// The main window's sheet of the repair operation editor, for the history operation the sheet
// names (none for another sheet, or an operation no longer in the history).
ui::main::SheetHost::Factory repairSheetFactory(document::AppModel& model);
// The repair view row over the main window's waveform.
std::function<QWidget*(QWidget*)> repairToolbarFactory(document::AppModel& model);

}  // namespace velmar::shell
