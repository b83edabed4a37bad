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

// Opens a review page where the window's controller puts it (the Review window when it is open,
// else the main window's sheet).
using PresentReviewPage = std::function<void(ui::tools::ReviewPage)>;

// The review workspace as the main window's Export Quality Preview, Codec Preview, Full-Song Review
// and Delivery Review sheets (starting on "Export sound", "Codec", "Full song" and the page the
// window keeps); its export chip closes the reviews and opens the export options.
ui::main::SheetHost::Factory reviewWorkspaceSheetFactory(document::AppModel& model,
                                                         ui::tools::ToolWindowStore* toolWindows);

// The Review window's content: the workspace on the registry's page, following it; closing it
// closes the window, its export chip also posts the export options command.
QWidget* makeReviewWorkspacePage(document::AppModel& model, ui::tools::ToolWindowStore& store, QWidget* parent);

// The Delivery Review sheet: closing it through its back chip; its preview buttons close it and
// then present the export quality or codec preview. No view for the other sheets.
ui::main::SheetHost::Factory deliveryReviewSheetFactory(document::AppModel& model, ui::tools::ToolWindowStore* toolWindows,
                                                        PresentReviewPage present);

// The Review window's Delivery page: its back chip returns to the overview, its preview buttons
// switch the window to those pages.
QWidget* makeDeliveryReviewPage(document::AppModel& model, ui::tools::ToolWindowStore& store, QWidget* parent);

}  // namespace velmar::shell
