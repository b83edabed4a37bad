#pragma once
// The home, quick-find, introduction and history views as the main window and the tool windows
// receive them: the Quick Find and first-run sheets for the window's sheet host, the Home list
// for the import screen, and the Change History window's view bound to the model.
#include "ui/main/import_screen.h"
#include "ui/main/sheet_host.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::shell {

// Quick Find and the introduction; every other sheet is `next`'s.
ui::main::SheetHost::Factory homeSheetFactory(ui::main::SheetHost::Factory next);
ui::main::ImportScreen::RecentColumnFactory recentSessionsColumn();
// The history window's view over `model`; `store` closes it and opens the versions.
QWidget* makeChangeHistoryView(document::AppModel& model, ui::tools::ToolWindowStore* store, QWidget* parent);

}  // namespace velmar::shell
