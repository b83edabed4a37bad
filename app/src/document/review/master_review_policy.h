#pragma once
// The rules that turn a full-song review into a decision: which small, bounded refinement of the
// current settings is worth rendering (`propose`), and whether the rendered refinement may be
// offered once its own full review is in (`accepts`). The policy only ever reduces: active
// compression, the Low-End Leveler or the limiter drive, and only within the sections that the
// user's Smart permissions and the section switches leave open. Pure functions.
#include <optional>
#include <string>
#include <vector>

#include "bridge/master_render_request.h"
#include "model/reports/master_review_evidence.h"
#include "model/reports/suggestion.h"

namespace velmar::document {

// One small change of at most four controls; a control left unset is unchanged. Every changed
// control has one display line in `changes`, in the order the policy made them.
struct MasterReviewRefinement {
    std::optional<double> compression;
    std::optional<double> compression2;
    std::optional<double> limiterPushDB;
    std::optional<double> bassControlAmount;
    std::vector<std::string> changes;

    bool operator==(const MasterReviewRefinement&) const = default;
};

namespace MasterReviewPolicy {

// The thresholds at which a measure counts as a concern (the first three are the engine's own
// finding thresholds), in dB.
inline constexpr double ATTACK_LOSS_THRESHOLD_DB = 2.5;
inline constexpr double PUMPING_THRESHOLD_DB = 1.5;
inline constexpr double BASS_MOVEMENT_THRESHOLD_DB = 2.0;
inline constexpr double LIMITER_REDUCTION_THRESHOLD_DB = 3.5;

// The refinement for the current settings `request`, their review `evidence` and the render's
// limiter gain reduction; none when nothing may or needs to be reduced. A non-finite measure is
// no concern and a non-finite or non-positive control is nothing to reduce.
std::optional<MasterReviewRefinement> propose(const bridge::MasterRenderRequest& request,
                                              const model::MasterReviewEvidence& evidence, double limiterReduction,
                                              const model::SmartAnalysisPermissions& permissions);

// Whether the refined master (`candidate`) may be offered against the current one (`baseline`):
// same loudness within 0.75 LU, true peak at most 0.08 dB over the ceiling, the same frames and
// windows, no window worse by more than 0.4 dB in any measure, a score lower by at least 0.2 and
// a limiter that works at most 0.4 dB harder. False for any non-finite input.
bool accepts(const model::MasterReviewEvidence& baseline, const model::MasterReviewEvidence& candidate,
             double baselineLUFS, double candidateLUFS, double baselineGR, double candidateGR, double candidatePeak,
             double ceiling);

}  // namespace MasterReviewPolicy

// The selection key of a finding: its kind, a hyphen and its time in the shortest decimal form.
std::string masterReviewFindingID(const model::MasterReviewEvidence::Finding& finding);

}  // namespace velmar::document
