#pragma once
// The guide in its two hosts: the main window's help sheet and the guide's own tool window.
#include <QWidget>

#include "ui/main/sheet_host.h"

namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::shell {

// Makes the help sheet; null for every other sheet.
ui::main::SheetHost::Factory helpGuideSheetFactory(ui::tools::ToolWindowStore* toolWindows);
// The guide's tool window content: the guide alone, whose close closes that window.
QWidget* makeHelpGuidePage(ui::tools::ToolWindowStore& store, QWidget* parent);

}  // namespace velmar::shell
