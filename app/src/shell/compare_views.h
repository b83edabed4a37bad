#pragma once
// Compare strengths where the shell places it: the main window's sheet and the comparisons
// tool window, each a SmartComparisonView over the model. Main thread only.
#include "ui/main/sheet_host.h"
#include "ui/tools/tool_window_store.h"

class QWidget;

namespace velmar::document {
class AppModel;
}

namespace velmar::shell {

// The Compare strengths sheet (760 wide); its close writes the sheet's flag back. No view for
// the other sheets.
ui::main::SheetHost::Factory smartComparisonSheetFactory(document::AppModel& model,
                                                         ui::tools::ToolWindowStore* toolWindows);

// The comparisons window's view; closing it closes the window.
QWidget* makeSmartComparisonPage(document::AppModel& model, ui::tools::ToolWindowStore& store, QWidget* parent);

}  // namespace velmar::shell
