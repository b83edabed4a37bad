#include "settings/smart_baseline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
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

// A recorded value; an optional field is filled in (withAbsentSmartFields) before it is read.
template <class T>
const T& smartBaselineRecorded(const T& value) {
    return value;
}
template <class T>
const T& smartBaselineRecorded(const std::optional<T>& value) {
    return *value;
}

// Numbers and lists of numbers differ beyond their tolerance; everything else when not equal.
bool smartBaselineDiffers(double live, double base, double near) { return smartBaselineBeyond(live, base, near); }
bool smartBaselineDiffers(const std::vector<double>& live, const std::vector<double>& base, double near) {
    return smartBaselineListBeyond(live, base, near);
}
template <class L, class B>
bool smartBaselineDiffers(const L& live, const B& base, double) {
    return live != base;
}

// The settings whose rows in mastering_settings.h put them in the section with the rule BASE,
// SWITCH or UNKEPT: captured, reverted with their section and compared (a switch is not) within
// the row's tolerance. What the rows leave to their sections (OWN and KEPT) follows below them.
#define SMART_BASELINE_ROW(X, name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, \
                           lo, hi, store, Name, flags, fingerprint, sec, rule, near, ...)                            \
    X##_##rule(name, sec, near)
#define SMART_BASELINE_CAPTURE_BASE(name, sec, near) r.name = s.name;
#define SMART_BASELINE_CAPTURE_SWITCH SMART_BASELINE_CAPTURE_BASE
#define SMART_BASELINE_CAPTURE_UNKEPT SMART_BASELINE_CAPTURE_BASE
#define SMART_BASELINE_CAPTURE_KEPT(name, sec, near)
#define SMART_BASELINE_CAPTURE_OWN(name, sec, near)
#define SMART_BASELINE_CAPTURE_NO(name, sec, near)
#define SMART_BASELINE_REVERT_BASE(name, sec, near)                                                          \
    if (section == SmartSection::sec) {                                                                      \
        s.name = static_cast<std::remove_cvref_t<decltype(s.name)>>(smartBaselineRecorded(r.name));          \
    }
#define SMART_BASELINE_REVERT_SWITCH SMART_BASELINE_REVERT_BASE
#define SMART_BASELINE_REVERT_UNKEPT SMART_BASELINE_REVERT_BASE
#define SMART_BASELINE_REVERT_KEPT(name, sec, near)
#define SMART_BASELINE_REVERT_OWN(name, sec, near)
#define SMART_BASELINE_REVERT_NO(name, sec, near)
#define SMART_BASELINE_COMPARE_BASE(name, sec, near)                                                         \
    if (section == SmartSection::sec && smartBaselineDiffers(s.name, smartBaselineRecorded(r.name), near)) { \
        return true;                                                                                         \
    }
#define SMART_BASELINE_COMPARE_UNKEPT SMART_BASELINE_COMPARE_BASE
#define SMART_BASELINE_COMPARE_SWITCH(name, sec, near)
#define SMART_BASELINE_COMPARE_KEPT(name, sec, near)
#define SMART_BASELINE_COMPARE_OWN(name, sec, near)
#define SMART_BASELINE_COMPARE_NO(name, sec, near)

void smartBaselineCaptureRows(model::SmartRecommendationState& r, const model::LiveSettings& s) {
    VELMAR_MASTERING_SETTINGS_WITH(SMART_BASELINE_ROW, SMART_BASELINE_CAPTURE)
}

void smartBaselineRevertRows(model::LiveSettings& s, const model::SmartRecommendationState& r, SmartSection section) {
    VELMAR_MASTERING_SETTINGS_WITH(SMART_BASELINE_ROW, SMART_BASELINE_REVERT)
}

bool smartBaselineRowsDiffer(const model::SmartRecommendationState& r, const model::LiveSettings& s,
                             SmartSection section) {
    VELMAR_MASTERING_SETTINGS_WITH(SMART_BASELINE_ROW, SMART_BASELINE_COMPARE)
    return false;
}

#undef SMART_BASELINE_ROW
#undef SMART_BASELINE_CAPTURE_BASE
#undef SMART_BASELINE_CAPTURE_SWITCH
#undef SMART_BASELINE_CAPTURE_UNKEPT
#undef SMART_BASELINE_CAPTURE_KEPT
#undef SMART_BASELINE_CAPTURE_OWN
#undef SMART_BASELINE_CAPTURE_NO
#undef SMART_BASELINE_REVERT_BASE
#undef SMART_BASELINE_REVERT_SWITCH
#undef SMART_BASELINE_REVERT_UNKEPT
#undef SMART_BASELINE_REVERT_KEPT
#undef SMART_BASELINE_REVERT_OWN
#undef SMART_BASELINE_REVERT_NO
#undef SMART_BASELINE_COMPARE_BASE
#undef SMART_BASELINE_COMPARE_UNKEPT
#undef SMART_BASELINE_COMPARE_SWITCH
#undef SMART_BASELINE_COMPARE_KEPT
#undef SMART_BASELINE_COMPARE_OWN
#undef SMART_BASELINE_COMPARE_NO

void smartBaselineRevertTone(model::LiveSettings& s, const model::SmartRecommendationState& r) {
    const model::PrecisionSettings precision = r.precision->sanitized();
    s.precision.directions = precision.directions;
    s.precision.routing = precision.routing;
    s.precision.match = precision.match;
    s.eqBands = normalizedEQScopeRouting(r.eqBands);
    smartBaselineRevertRows(s, r, SmartSection::tone);
}

void smartBaselineRevertStereo(model::LiveSettings& s, const model::SmartRecommendationState& r) {
    s.precision.stereo = r.precision->sanitized().stereo;
    smartBaselineRevertRows(s, r, SmartSection::stereo);
}

void smartBaselineRevertCharacter(model::LiveSettings& s, const model::SmartRecommendationState& r) {
    s.clarity = r.clarity->sanitized();
    smartBaselineRevertRows(s, r, SmartSection::character);
}

void smartBaselineRevertColor(model::LiveSettings& s, const model::SmartRecommendationState& r, bool withSwitch) {
    if (withSwitch) s.colorEnabled = r.colorEnabled;
    smartBaselineRevertRows(s, r, SmartSection::color);
}

void smartBaselineRevertDynamics(model::LiveSettings& s, const model::SmartRecommendationState& r) {
    s.precision.temporal = r.precision->sanitized().temporal;
    smartBaselineRevertRows(s, r, SmartSection::dynamics);
}

void smartBaselineRevertLoudness(SmartSettings& s, const model::SmartRecommendationState& r) {
    smartBaselineTarget(s.live, r.targetID);
    s.intensity = r.intensity;
    smartBaselineRevertRows(s.live, r, SmartSection::loudness);
}

// What the section's rows leave to it: precision's parts, the tonal EQ, Clarity, the target by
// its id and the strength.
bool smartBaselineOwnDiffers(const model::SmartRecommendationState& r, const SmartSettings& settings,
                             SmartSection section) {
    const model::LiveSettings& s = settings.live;
    switch (section) {
    case SmartSection::tone: {
        const model::PrecisionSettings base = r.precision->sanitized();
        return s.precision.directions != base.directions || s.precision.routing != base.routing ||
               !(s.precision.match == base.match) || !eqBandsMatch(s.eqBands, r.eqBands, false);
    }
    case SmartSection::stereo:
        return !(s.precision.stereo == r.precision->sanitized().stereo);
    case SmartSection::character:
        return !(s.clarity.sanitized() == r.clarity->sanitized());
    case SmartSection::color:
        return false;
    case SmartSection::dynamics:
        return !(s.precision.temporal == r.precision->sanitized().temporal);
    case SmartSection::loudness:
        return s.target.id != r.targetID || smartBaselineBeyond(settings.intensity, r.intensity, 0.01);
    }
    return false;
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
    r.toneEnabled = s.toneEnabled;
    r.colorEnabled = s.colorEnabled;
    r.eqBands = s.eqBands;
    smartBaselineCaptureRows(r, s);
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
    return smartBaselineOwnDiffers(r, s, section) || smartBaselineRowsDiffer(r, s.live, section);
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
