// Entering and leaving the repair workspace from the Repair Workbench's own window.
#include "document/app_model.h"

namespace velmar::document {

void RepairJob::beginRepairSession() {
    resetRepairTools(false);
    setRepairRemovedDB({});
    store_.setRepairDeltaTool(std::nullopt);
}

void RepairJob::closeRepairWorkbenchWindow() {
    // The rendered preview stays on disk: reopening the window plays it again without a render.
    stopRepairPreview(false);
    if (store_.repairDeltaTool()) store_.setRepairDeltaTool(std::nullopt);
}

}  // namespace velmar::document
