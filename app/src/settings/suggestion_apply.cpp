#include "settings/suggestion_apply.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "model/processing/master_target.h"
#include "model/records/enum_words.h"
#include "model/reports/genre_tone_target.h"
#include "settings/eq_scope_routing.h"
#include "settings/setting_operations.h"
#include "settings/style_tables.h"

namespace velmar::settings {

namespace {

namespace bands = model::DynamicEQBands;

double suggestionApplyClamp(double value, double lo, double hi) { return std::min(std::max(value, lo), hi); }

template <class T>
void suggestionApplyKeep(T& slot, const std::optional<T>& value) {
    if (value) slot = *value;
}

template <class T, std::size_t N>
std::vector<T> suggestionApplyExpand(const std::optional<std::vector<T>>& values, const std::array<T, N>& defaults) {
    return bands::expandFour(values, std::span<const T>(defaults.data(), defaults.size()));
}

std::optional<std::vector<double>> suggestionApplyClampEach(const std::optional<std::vector<double>>& values, double lo,
                                                            double hi) {
    if (!values) return std::nullopt;
    std::vector<double> out;
    out.reserve(values->size());
    for (const double v : *values) out.push_back(suggestionApplyClamp(v, lo, hi));
    return out;
}

template <class E>
std::optional<std::vector<E>> suggestionApplyWords(const std::optional<std::vector<std::string>>& texts, E fallback) {
    if (!texts) return std::nullopt;
    std::vector<E> out;
    out.reserve(texts->size());
    for (const std::string& text : *texts) out.push_back(model::fromWord<E>(text).value_or(fallback));
    return out;
}

bool suggestionApplyOneOf(const std::optional<std::string>& text, std::initializer_list<const char*> words) {
    if (!text) return false;
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return *text == w; });
}

}  // namespace

void applyPresetSelection(model::LiveSettings& s, const std::string& presetID, const std::vector<model::Preset>& presets,
                          const std::optional<model::AnalysisFocus>& focus) {
    s.selectedPresetID = presetID;
    const auto preset = std::find_if(presets.begin(), presets.end(), [&](const model::Preset& p) { return p.id == presetID; });
    if (preset != presets.end()) {
        const model::StereoBandWidths widths =
            recommendedStereoBands(preset->widthPct.value_or(100.0), preset->bassMono, focus, presetID);
        s.widthPct = 100.0;
        s.widthLowPct = widths.low;
        s.widthLowMidPct = widths.lowMid;
        s.widthHighMidPct = widths.highMid;
        s.widthHighPct = widths.high;
        s.bassMono = 0.0;
        s.drive = preset->drive;
        s.soothe = preset->soothe;
        s.deMud = preset->deMud;
        s.deEss = preset->deEss;
        s.compression = preset->compression;
        s.compressionMode = preset->compMode.value_or("glue");
    }
    s.eqBands = presetEQBands(presetEQ(presetID));
}

void applySuggestionValues(model::LiveSettings& s, const model::Analysis& analysis, const model::Suggestion& g,
                           const std::vector<model::Preset>& presets, const AdaptiveEQBands& adaptive) {
    const model::AnalysisFocus focus = model::analysisFocus(analysis);

    // Style and target: the suggestion's own target is not taken; a caller with a target of its
    // own assigns it afterwards.
    applyPresetSelection(s, g.preset, presets, focus);
    if (const auto cd = model::MasterTarget::withID("cd")) s.target = *cd;

    // Gain and limiter.
    suggestionApplyKeep(s.inputGainDB, g.inputGainDB);
    s.limiterPushDB = suggestionApplyClamp(g.limiterPushDB.value_or(0.0), 0.0, 6.0);
    s.limiterReleaseStyle = model::fromWord<model::LimiterReleaseStyle>(g.limiterReleaseStyle.value_or(""))
                                .value_or(model::LimiterReleaseStyle::clean);

    // Compression.
    suggestionApplyKeep(s.compression, g.compression);
    suggestionApplyKeep(s.compressionMode, g.compressionMode);
    s.compression2 = suggestionApplyClamp(g.compression2.value_or(0.0), 0.0, 1.0);
    s.compressionMode2 = suggestionApplyOneOf(g.compressionMode2, {"punchy", "glue"}) ? *g.compressionMode2 : "glue";

    // Low end.
    suggestionApplyKeep(s.bassControlAmount, g.bassControlAmount);
    suggestionApplyKeep(s.bassControlFreq, g.bassControlFreq);
    s.bassControlMaxReductionDB = g.bassControlMaxReductionDB.value_or(
        s.bassControlAmount > 0.005 ? std::max(8.0 * s.bassControlAmount, 1.0) : 3.0);
    s.bassControlResponse =
        model::fromWord<model::LowEndResponse>(g.bassControlResponse.value_or("")).value_or(model::LowEndResponse::natural);

    // Stereo width by band.
    const model::StereoBandWidths widths =
        recommendedStereoBands(g.widthPct.value_or(100.0), g.bassMono.value_or(0.0), focus, g.preset);
    s.widthPct = 100.0;
    s.widthLowPct = suggestionApplyClamp(widths.low + g.aiLowWidthDelta.value_or(0.0), 60.0, 150.0);
    s.widthLowMidPct = suggestionApplyClamp(widths.lowMid + g.aiLowMidWidthDelta.value_or(0.0), 60.0, 150.0);
    s.widthHighMidPct = suggestionApplyClamp(widths.highMid + g.aiHighMidWidthDelta.value_or(0.0), 60.0, 150.0);
    s.widthHighPct = suggestionApplyClamp(widths.high + g.aiHighWidthDelta.value_or(0.0), 60.0, 150.0);
    s.bassMono = g.bassMono.value_or(0.0);

    // Colour. The multiband switch is assigned plainly: no band seeding here.
    suggestionApplyKeep(s.drive, g.drive);
    suggestionApplyKeep(s.driveCharacter, g.driveCharacter);
    s.colorMix = suggestionApplyClamp(g.colorMix.value_or(1.0), 0.0, 1.0);
    s.colorDrive2x = g.colorDrive2x.value_or(false);
    s.saturatorAutoGain = g.saturatorAutoGain.value_or(true);
    if (g.saturatorOversample && (*g.saturatorOversample == 1 || *g.saturatorOversample == 2 || *g.saturatorOversample == 4)) {
        s.saturatorOversample = *g.saturatorOversample;
    }
    s.saturatorMultiband = g.saturatorMultiband.value_or(false);

    // Analog depth.
    s.analogDepthEnabled = true;
    s.analogDepth = suggestionApplyClamp(g.analogDepth.value_or(0.0), 0.0, 1.0);
    s.analogWeight = suggestionApplyClamp(g.analogWeight.value_or(0.55), 0.0, 1.0);
    s.analogDimension = suggestionApplyClamp(g.analogDimension.value_or(0.35), 0.0, 1.0);
    s.analogMotion = suggestionApplyClamp(g.analogMotion.value_or(0.45), 0.0, 1.0);
    s.analogDepthEra =
        model::fromWord<model::AnalogDepthEra>(g.analogDepthEra.value_or("console")).value_or(model::AnalogDepthEra::console);
    s.analogDepthDrive2x = g.analogDepthDrive2x.value_or(false);

    // Smoothness.
    suggestionApplyKeep(s.soothe, g.soothe);
    s.sootheMode = suggestionApplyOneOf(g.sootheMode, {"gentle", "balanced", "deep"}) ? *g.sootheMode : "balanced";
    s.sootheResponse = suggestionApplyOneOf(g.sootheResponse, {"smooth", "balanced", "fast"}) ? *g.sootheResponse : "balanced";
    s.sootheMaxReductionDB = suggestionApplyClamp(g.sootheMaxReductionDB.value_or(6.0), 1.0, 12.0);
    const SootheFocus sootheFocus = sootheFocusPair(g.sootheLowHz.value_or(2000.0), g.sootheHighHz.value_or(16000.0));
    s.sootheLowHz = sootheFocus.low;
    s.sootheHighHz = sootheFocus.high;
    s.sootheSelectivity = suggestionApplyClamp(g.sootheSelectivity.value_or(0.5), 0.0, 1.0);
    s.sootheStereo = suggestionApplyOneOf(g.sootheStereo, {"linked", "mid", "side"}) ? *g.sootheStereo : "linked";

    // Air and mud.
    s.air = suggestionApplyClamp(g.air.value_or(0.0), 0.0, 1.0);
    s.airSelectivity = suggestionApplyClamp(g.airSelectivity.value_or(0.5), 0.0, 1.0);
    s.airMaxReductionDB = suggestionApplyClamp(g.airMaxReductionDB.value_or(6.0), 0.5, 12.0);
    suggestionApplyKeep(s.deMud, g.deMud);
    suggestionApplyKeep(s.deEss, g.deEss);

    // The dynamic EQ's precision extensions start over.
    s.precision.directions.assign(bands::BAND_COUNT, model::DynamicEQDirection::cut);
    s.precision.routing.assign(bands::BAND_COUNT, model::DynamicEQRouting::stereo);

    // Dynamic EQ amounts; a suggestion without a presence amount has the older four-band layout,
    // whose high-mid band is the presence band.
    suggestionApplyKeep(s.dynEqLowAmt, g.dynEqLowAmt);
    suggestionApplyKeep(s.dynEqLowMidAmt, g.dynEqLowMidAmt);
    s.dynEqMidAmt = g.dynEqMidAmt.value_or(0.0);
    if (!g.dynEqPresenceAmt) {
        s.dynEqPresenceAmt = g.dynEqHighMidAmt.value_or(0.0);
        s.dynEqHighMidAmt = 0.0;
    } else {
        s.dynEqPresenceAmt = *g.dynEqPresenceAmt;
        s.dynEqHighMidAmt = g.dynEqHighMidAmt.value_or(0.0);
    }
    suggestionApplyKeep(s.dynEqHighAmt, g.dynEqHighAmt);

    // Dynamic EQ per-band lists, widened to six bands.
    s.dynEqSensitivity = suggestionApplyExpand(g.dynEqSensitivity, bands::DEFAULT_SENSITIVITY);
    s.dynEqRangeDB = suggestionApplyExpand(suggestionApplyClampEach(g.dynEqRangeDB, 1.0, 12.0), bands::DEFAULT_RANGE_DB);
    s.dynEqResponse = suggestionApplyExpand(g.dynEqResponse, bands::DEFAULT_RESPONSE);
    if (g.dynEqQ) s.dynEqQ = suggestionApplyExpand(suggestionApplyClampEach(g.dynEqQ, 0.3, 100.0), bands::DEFAULT_Q);
    if (g.dynEqMode) {
        s.dynEqMode = suggestionApplyExpand(suggestionApplyWords(g.dynEqMode, model::DynamicEQBandMode::dynamic),
                                            bands::DEFAULT_MODE);
    }
    if (g.dynEqType) {
        s.dynEqType = suggestionApplyExpand(suggestionApplyWords(g.dynEqType, model::DynamicEQBandType::bell),
                                            bands::DEFAULT_TYPES);
    }
    if (g.dynEqFreq) {
        std::vector<double> f =
            suggestionApplyExpand(suggestionApplyClampEach(g.dynEqFreq, 10.0, 22000.0), bands::DEFAULT_FREQS);
        for (std::size_t i = 0; i < f.size() && i < bands::BAND_COUNT; ++i) {
            f[i] = suggestionApplyClamp(f[i], bands::FREQ_RANGES[i].first, bands::FREQ_RANGES[i].second);
        }
        s.dynEqFreq = f;
    }

    // Impact.
    suggestionApplyKeep(s.impactLowAttack, g.impactLowAttack);
    suggestionApplyKeep(s.impactLowSustain, g.impactLowSustain);
    suggestionApplyKeep(s.impactMidAttack, g.impactMidAttack);
    suggestionApplyKeep(s.impactMidSustain, g.impactMidSustain);
    suggestionApplyKeep(s.impactHighAttack, g.impactHighAttack);
    suggestionApplyKeep(s.impactHighSustain, g.impactHighSustain);

    // Cleanup: gaps filled from the spectral balance and the whole song's true peak.
    const model::SpectralBalance& b = focus.spectralBalance;
    s.dcRemove = g.dcRemove.value_or(true);
    const double rumble = std::min(std::max((std::max((b.sub + b.low) / 2.0, 0.0) - 0.8) / 4.2, 0.0), 0.55);
    s.subRumble = suggestionApplyClamp(g.subRumble.value_or(rumble), 0.0, 1.0);
    s.clickPop = suggestionApplyClamp(g.clickPop.value_or(analysis.truePeakDB > -0.4 ? 0.12 : 0.0), 0.0, 1.0);
    const double harsh = std::min(std::max((std::max((b.highMid + b.presence) / 2.0, 0.0) - 1.0) * 0.25, 0.0), 0.45);
    s.harshness = suggestionApplyClamp(g.harshness.value_or(harsh), 0.0, 1.0);
    s.truePeakSafetyLock = g.truePeakSafetyLock.value_or(true);

    s.limiterArchitecture = g.limiterArchitecture && *g.limiterArchitecture == "adaptive"
                                ? model::LimiterArchitecture::adaptive
                                : model::LimiterArchitecture::classic;

    // Tonal EQ.
    std::vector<model::EQBandParam> eq;
    if (analysis.tonalPlan) {
        eq = eqBandsFromTonalPlan(*analysis.tonalPlan);
    } else if (adaptive) {
        eq = adaptive(focus, g.preset);
    } else {
        eq = s.eqBands;
    }
    if (analysis.toneTarget) {
        const std::map<std::string, double> offsets = model::GenreToneTarget::eqGainOffsets(*analysis.toneTarget);
        for (model::EQBandParam& band : eq) {
            if (band.isFilter()) continue;
            const auto offset = offsets.find(band.id);
            if (offset == offsets.end() || offset->second == 0.0) continue;
            band.gain = suggestionApplyClamp(std::round((band.gain + offset->second) * 10.0) / 10.0, -4.8, 4.8);
        }
    }
    // Installed as every band list is (a mastering state applied, a preset), so that the same
    // bands back from an undo are equal to these.
    s.eqBands = normalizedEQScopeRouting(eq);
}

namespace {

// The settings whose rows in mastering_settings.h put them in the section and keep them when the
// section is barred (rules BASE, SWITCH and KEPT), as they were before the apply.
void suggestionApplyKeepRows(model::LiveSettings& s, const model::MasteringState& prior, model::SmartSection section) {
#define SUGGESTION_APPLY_KEEP_ROW(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, \
                                  apply, lo, hi, store, Name, flags, fingerprint, sec, rule, near, ...)               \
    SUGGESTION_APPLY_KEEP_##rule(name, sec)
#define SUGGESTION_APPLY_KEEP_BASE(name, sec) \
    if (section == model::SmartSection::sec) s.name = prior.name;
#define SUGGESTION_APPLY_KEEP_SWITCH SUGGESTION_APPLY_KEEP_BASE
#define SUGGESTION_APPLY_KEEP_KEPT SUGGESTION_APPLY_KEEP_BASE
#define SUGGESTION_APPLY_KEEP_UNKEPT(name, sec)
#define SUGGESTION_APPLY_KEEP_OWN(name, sec)
#define SUGGESTION_APPLY_KEEP_NO(name, sec)
    VELMAR_MASTERING_SETTINGS(SUGGESTION_APPLY_KEEP_ROW)
#undef SUGGESTION_APPLY_KEEP_ROW
#undef SUGGESTION_APPLY_KEEP_BASE
#undef SUGGESTION_APPLY_KEEP_SWITCH
#undef SUGGESTION_APPLY_KEEP_KEPT
#undef SUGGESTION_APPLY_KEEP_UNKEPT
#undef SUGGESTION_APPLY_KEEP_OWN
#undef SUGGESTION_APPLY_KEEP_NO
}

}  // namespace

std::vector<model::SmartSection> keepBarredSections(SmartSettings& settings, const model::MasteringState& prior,
                                                   const model::SmartAnalysisPermissions& permissions) {
    using model::SmartSection;
    model::LiveSettings& s = settings.live;
    // Colour is put back before character.
    const std::pair<SmartSection, bool> sections[] = {
        {SmartSection::tone, permissions.tone},           {SmartSection::stereo, permissions.stereo},
        {SmartSection::color, permissions.color},         {SmartSection::character, permissions.character},
        {SmartSection::dynamics, permissions.dynamics},   {SmartSection::loudness, permissions.loudness},
    };
    std::vector<SmartSection> kept;
    for (const auto& [section, allowed] : sections) {
        if (allowed) continue;
        suggestionApplyKeepRows(s, prior, section);
        // What the rows leave to their sections: the dynamic EQ's precision extensions and the strength.
        if (section == SmartSection::tone) {
            const model::PrecisionSettings precision = prior.precision.value_or(model::PrecisionSettings{}).sanitized();
            s.precision.directions = precision.directions;
            s.precision.routing = precision.routing;
        }
        if (section == SmartSection::loudness) settings.intensity = prior.intensity;
        kept.push_back(section);
    }
    return kept;
}

}  // namespace velmar::settings
