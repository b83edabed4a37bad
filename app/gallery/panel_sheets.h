#pragma once
// Contact sheets of the kit's panels and progress views: state panels, the options button with
// its popover, the progress card, activity toasts, and the progress bar and meter chrome.
#include <vector>

#include "contact_sheet.h"

namespace velmar::gallery {

std::vector<WidgetSheet> panelSheets();

}  // namespace velmar::gallery
