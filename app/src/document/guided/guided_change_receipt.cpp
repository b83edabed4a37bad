#include "document/guided/guided_change_receipt.h"

#include "document/app_model.h"

namespace velmar::document {

GuidedChangeReceipt::GuidedChangeReceipt(std::string title, const AppModel& model)
    : title(std::move(title)),
      before(model.currentMasteringState()),
      session(model.sessionGeneration()),
      analysisStamp(model.analysisCompletedAt()),
      undoCount(model.history().undoStack().size()),
      redoBefore(model.history().redoStack()),
      couldRedo(model.canRedo()) {}

std::optional<GuidedChangeReceipt> GuidedChangeReceipt::completed(const AppModel& model, bool requiredAnalysis) const {
    if (session != model.sessionGeneration()) return std::nullopt;
    if (model.isAnalyzing()) return std::nullopt;
    // Both absent count as equal: no result ever arrived.
    if (requiredAnalysis && model.analysisCompletedAt() == analysisStamp) return std::nullopt;
    GuidedChangeReceipt done = *this;
    done.after = model.currentMasteringState();
    return done;
}

void GuidedChangeReceipt::cancelUncommittedChoice(AppModel& model) const {
    if (session != model.sessionGeneration() || model.isAnalyzing() || model.analysisCompletedAt() != analysisStamp) {
        return;
    }
    // The plain assignment: the intent goes back without starting an analysis.
    if (before.smartIntent && *before.smartIntent != model.smartIntent()) model.setSmartIntent(*before.smartIntent);
    model.discardNoopCheckpoint(undoCount, redoBefore, couldRedo);
}

bool GuidedChangeReceipt::isCurrent(const AppModel& model) const {
    return session == model.sessionGeneration() && after && *after == model.currentMasteringState();
}

bool GuidedChangeReceipt::canUndo(const AppModel& model) const {
    if (session != model.sessionGeneration()) return false;
    if (!after || !(*after == model.currentMasteringState())) return false;
    if (before == *after) return false;
    const std::vector<model::MasteringState>& undo = model.history().undoStack();
    if (undo.empty() || !(undo.back() == before)) return false;
    return !model.isWorking() && !model.isExporting() && !model.repairPreviewActive();
}

}  // namespace velmar::document
