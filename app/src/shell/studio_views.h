#pragma once
// The Studio workspace's views as the main window receives them: the processor navigator and the
// workspace column, built over the model.
#include "ui/main/main_screen.h"

namespace velmar::shell {

ui::main::StudioViewFactories studioViewFactories();

}  // namespace velmar::shell
