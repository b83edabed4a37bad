#pragma once
// The Headphone Monitoring panel in its two hosts: the headphone pill's sheet (its maker installed
// for every pill) and the headphones tool window. The room import asks the application's file
// panels for its WAV file.
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/tools/tool_window.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::shell {

class FilePanels;

// Makes every headphone pill's sheet hold the panel; `panels` (may be null: no import panel)
// outlives the pills.
void installHeadphonePanels(FilePanels* panels);
// The panel over the model's live engine and preferences; `detachedTool` is `headphones` in the
// tool window and none in a sheet.
QWidget* makeHeadphonePanel(document::AppModel& model, ui::tools::ToolWindowStore* toolWindows,
                            std::optional<ui::tools::ToolWindow> detachedTool, std::function<void()> onClose,
                            QWidget* parent);
// The headphones tool window's content: the panel, whose close closes that window.
QWidget* makeHeadphoneWindowPage(ui::tools::ToolWindowStore& store, QWidget* parent);

}  // namespace velmar::shell
