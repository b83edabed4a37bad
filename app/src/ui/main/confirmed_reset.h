#pragma once
// A confirmed section reset: one processing section of the chain back to its factory values in a
// single undo step, after the user said "Reset" in the reset alert. Every target but `stereo` and
// `allRepairs` takes the model's checkpoint first; those two call a model operation that takes
// its own. The writes go through the settings store, whose tracking publishes them to the live
// chain and marks the session changed. Main thread only.
#include "ui/main/workspace_enums.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::main {

// `allRepairs` reverts every applied repair of the working source through the model, which takes
// the checkpoint itself and records none when no repair is applied.
void performConfirmedReset(document::AppModel& model, AppResetTarget target);

// The six Impact controls to 0, without a checkpoint.
void resetImpactControls(document::AppModel& model);

}  // namespace velmar::ui::main
