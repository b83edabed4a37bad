#include "settings/smart_baseline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model/processing/master_target.h"
#include "settings/eq_scope_routing.h"

namespace velmar::settings {

namespace {

using model::SmartSection;

// Differs when the two are further apart than `t`, or either is not a number.
bool smartBaselineBeyond(double live, double base, double t) { return !(std::fabs(live - base) <= t); }

bool smartBaselineListBeyond(const std::vector<double>& live, const std::vector<double>& base, double t) {
    if (live.size() != base.size()) return true;
    for (size_t i = 0; i < live.size(); ++i) {
        if (smartBaselineBeyond(live[i], base[i], t)) return true;
    }
    return false;
}

int smartBaselineRevision(const std::optional<std::int64_t>& recorded) {
    return static_cast<int>(std::clamp<std::int64_t>(recorded.value_or(1), 1, 3));
}

void smartBaselineTarget(model::LiveSettings& s, const std::string& id) {
    if (const auto target = model::MasterTarget::withID(id)) s.target = *target;
}

void smartBaselineRevertTone(model::LiveSettings& s, const model::SmartRecommendationState& r) {
    const model::PrecisionSettings precision = r.precision->sanitized();
    s.precision.directions = precision.directions;
    s.precision.routing = precision.routing;
    s.precision.match = precision.match;
    s.eqBands = normalizedEQScopeRouting(r.eqBands);
    s.dynEqLowAmt = r.dynEqLowAmt;
    s.dynEqLowMidAmt = r.dynEqLowMidAmt;
    s.dynEqMidAmt = r.dynEqMidAmt;
    s.dynEqPresenceAmt = r.dynEqPresenceAmt;
    s.dynEqHighMidAmt = r.dynEqHighMidAmt;
    s.dynEqHighAmt = r.dynEqHighAmt;
    s.dynEqSensitivity = r.dynEqSensitivity;
    s.dynEqRangeDB = r.dynEqRangeDB;
    s.dynEqResponse = r.dynEqResponse;
    s.dynEqQ = r.dynEqQ;
    s.dynEqType = r.dynEqType;
    s.dynEqMode = r.dynEqMode;
    s.dynEqFreq = r.dynEqFreq;
}

void smartBaselineRevertStereo(model::LiveSettings& s, const model::SmartRecommendationState& r) {
    s.precision.stereo = r.precision->sanitized().stereo;
    s.stereoEnabled = r.stereoEnabled;
    s.widthPct = r.widthPct;
    s.widthLowPct = r.widthLowPct;
    s.widthLowMidPct = r.widthLowMidPct;
    s.widthHighMidPct = r.widthHighMidPct;
    s.widthHighPct = r.widthHighPct;
    s.bassMono = r.bassMono;
}

void smartBaselineRevertCharacter(model::LiveSettings& s, const model::SmartRecommendationState& r) {
    s.characterEnabled = r.characterEnabled;
    s.clarity = r.clarity->sanitized();
    s.soothe = r.soothe;
    s.sootheMode = r.sootheMode;
    s.sootheResponse = *r.sootheResponse;
    s.sootheMaxReductionDB = *r.sootheMaxReductionDB;
    s.sootheLowHz = *r.sootheLowHz;
    s.sootheHighHz = *r.sootheHighHz;
    s.sootheSelectivity = *r.sootheSelectivity;
    s.sootheStereo = *r.sootheStereo;
    s.air = *r.air;
    s.airSelectivity = *r.airSelectivity;
    s.airMaxReductionDB = *r.airMaxReductionDB;
    s.deMud = r.deMud;
    s.deEss = r.deEss;
    s.dcRemove = r.dcRemove;
    s.subRumble = r.subRumble;
    s.clickPop = r.clickPop;
    s.harshness = r.harshness;
}

void smartBaselineRevertColor(model::LiveSettings& s, const model::SmartRecommendationState& r, bool withSwitch) {
    if (withSwitch) s.colorEnabled = r.colorEnabled;
    s.drive = r.drive;
    s.driveCharacter = r.driveCharacter;
    s.colorMix = *r.colorMix;
    s.colorDrive2x = *r.colorDrive2x;
    s.saturatorMultiband = *r.saturatorMultiband;
    s.saturatorOversample = static_cast<int>(*r.saturatorOversample);
    s.saturatorAutoGain = *r.saturatorAutoGain;
    s.analogDepthEnabled = *r.analogDepthEnabled;
    s.analogDepth = *r.analogDepth;
    s.analogWeight = *r.analogWeight;
    s.analogDimension = *r.analogDimension;
    s.analogMotion = *r.analogMotion;
    s.analogDepthEra = *r.analogDepthEra;
    s.analogDepthDrive2x = *r.analogDepthDrive2x;
}

void smartBaselineRevertDynamics(model::LiveSettings& s, const model::SmartRecommendationState& r) {
    s.precision.temporal = r.precision->sanitized().temporal;
    s.dynamicsEnabled = r.dynamicsEnabled;
    s.compression = r.compression;
    s.compressionMode = r.compressionMode;
    s.compression2 = r.compression2;
    s.compressionMode2 = r.compressionMode2;
    s.bassControlAmount = r.bassControlAmount;
    s.bassControlFreq = r.bassControlFreq;
    s.bassControlMaxReductionDB = r.bassControlMaxReductionDB;
    s.bassControlResponse = r.bassControlResponse;
    s.impactLowAttack = r.impactLowAttack;
    s.impactLowSustain = r.impactLowSustain;
    s.impactMidAttack = r.impactMidAttack;
    s.impactMidSustain = r.impactMidSustain;
    s.impactHighAttack = r.impactHighAttack;
    s.impactHighSustain = r.impactHighSustain;
}

void smartBaselineRevertLoudness(SmartSettings& s, const model::SmartRecommendationState& r) {
    s.live.loudnessEnabled = r.loudnessEnabled;
    smartBaselineTarget(s.live, r.targetID);
    s.intensity = r.intensity;
    s.live.limiterPushDB = r.limiterPushDB;
    s.live.limiterReleaseStyle = r.limiterReleaseStyle;
    s.live.limiterArchitecture = *r.limiterArchitecture;
    s.live.inputGainDB = r.inputGainDB;
    s.live.truePeakSafetyLock = r.truePeakSafetyLock;
}

bool smartBaselineToneDiffers(const model::SmartRecommendationState& r, const model::LiveSettings& s) {
    const model::PrecisionSettings base = r.precision->sanitized();
    if (s.precision.directions != base.directions || s.precision.routing != base.routing ||
        !(s.precision.match == base.match)) {
        return true;
    }
    if (!eqBandsMatch(s.eqBands, r.eqBands, false)) return true;
    const std::pair<double, double> amounts[] = {
        {s.dynEqLowAmt, r.dynEqLowAmt},         {s.dynEqLowMidAmt, r.dynEqLowMidAmt},
        {s.dynEqMidAmt, r.dynEqMidAmt},         {s.dynEqPresenceAmt, r.dynEqPresenceAmt},
        {s.dynEqHighMidAmt, r.dynEqHighMidAmt}, {s.dynEqHighAmt, r.dynEqHighAmt},
    };
    for (const auto& [live, base] : amounts) {
        if (smartBaselineBeyond(live, base, 0.01)) return true;
    }
    return smartBaselineListBeyond(s.dynEqSensitivity, r.dynEqSensitivity, 0.01) ||
           smartBaselineListBeyond(s.dynEqRangeDB, r.dynEqRangeDB, 0.05) ||
           smartBaselineListBeyond(s.dynEqQ, r.dynEqQ, 0.05) ||
           smartBaselineListBeyond(s.dynEqFreq, r.dynEqFreq, 0.6) || s.dynEqType != r.dynEqType ||
           s.dynEqMode != r.dynEqMode || s.dynEqResponse != r.dynEqResponse;
}

bool smartBaselineStereoDiffers(const model::SmartRecommendationState& r, const model::LiveSettings& s) {
    if (!(s.precision.stereo == r.precision->sanitized().stereo)) return true;
    if (s.stereoEnabled != r.stereoEnabled) return true;
    return smartBaselineBeyond(s.widthPct, r.widthPct, 0.6) || smartBaselineBeyond(s.widthLowPct, r.widthLowPct, 0.6) ||
           smartBaselineBeyond(s.widthLowMidPct, r.widthLowMidPct, 0.6) ||
           smartBaselineBeyond(s.widthHighMidPct, r.widthHighMidPct, 0.6) ||
           smartBaselineBeyond(s.widthHighPct, r.widthHighPct, 0.6) || smartBaselineBeyond(s.bassMono, r.bassMono, 0.6);
}

bool smartBaselineCharacterDiffers(const model::SmartRecommendationState& r, const model::LiveSettings& s) {
    if (!(s.clarity.sanitized() == r.clarity->sanitized())) return true;
    return smartBaselineBeyond(s.soothe, r.soothe, 0.01) || s.sootheMode != r.sootheMode ||
           s.sootheResponse != *r.sootheResponse ||
           smartBaselineBeyond(s.sootheMaxReductionDB, *r.sootheMaxReductionDB, 0.05) ||
           smartBaselineBeyond(s.sootheLowHz, *r.sootheLowHz, 1.0) ||
           smartBaselineBeyond(s.sootheHighHz, *r.sootheHighHz, 1.0) ||
           smartBaselineBeyond(s.sootheSelectivity, *r.sootheSelectivity, 0.01) || s.sootheStereo != *r.sootheStereo ||
           smartBaselineBeyond(s.air, *r.air, 0.01) || smartBaselineBeyond(s.airSelectivity, *r.airSelectivity, 0.01) ||
           smartBaselineBeyond(s.airMaxReductionDB, *r.airMaxReductionDB, 0.05) ||
           smartBaselineBeyond(s.deMud, r.deMud, 0.01) || smartBaselineBeyond(s.deEss, r.deEss, 0.01) ||
           s.dcRemove != r.dcRemove || smartBaselineBeyond(s.subRumble, r.subRumble, 0.01) ||
           smartBaselineBeyond(s.clickPop, r.clickPop, 0.01) || smartBaselineBeyond(s.harshness, r.harshness, 0.01);
}

bool smartBaselineColorDiffers(const model::SmartRecommendationState& r, const model::LiveSettings& s) {
    return smartBaselineBeyond(s.drive, r.drive, 0.01) || s.driveCharacter != r.driveCharacter ||
           smartBaselineBeyond(s.colorMix, *r.colorMix, 0.01) || s.colorDrive2x != *r.colorDrive2x ||
           s.saturatorMultiband != *r.saturatorMultiband || s.saturatorOversample != *r.saturatorOversample ||
           s.saturatorAutoGain != *r.saturatorAutoGain || smartBaselineBeyond(s.analogDepth, *r.analogDepth, 0.01) ||
           smartBaselineBeyond(s.analogWeight, *r.analogWeight, 0.01) ||
           smartBaselineBeyond(s.analogDimension, *r.analogDimension, 0.01) ||
           smartBaselineBeyond(s.analogMotion, *r.analogMotion, 0.01) || s.analogDepthEra != *r.analogDepthEra ||
           s.analogDepthDrive2x != *r.analogDepthDrive2x;
}

bool smartBaselineDynamicsDiffers(const model::SmartRecommendationState& r, const model::LiveSettings& s) {
    if (!(s.precision.temporal == r.precision->sanitized().temporal)) return true;
    return smartBaselineBeyond(s.compression, r.compression, 0.01) || s.compressionMode != r.compressionMode ||
           smartBaselineBeyond(s.compression2, r.compression2, 0.01) || s.compressionMode2 != r.compressionMode2 ||
           smartBaselineBeyond(s.bassControlAmount, r.bassControlAmount, 0.01) ||
           smartBaselineBeyond(s.bassControlFreq, r.bassControlFreq, 0.6) ||
           smartBaselineBeyond(s.bassControlMaxReductionDB, r.bassControlMaxReductionDB, 0.05) ||
           s.bassControlResponse != r.bassControlResponse ||
           smartBaselineBeyond(s.impactLowAttack, r.impactLowAttack, 0.01) ||
           smartBaselineBeyond(s.impactLowSustain, r.impactLowSustain, 0.01) ||
           smartBaselineBeyond(s.impactMidAttack, r.impactMidAttack, 0.01) ||
           smartBaselineBeyond(s.impactMidSustain, r.impactMidSustain, 0.01) ||
           smartBaselineBeyond(s.impactHighAttack, r.impactHighAttack, 0.01) ||
           smartBaselineBeyond(s.impactHighSustain, r.impactHighSustain, 0.01);
}

bool smartBaselineLoudnessDiffers(const model::SmartRecommendationState& r, const SmartSettings& s) {
    return s.live.target.id != r.targetID || smartBaselineBeyond(s.intensity, r.intensity, 0.01) ||
           smartBaselineBeyond(s.live.limiterPushDB, r.limiterPushDB, 0.05) ||
           s.live.limiterReleaseStyle != r.limiterReleaseStyle || s.live.limiterArchitecture != *r.limiterArchitecture ||
           smartBaselineBeyond(s.live.inputGainDB, r.inputGainDB, 0.11) ||
           s.live.truePeakSafetyLock != r.truePeakSafetyLock;
}

}  // namespace

model::SmartRecommendationState captureSmartRecommendation(const SmartSettings& settings) {
    const model::LiveSettings& s = settings.live;
    model::SmartRecommendationState r;
    r.precision = s.precision.sanitized();
    r.processingRevision = s.processingRevision;
    r.clarity = s.clarity.sanitized();
    r.selectedPresetID = s.selectedPresetID;
    r.targetID = s.target.id;
    r.intensity = settings.intensity;
    r.limiterPushDB = s.limiterPushDB;
    r.limiterReleaseStyle = s.limiterReleaseStyle;
    r.limiterArchitecture = s.limiterArchitecture;
    r.inputGainDB = s.inputGainDB;
    r.compression = s.compression;
    r.compressionMode = s.compressionMode;
    r.compression2 = s.compression2;
    r.compressionMode2 = s.compressionMode2;
    r.bassControlAmount = s.bassControlAmount;
    r.bassControlFreq = s.bassControlFreq;
    r.bassControlMaxReductionDB = s.bassControlMaxReductionDB;
    r.bassControlResponse = s.bassControlResponse;
    r.widthPct = s.widthPct;
    r.widthLowPct = s.widthLowPct;
    r.widthLowMidPct = s.widthLowMidPct;
    r.widthHighMidPct = s.widthHighMidPct;
    r.widthHighPct = s.widthHighPct;
    r.bassMono = s.bassMono;
    r.drive = s.drive;
    r.driveCharacter = s.driveCharacter;
    r.colorMix = s.colorMix;
    r.colorDrive2x = s.colorDrive2x;
    r.saturatorMultiband = s.saturatorMultiband;
    r.saturatorOversample = s.saturatorOversample;
    r.saturatorAutoGain = s.saturatorAutoGain;
    r.analogDepthEnabled = s.analogDepthEnabled;
    r.analogDepth = s.analogDepth;
    r.analogWeight = s.analogWeight;
    r.analogDimension = s.analogDimension;
    r.analogMotion = s.analogMotion;
    r.analogDepthEra = s.analogDepthEra;
    r.analogDepthDrive2x = s.analogDepthDrive2x;
    r.soothe = s.soothe;
    r.sootheMode = s.sootheMode;
    r.sootheResponse = s.sootheResponse;
    r.sootheMaxReductionDB = s.sootheMaxReductionDB;
    r.sootheLowHz = s.sootheLowHz;
    r.sootheHighHz = s.sootheHighHz;
    r.sootheSelectivity = s.sootheSelectivity;
    r.sootheStereo = s.sootheStereo;
    r.air = s.air;
    r.airSelectivity = s.airSelectivity;
    r.airMaxReductionDB = s.airMaxReductionDB;
    r.deMud = s.deMud;
    r.deEss = s.deEss;
    r.dcRemove = s.dcRemove;
    r.subRumble = s.subRumble;
    r.clickPop = s.clickPop;
    r.harshness = s.harshness;
    r.truePeakSafetyLock = s.truePeakSafetyLock;
    r.toneEnabled = s.toneEnabled;
    r.stereoEnabled = s.stereoEnabled;
    r.characterEnabled = s.characterEnabled;
    r.colorEnabled = s.colorEnabled;
    r.dynamicsEnabled = s.dynamicsEnabled;
    r.loudnessEnabled = s.loudnessEnabled;
    r.eqBands = s.eqBands;
    r.dynEqLowAmt = s.dynEqLowAmt;
    r.dynEqLowMidAmt = s.dynEqLowMidAmt;
    r.dynEqMidAmt = s.dynEqMidAmt;
    r.dynEqPresenceAmt = s.dynEqPresenceAmt;
    r.dynEqHighMidAmt = s.dynEqHighMidAmt;
    r.dynEqHighAmt = s.dynEqHighAmt;
    r.dynEqSensitivity = s.dynEqSensitivity;
    r.dynEqRangeDB = s.dynEqRangeDB;
    r.dynEqResponse = s.dynEqResponse;
    r.dynEqQ = s.dynEqQ;
    r.dynEqType = s.dynEqType;
    r.dynEqMode = s.dynEqMode;
    r.dynEqFreq = s.dynEqFreq;
    r.impactLowAttack = s.impactLowAttack;
    r.impactLowSustain = s.impactLowSustain;
    r.impactMidAttack = s.impactMidAttack;
    r.impactMidSustain = s.impactMidSustain;
    r.impactHighAttack = s.impactHighAttack;
    r.impactHighSustain = s.impactHighSustain;
    return r;
}

model::SmartRecommendationState withAbsentSmartFields(model::SmartRecommendationState r) {
    if (!r.precision) r.precision = model::PrecisionSettings{};
    if (!r.clarity) r.clarity = model::ClaritySettings{};
    if (!r.limiterArchitecture) r.limiterArchitecture = model::LimiterArchitecture::classic;
    if (!r.colorMix) r.colorMix = 1.0;
    if (!r.colorDrive2x) r.colorDrive2x = false;
    if (!r.saturatorMultiband) r.saturatorMultiband = false;
    if (!r.saturatorOversample) r.saturatorOversample = 2;
    if (!r.saturatorAutoGain) r.saturatorAutoGain = true;
    if (!r.analogDepthEnabled) r.analogDepthEnabled = true;
    if (!r.analogDepth) r.analogDepth = 0.0;
    if (!r.analogWeight) r.analogWeight = 0.55;
    if (!r.analogDimension) r.analogDimension = 0.35;
    if (!r.analogMotion) r.analogMotion = 0.45;
    if (!r.analogDepthEra) r.analogDepthEra = model::AnalogDepthEra::console;
    if (!r.analogDepthDrive2x) r.analogDepthDrive2x = false;
    if (!r.sootheResponse) r.sootheResponse = "balanced";
    if (!r.sootheMaxReductionDB) r.sootheMaxReductionDB = 6.0;
    if (!r.sootheLowHz) r.sootheLowHz = 2000.0;
    if (!r.sootheHighHz) r.sootheHighHz = 16000.0;
    if (!r.sootheSelectivity) r.sootheSelectivity = 0.5;
    if (!r.sootheStereo) r.sootheStereo = "linked";
    if (!r.air) r.air = 0.0;
    if (!r.airSelectivity) r.airSelectivity = 0.5;
    if (!r.airMaxReductionDB) r.airMaxReductionDB = 6.0;
    return r;
}

namespace {

// The comparison against a record whose absent fields are already filled in.
bool smartBaselineResolvedDiffers(const model::SmartRecommendationState& r, const SmartSettings& s, SmartSection section) {
    switch (section) {
    case SmartSection::tone:
        return smartBaselineToneDiffers(r, s.live);
    case SmartSection::stereo:
        return smartBaselineStereoDiffers(r, s.live);
    case SmartSection::character:
        return smartBaselineCharacterDiffers(r, s.live);
    case SmartSection::color:
        return smartBaselineColorDiffers(r, s.live);
    case SmartSection::dynamics:
        return smartBaselineDynamicsDiffers(r, s.live);
    case SmartSection::loudness:
        return smartBaselineLoudnessDiffers(r, s);
    }
    return false;
}

}  // namespace

bool smartSectionDiffers(const model::SmartRecommendationState& baseline, const SmartSettings& s, SmartSection section) {
    return smartBaselineResolvedDiffers(withAbsentSmartFields(baseline), s, section);
}

SmartChangeState smartChangeState(const std::optional<model::SmartRecommendationState>& baseline,
                                  const SmartSettings& s, const SmartSections& blocked) {
    SmartChangeState state;
    if (!baseline) return state;
    const model::SmartRecommendationState resolved = withAbsentSmartFields(*baseline);
    for (const SmartSection section : model::kSmartSections) {
        if (!blocked.contains(section) && smartBaselineResolvedDiffers(resolved, s, section)) state.changed.insert(section);
    }
    state.hasChanges = s.live.processingRevision != smartBaselineRevision(baseline->processingRevision) ||
                       !state.changed.empty() || s.live.selectedPresetID != baseline->selectedPresetID;
    return state;
}

SmartSettings revertedToSmart(SmartSettings s, const model::SmartRecommendationState& baseline) {
    const model::SmartRecommendationState r = withAbsentSmartFields(baseline);
    s.live.processingRevision = smartBaselineRevision(baseline.processingRevision);
    s.live.selectedPresetID = r.selectedPresetID;
    s.live.toneEnabled = r.toneEnabled;
    smartBaselineRevertStereo(s.live, r);
    smartBaselineRevertCharacter(s.live, r);
    smartBaselineRevertColor(s.live, r, false);
    smartBaselineRevertDynamics(s.live, r);
    smartBaselineRevertLoudness(s, r);
    s.live.precision = r.precision->sanitized();
    // Tone: the tonal EQ as recorded (no routing normalization on the full revert).
    smartBaselineRevertTone(s.live, r);
    s.live.eqBands = r.eqBands;
    return s;
}

SmartSettings revertedSectionToSmart(SmartSettings s, const model::SmartRecommendationState& baseline,
                                     SmartSection section) {
    const model::SmartRecommendationState r = withAbsentSmartFields(baseline);
    switch (section) {
    case SmartSection::tone:
        smartBaselineRevertTone(s.live, r);
        break;
    case SmartSection::stereo:
        smartBaselineRevertStereo(s.live, r);
        break;
    case SmartSection::character:
        smartBaselineRevertCharacter(s.live, r);
        break;
    case SmartSection::color:
        smartBaselineRevertColor(s.live, r, true);
        break;
    case SmartSection::dynamics:
        smartBaselineRevertDynamics(s.live, r);
        break;
    case SmartSection::loudness:
        smartBaselineRevertLoudness(s, r);
        break;
    }
    return s;
}

}  // namespace velmar::settings
