#pragma once
// The Guided workspace's views as the main window receives them: the listening card, the card
// around it, the pinned playback bar and the finish bar, built over the model and the tool-window
// store.
#include "ui/main/main_screen.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::shell {

// The store may be null. The Playback menu's Play/Pause owns the Space key in the main window, so
// the card's bar does not claim it a second time.
ui::main::GuidedViewFactories guidedViewFactories(document::AppModel& model, ui::tools::ToolWindowStore* toolWindows);

}  // namespace velmar::shell
