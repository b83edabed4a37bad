#include "document/review/master_review_policy.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "text/decimal_rounding.h"
#include "text/json_text.h"

namespace velmar::document {

namespace {

std::string masterReviewPercent(double fraction) { return text::fixed_text(fraction * 100.0, 1) + "%"; }

// The bounded step down from `value`: `share` of it, clamped to [least, most], never below 0.
// A non-finite or non-positive value is nothing to reduce.
std::optional<double> masterReviewReduced(double value, double share, double least, double most) {
    if (!(value > 0.0) || !std::isfinite(value)) return std::nullopt;
    const double step = std::min(std::max(share * value, least), most);
    return std::max(value - step, 0.0);
}

double masterReviewScore(const model::MasterReviewEvidence& evidence, double limiterReduction) {
    double peak = 0.0;
    double sum = 0.0;
    for (const auto& w : evidence.windows) {
        const double excess = std::max(w.attackLossDB - MasterReviewPolicy::ATTACK_LOSS_THRESHOLD_DB, 0.0) +
                              std::max(w.pumpingDB - MasterReviewPolicy::PUMPING_THRESHOLD_DB, 0.0) +
                              std::max(w.bassMovementDB - MasterReviewPolicy::BASS_MOVEMENT_THRESHOLD_DB, 0.0);
        peak = std::max(peak, excess);
        sum += excess;
    }
    const double mean = evidence.windows.empty() ? 0.0 : sum / static_cast<double>(evidence.windows.size());
    return peak + mean + 0.4 * std::max(limiterReduction - MasterReviewPolicy::LIMITER_REDUCTION_THRESHOLD_DB, 0.0);
}

bool masterReviewMeasureUsable(double value) { return std::isfinite(value) && value >= 0.0; }

}  // namespace

std::optional<MasterReviewRefinement> MasterReviewPolicy::propose(const bridge::MasterRenderRequest& request,
                                                                  const model::MasterReviewEvidence& evidence,
                                                                  double limiterReduction,
                                                                  const model::SmartAnalysisPermissions& permissions) {
    const bool dynamicsMayChange = permissions.dynamics && request.dynamicsEnabled;
    const bool loudnessMayChange = permissions.loudness && request.loudnessEnabled;
    // Comparisons with NaN are false, so a measure that is not a number raises no concern.
    const bool dynamicsConcern =
        evidence.attackLossDB >= ATTACK_LOSS_THRESHOLD_DB || evidence.pumpingDB >= PUMPING_THRESHOLD_DB;

    MasterReviewRefinement out;
    if (dynamicsMayChange && dynamicsConcern) {
        if (const auto next = masterReviewReduced(request.compression, 0.2, 0.01, 0.08)) {
            out.compression = *next;
            out.changes.push_back("Stage 1 compression " + masterReviewPercent(request.compression) + " \u2192 " +
                                  masterReviewPercent(*next));
        }
        if (const auto next = masterReviewReduced(request.compression2, 0.2, 0.01, 0.08)) {
            out.compression2 = *next;
            out.changes.push_back("Stage 2 compression " + masterReviewPercent(request.compression2) + " \u2192 " +
                                  masterReviewPercent(*next));
        }
    }
    if (dynamicsMayChange && evidence.bassMovementDB >= BASS_MOVEMENT_THRESHOLD_DB) {
        if (const auto next = masterReviewReduced(request.bassControlAmount, 0.2, 0.01, 0.06)) {
            out.bassControlAmount = *next;
            out.changes.push_back("Low-End Leveler " + masterReviewPercent(request.bassControlAmount) + " \u2192 " +
                                  masterReviewPercent(*next));
        }
    }
    if (loudnessMayChange && (dynamicsConcern || limiterReduction >= LIMITER_REDUCTION_THRESHOLD_DB)) {
        if (const auto next = masterReviewReduced(request.limiterPushDB, 0.25, 0.15, 0.75)) {
            out.limiterPushDB = *next;
            out.changes.push_back("Limiter Drive " + text::fixed_text(request.limiterPushDB, 2) + " \u2192 " +
                                  text::fixed_text(*next, 2) + " dB");
        }
    }
    if (out.changes.empty()) return std::nullopt;
    return out;
}

bool MasterReviewPolicy::accepts(const model::MasterReviewEvidence& baseline,
                                 const model::MasterReviewEvidence& candidate, double baselineLUFS,
                                 double candidateLUFS, double baselineGR, double candidateGR, double candidatePeak,
                                 double ceiling) {
    for (const double v : {baselineLUFS, candidateLUFS, baselineGR, candidateGR, candidatePeak, ceiling}) {
        if (!std::isfinite(v)) return false;
    }
    if (std::abs(baselineLUFS - candidateLUFS) > 0.75) return false;
    if (candidatePeak > ceiling + 0.08) return false;
    if (candidate.reviewedFrames != baseline.reviewedFrames || candidate.sampleRate != baseline.sampleRate) return false;
    if (baseline.windows.empty() || candidate.windows.size() != baseline.windows.size()) return false;
    for (std::size_t i = 0; i < baseline.windows.size(); ++i) {
        const auto& b = baseline.windows[i];
        const auto& c = candidate.windows[i];
        for (const double v : {b.attackLossDB, b.pumpingDB, b.bassMovementDB, c.attackLossDB, c.pumpingDB,
                               c.bassMovementDB}) {
            if (!masterReviewMeasureUsable(v)) return false;
        }
        if (!(std::abs(b.timeSec - c.timeSec) < 0.001) || !(std::abs(b.durationSec - c.durationSec) < 0.001)) {
            return false;
        }
        if (c.attackLossDB > b.attackLossDB + 0.4 || c.pumpingDB > b.pumpingDB + 0.4 ||
            c.bassMovementDB > b.bassMovementDB + 0.4) {
            return false;
        }
    }
    if (!(masterReviewScore(candidate, candidateGR) <= masterReviewScore(baseline, baselineGR) - 0.2)) return false;
    return candidateGR <= baselineGR + 0.4;
}

std::string masterReviewFindingID(const model::MasterReviewEvidence::Finding& finding) {
    return finding.kind + "-" + text::float_repr(finding.timeSec);
}

}  // namespace velmar::document
