#pragma once
// What the render worker takes from the command layer: the master options with their defaults
// and JSON types, the failure report's wording and the budgets of this machine.
#include "worker/serve_loop.h"

namespace velmar::cli {

master::WorkerSetup serve_setup();

}  // namespace velmar::cli
