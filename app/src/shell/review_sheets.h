#pragma once
// The review pages the shell places: the review workspace as the main window's review sheets and as
// the Review window's content, with the full-song review over the model's review among its pages;
// the delivery pages are each a DeliveryReviewView over the model (through its delivery review
// form) with the headphone pill in its listening row. Main thread only.
#include <functional>

#include "ui/main/sheet_host.h"
#include "ui/tools/tool_window_store.h"

class QWidget;

namespace velmar::document {
class AppModel;
}

namespace velmar::shell {

// The review workspace as the main window's Export Quality Preview, Codec Preview, Full-Song Review
// and Delivery Review sheets (starting on "Export sound", "Codec", "Full song" and the page the
// window keeps); its export chip closes the reviews and opens the export options.
ui::main::SheetHost::Factory reviewWorkspaceSheetFactory(document::AppModel& model,
                                                         ui::tools::ToolWindowStore* toolWindows);

// The Review window's content: the workspace on the registry's page, following it; closing it
// closes the window, its export chip also posts the export options command.
QWidget* makeReviewWorkspacePage(document::AppModel& model, ui::tools::ToolWindowStore& store, QWidget* parent);

}  // namespace velmar::shell
