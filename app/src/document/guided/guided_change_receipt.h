#pragma once
// The receipt of one Guided choice (a style, a strength, a loudness target, a Smart re-analysis,
// restoring the Smart recommendation): what the controls and the undo history looked like just
// before it. With it the Guided workspace tells when the choice has taken effect, whether the
// controls still show it, whether one undo reverts exactly this choice, and removes the traces of
// a choice whose analysis never produced a result. Every operation first compares the receipt's
// session with the model's, so a receipt of an older session is never current, completes to
// nothing and cancels nothing. A plain value; main thread only.
//
// The protocol every Guided choice follows: (1) do nothing while the workspace is busy; (2) make
// the receipt; (3) AppModel::checkpoint(); (4) clear the completed receipt; (5) make the change;
// (6) while the model now analyses keep the receipt as pending, else complete it with
// `requiredAnalysis` false; (7) when the analysis ends complete the pending receipt with
// `requiredAnalysis` true, and when that gives nothing call cancelUncommittedChoice().
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/documents/mastering_state.h"
#include "model/records/value_types.h"

namespace velmar::document {

class AppModel;

struct GuidedChangeReceipt {
    model::Uuid id = model::Uuid::random();
    std::string title;
    model::MasteringState before;
    uint64_t session = 0;
    std::optional<model::Date> analysisStamp;
    size_t undoCount = 0;
    std::vector<model::MasteringState> redoBefore;
    bool couldRedo = false;
    std::optional<model::MasteringState> after;

    // Taken from the model before the choice's checkpoint.
    GuidedChangeReceipt(std::string title, const AppModel& model);

    // The same receipt with `after` set to the controls now; none when the session changed, while
    // an analysis runs, or (with `requiredAnalysis`) when no new analysis result arrived since the
    // receipt was made.
    std::optional<GuidedChangeReceipt> completed(const AppModel& model, bool requiredAnalysis) const;
    // Rolls back a choice that never took effect (same session, no analysis running, no new
    // analysis result): the Smart intent the receipt saw, then the empty checkpoint the choice
    // pushed, with the redo history from before it.
    void cancelUncommittedChoice(AppModel& model) const;
    // The controls show the choice's result now.
    bool isCurrent(const AppModel& model) const;
    // One AppModel::undo() reverts exactly this choice now.
    bool canUndo(const AppModel& model) const;
};

}  // namespace velmar::document
