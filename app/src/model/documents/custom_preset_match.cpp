#include "model/documents/custom_preset_match.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/processing/eq_band.h"
#include "model/processing/saturator_band_settings.h"

namespace velmar::model {
namespace {

// A difference that is not a number matches nothing.
bool withinTolerance(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }
bool below(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

// An absent value counts as `fallback`.
bool withinOr(const std::optional<double>& a, const std::optional<double>& b, double fallback, double tolerance) {
    return withinTolerance(a.value_or(fallback), b.value_or(fallback), tolerance);
}
bool belowOr(const std::optional<double>& a, const std::optional<double>& b, double fallback, double tolerance) {
    return below(a.value_or(fallback), b.value_or(fallback), tolerance);
}
template <class T, class U>
bool sameOr(const std::optional<T>& a, const std::optional<T>& b, const U& fallback) {
    return a.value_or(fallback) == b.value_or(fallback);
}

// Compared only when both records hold a value; otherwise the field matches (also for "absent
// matches", which is the same rule for exact fields).
template <class T>
bool sameWhenBoth(const std::optional<T>& a, const std::optional<T>& b) {
    return !a || !b || *a == *b;
}
bool withinWhenBoth(const std::optional<double>& a, const std::optional<double>& b, double tolerance) {
    return !a || !b || withinTolerance(*a, *b, tolerance);
}
// Lists: equal counts and every pair within `tolerance`.
bool listsWithinWhenBoth(const std::optional<std::vector<double>>& a, const std::optional<std::vector<double>>& b,
                         double tolerance) {
    if (!a || !b) return true;
    if (a->size() != b->size()) return false;
    for (std::size_t i = 0; i < a->size(); ++i) {
        if (!withinTolerance((*a)[i], (*b)[i], tolerance)) return false;
    }
    return true;
}

// Absent or below 1 counts as 1, above 3 as 3.
int revisionInRange(const std::optional<int>& revision) { return std::clamp(revision.value_or(1), 1, 3); }

// The multiband saturator's crossovers when a record has none: the pair applying it gives.
constexpr double MATCH_XOVER1_ABSENT_HZ = 200.0;
constexpr double MATCH_XOVER2_ABSENT_HZ = 3000.0;

}  // namespace

bool customPresetSettingsMatch(const CustomPresetSettings& l, const CustomPresetSettings& s) {
    // Style, target and compressors.
    if (l.selectedPresetID != s.selectedPresetID || l.targetID != s.targetID) return false;
    if (l.compressionMode != s.compressionMode) return false;
    if (!withinTolerance(l.intensity, s.intensity, 0.01) || !withinTolerance(l.compression, s.compression, 0.01)) return false;
    if (!withinTolerance(l.drive, s.drive, 0.01) || !withinTolerance(l.soothe, s.soothe, 0.01)) return false;
    if (!sameOr(l.compression2, s.compression2, 0.0)) return false;
    if (!sameOr(l.compressionMode2, s.compressionMode2, std::string("punchy"))) return false;
    if (!withinTolerance(l.inputGainDB, s.inputGainDB, 0.11)) return false;

    // Stereo and the Low-End Leveler.
    if (!withinTolerance(l.widthPct, s.widthPct, 0.6) || !withinTolerance(l.bassMono, s.bassMono, 0.6)) return false;
    if (!withinOr(l.widthLowPct, s.widthLowPct, 100.0, 0.6) || !withinOr(l.widthLowMidPct, s.widthLowMidPct, 100.0, 0.6) ||
        !withinOr(l.widthHighMidPct, s.widthHighMidPct, 100.0, 0.6) ||
        !withinOr(l.widthHighPct, s.widthHighPct, 100.0, 0.6)) {
        return false;
    }
    if (!withinWhenBoth(l.bassControlAmount, s.bassControlAmount, 0.01) ||
        !withinWhenBoth(l.bassControlFreq, s.bassControlFreq, 0.5) ||
        !withinWhenBoth(l.bassControlMaxReductionDB, s.bassControlMaxReductionDB, 0.05) ||
        !sameWhenBoth(l.bassControlResponse, s.bassControlResponse)) {
        return false;
    }

    // Colour and analog depth.
    if (!sameOr(l.driveCharacter, s.driveCharacter, std::string("tape"))) return false;
    if (!sameOr(l.colorDrive2x, s.colorDrive2x, false) || !sameOr(l.saturatorMultiband, s.saturatorMultiband, false) ||
        !sameOr(l.saturatorLinearPhase, s.saturatorLinearPhase, false) ||
        !sameOr(l.analogDepthDrive2x, s.analogDepthDrive2x, false)) {
        return false;
    }
    if (!belowOr(l.colorMix, s.colorMix, 1.0, 0.0001)) return false;
    if (!(saturatorNormalised(l.saturatorBands) == saturatorNormalised(s.saturatorBands))) return false;
    if (!sameOr(l.saturatorXover1, s.saturatorXover1, MATCH_XOVER1_ABSENT_HZ) ||
        !sameOr(l.saturatorXover2, s.saturatorXover2, MATCH_XOVER2_ABSENT_HZ)) {
        return false;
    }
    if (!sameOr(l.saturatorOversample, s.saturatorOversample, 2)) return false;
    if (!sameOr(l.saturatorAutoGain, s.saturatorAutoGain, true) || !sameOr(l.analogDepthEnabled, s.analogDepthEnabled, true) ||
        !sameOr(l.dcRemove, s.dcRemove, true) || !sameOr(l.truePeakSafetyLock, s.truePeakSafetyLock, true)) {
        return false;
    }
    if (!belowOr(l.analogDepth, s.analogDepth, 0.0, 0.0001) || !belowOr(l.analogWeight, s.analogWeight, 0.55, 0.0001) ||
        !belowOr(l.analogDimension, s.analogDimension, 0.35, 0.0001) ||
        !belowOr(l.analogMotion, s.analogMotion, 0.45, 0.0001)) {
        return false;
    }
    if (!sameOr(l.analogDepthEra, s.analogDepthEra, AnalogDepthEra::console)) return false;

    // Words a record may lack, the resonance smoothing and the Dynamic EQ's earlier profile.
    if (!sameWhenBoth(l.smartIntent, s.smartIntent) || !sameWhenBoth(l.sootheMode, s.sootheMode) ||
        !sameWhenBoth(l.sootheResponse, s.sootheResponse) || !sameWhenBoth(l.sootheStereo, s.sootheStereo) ||
        !sameWhenBoth(l.limiterArchitecture, s.limiterArchitecture) ||
        !sameWhenBoth(l.stemChainOrder, s.stemChainOrder) ||
        !sameWhenBoth(l.adaptiveBalancePreviousDynamicEQ, s.adaptiveBalancePreviousDynamicEQ)) {
        return false;
    }
    if (!withinWhenBoth(l.sootheMaxReductionDB, s.sootheMaxReductionDB, 0.05) ||
        !withinWhenBoth(l.sootheLowHz, s.sootheLowHz, 0.5) || !withinWhenBoth(l.sootheHighHz, s.sootheHighHz, 0.5) ||
        !withinWhenBoth(l.sootheSelectivity, s.sootheSelectivity, 0.01) ||
        !sameWhenBoth(l.sootheMidOnly, s.sootheMidOnly)) {
        return false;
    }

    // Revision, Clarity and Precision as applying them would give them.
    if (revisionInRange(l.processingRevision) != revisionInRange(s.processingRevision)) return false;
    if (!(l.clarity.value_or(ClaritySettings{}).sanitized() == s.clarity.value_or(ClaritySettings{}).sanitized())) {
        return false;
    }
    if (!(l.precision.value_or(PrecisionSettings{}).sanitized() == s.precision.value_or(PrecisionSettings{}).sanitized())) {
        return false;
    }

    // Air, fixed cuts, cleanup, fades and trims, the tonal EQ.
    if (!withinWhenBoth(l.air, s.air, 0.01) || !withinWhenBoth(l.airSelectivity, s.airSelectivity, 0.01) ||
        !withinWhenBoth(l.airMaxReductionDB, s.airMaxReductionDB, 0.05)) {
        return false;
    }
    if (!sameWhenBoth(l.resonanceNotches, s.resonanceNotches)) return false;
    if (!withinOr(l.deMud, s.deMud, 0.0, 0.01) || !withinOr(l.deEss, s.deEss, 0.0, 0.01) ||
        !withinOr(l.subRumble, s.subRumble, 0.0, 0.01) || !withinOr(l.clickPop, s.clickPop, 0.0, 0.01) ||
        !withinOr(l.harshness, s.harshness, 0.0, 0.01)) {
        return false;
    }
    if (!withinTolerance(l.fadeIn, s.fadeIn, 0.02) || !withinTolerance(l.fadeOut, s.fadeOut, 0.02) ||
        !withinTolerance(l.fadeInShape, s.fadeInShape, 0.02) || !withinTolerance(l.fadeOutShape, s.fadeOutShape, 0.02) ||
        !withinTolerance(l.trimStart, s.trimStart, 0.02) || !withinTolerance(l.trimEnd, s.trimEnd, 0.02)) {
        return false;
    }
    if (!eqBandsMatch(l.eqBands, s.eqBands, true)) return false;

    // View quality and delivery.
    if (!sameWhenBoth(l.visualQuality, s.visualQuality) || !sameWhenBoth(l.limiterReleaseStyle, s.limiterReleaseStyle) ||
        !sameWhenBoth(l.ditherMode, s.ditherMode) || !sameWhenBoth(l.exportSampleRate, s.exportSampleRate)) {
        return false;
    }

    // Dynamic EQ.
    if (!withinWhenBoth(l.dynEqLowAmt, s.dynEqLowAmt, 0.01) || !withinWhenBoth(l.dynEqLowMidAmt, s.dynEqLowMidAmt, 0.01) ||
        !withinWhenBoth(l.dynEqMidAmt, s.dynEqMidAmt, 0.01) ||
        !withinWhenBoth(l.dynEqPresenceAmt, s.dynEqPresenceAmt, 0.01) ||
        !withinWhenBoth(l.dynEqHighMidAmt, s.dynEqHighMidAmt, 0.01) ||
        !withinWhenBoth(l.dynEqHighAmt, s.dynEqHighAmt, 0.01)) {
        return false;
    }
    if (!listsWithinWhenBoth(l.dynEqSensitivity, s.dynEqSensitivity, 0.01) ||
        !listsWithinWhenBoth(l.dynEqQ, s.dynEqQ, 0.01) || !listsWithinWhenBoth(l.dynEqRangeDB, s.dynEqRangeDB, 0.05) ||
        !listsWithinWhenBoth(l.dynEqFreq, s.dynEqFreq, 0.5)) {
        return false;
    }
    if (!sameWhenBoth(l.dynEqResponse, s.dynEqResponse) || !sameWhenBoth(l.dynEqType, s.dynEqType) ||
        !sameWhenBoth(l.dynEqMode, s.dynEqMode)) {
        return false;
    }

    // Impact and the limiter's push.
    if (!withinWhenBoth(l.impactLowAttack, s.impactLowAttack, 0.01) ||
        !withinWhenBoth(l.impactLowSustain, s.impactLowSustain, 0.01) ||
        !withinWhenBoth(l.impactMidAttack, s.impactMidAttack, 0.01) ||
        !withinWhenBoth(l.impactMidSustain, s.impactMidSustain, 0.01) ||
        !withinWhenBoth(l.impactHighAttack, s.impactHighAttack, 0.01) ||
        !withinWhenBoth(l.impactHighSustain, s.impactHighSustain, 0.01) ||
        !withinWhenBoth(l.limiterPushDB, s.limiterPushDB, 0.05)) {
        return false;
    }

    // Section switches. A record written before the per-processor switches existed leaves its
    // group switches out: applying it turns the groups on whatever it held.
    if (!sameWhenBoth(l.toneEnabled, s.toneEnabled) || !sameWhenBoth(l.stereoEnabled, s.stereoEnabled) ||
        !sameWhenBoth(l.colorEnabled, s.colorEnabled) || !sameWhenBoth(l.loudnessEnabled, s.loudnessEnabled) ||
        !sameWhenBoth(l.cleanupEnabled, s.cleanupEnabled) || !sameWhenBoth(l.smoothnessEnabled, s.smoothnessEnabled) ||
        !sameWhenBoth(l.staticCutsEnabled, s.staticCutsEnabled) || !sameWhenBoth(l.airEnabled, s.airEnabled) ||
        !sameWhenBoth(l.compressionEnabled, s.compressionEnabled) ||
        !sameWhenBoth(l.lowEndLevelerEnabled, s.lowEndLevelerEnabled) ||
        !sameWhenBoth(l.impactEnabled, s.impactEnabled)) {
        return false;
    }
    if (s.cleanupEnabled && !sameWhenBoth(l.characterEnabled, s.characterEnabled)) return false;
    if (s.compressionEnabled && !sameWhenBoth(l.dynamicsEnabled, s.dynamicsEnabled)) return false;
    return true;
}

}  // namespace velmar::model
