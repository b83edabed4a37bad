#include "model/documents/custom_preset_apply.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "model/processing/master_target.h"
#include "model/records/value_rules.h"
#include "model/reports/suggestion.h"

namespace velmar::model {
namespace {

constexpr std::array<std::string_view, 5> SATURATION_CHARACTERS = {"tape", "tube", "transformer", "warm", "hot"};
constexpr std::size_t MAX_APPLIED_NOTCHES = 4;
constexpr std::size_t MAX_APPLIED_EQ_BANDS = 8;

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string knownCharacterOrTape(const std::string& character) {
    const bool known = std::find(SATURATION_CHARACTERS.begin(), SATURATION_CHARACTERS.end(), character) !=
                       SATURATION_CHARACTERS.end();
    return known ? character : "tape";
}

// A stored word's value: none when absent or a word `E` does not know.
template <class E>
std::optional<E> customPresetApplyWord(const std::optional<std::string>& stored) {
    return stored ? fromWord<E>(*stored) : std::nullopt;
}

// A stored number (or `absentValue` when none) limited to lo..hi; not finite: `fallback`.
double applied(const std::optional<double>& stored, double absentValue, double lo, double hi, double fallback) {
    return clampOr(stored.value_or(absentValue), lo, hi, fallback);
}

// A finite stored number, else `fallback` (absent or not finite).
double finiteOr(const std::optional<double>& stored, double fallback) {
    return stored && std::isfinite(*stored) ? *stored : fallback;
}

struct FrequencyRule {
    double lo;
    double hi;
    double notFinite;
};

FrequencyRule frequencyRule(EQBandType type) {
    switch (type) {
        case EQBandType::highpass: return {20.0, 600.0, 600.0};
        case EQBandType::lowShelf: return {30.0, 1000.0, 1000.0};
        case EQBandType::bell: return {60.0, 16000.0, 1000.0};
        case EQBandType::highShelf: return {2000.0, 18000.0, 2000.0};
        case EQBandType::lowpass: return {1000.0, 22000.0, 1000.0};
    }
    return {20.0, 22000.0, 1000.0};
}

std::vector<EQBandParam> appliedEQBands(const std::vector<EQBandParam>& stored) {
    std::vector<EQBandParam> bands(stored.begin(), stored.begin() + std::min(stored.size(), MAX_APPLIED_EQ_BANDS));
    for (EQBandParam& band : bands) {
        const FrequencyRule rule = frequencyRule(band.type);
        band.freq = clampOr(band.freq, rule.lo, rule.hi, rule.notFinite);
        band.gain = clampOr(band.gain, -24.0, 24.0, 0.0);
        if (band.q) {
            const double fallback = band.type == EQBandType::bell ? EQ_BELL_DEFAULT_Q : EQ_FILTER_Q;
            band.q = clampOr(*band.q, EQ_MIN_Q, EQ_MAX_Q, fallback);
        }
    }
    return bands;
}

// Each stored entry clamped, then widened to six bands with the defaults.
template <std::size_t N>
std::vector<double> appliedBandValues(const std::optional<std::vector<double>>& stored,
                                      const std::array<double, N>& defaults, double lo, double hi, double fallback) {
    std::optional<std::vector<double>> clamped;
    if (stored) {
        clamped.emplace();
        for (double v : *stored) clamped->push_back(clampOr(v, lo, hi, fallback));
    }
    return DynamicEQBands::expandFour(clamped, std::span(defaults));
}

// The multiband saturator's crossover pair, computed in single precision.
void setSaturatorCrossovers(MasteringState& s, double low, double high) {
    const SaturatorCrossovers pair = saturatorCrossoverPair(low, high);
    s.saturatorXover1 = pair.low;
    s.saturatorXover2 = pair.high;
}

void applyGroupSwitches(const CustomPresetSettings& in, MasteringState& s) {
    // The groups themselves end on (their rows are NEUTRAL): a stored "off" acts only through these switches.
    const bool character = in.characterEnabled.value_or(true);
    s.colorEnabled = in.colorEnabled.value_or(character);
    s.cleanupEnabled = in.cleanupEnabled.value_or(character);
    s.smoothnessEnabled = in.smoothnessEnabled.value_or(character);
    s.staticCutsEnabled = in.staticCutsEnabled.value_or(character);
    s.airEnabled = in.airEnabled.value_or(character);

    const bool dynamics = in.dynamicsEnabled.value_or(true);
    s.compressionEnabled = in.compressionEnabled.value_or(dynamics);
    s.lowEndLevelerEnabled = in.lowEndLevelerEnabled.value_or(dynamics);
    s.impactEnabled = in.impactEnabled.value_or(dynamics);
}

}  // namespace

// How a setting's absent or out-of-range value is resolved, by its row's apply form
// (mastering_settings.h): CUSTOM_PRESET_APPLY_<apply>(name, neutral, lo, hi). A non-finite
// number gives the neutral value; OWN rules are written below, by hand; NO rows are not a preset's.
#define CUSTOM_PRESET_APPLY_CLAMP(name, neutral, lo, hi) s.name = clampOr(in.name, lo, hi, neutral);
#define CUSTOM_PRESET_APPLY_RANGE(name, neutral, lo, hi) s.name = applied(in.name, neutral, lo, hi, neutral);
#define CUSTOM_PRESET_APPLY_KEEP_RANGE(name, neutral, lo, hi) s.name = applied(in.name, s.name, lo, hi, neutral);
#define CUSTOM_PRESET_APPLY_VALUE(name, neutral, lo, hi) s.name = in.name.value_or(neutral);
#define CUSTOM_PRESET_APPLY_KEEP(name, neutral, lo, hi) s.name = in.name.value_or(s.name);
#define CUSTOM_PRESET_APPLY_SANITIZED(name, neutral, lo, hi) s.name = in.name.value_or(neutral).sanitized();
#define CUSTOM_PRESET_APPLY_WORD(name, neutral, lo, hi) \
    s.name = customPresetApplyWord<decltype(s.name)>(in.name).value_or(neutral);
#define CUSTOM_PRESET_APPLY_KEEP_WORD(name, neutral, lo, hi) \
    s.name = customPresetApplyWord<decltype(s.name)>(in.name).value_or(s.name);
#define CUSTOM_PRESET_APPLY_NEUTRAL(name, neutral, lo, hi) s.name = neutral;
#define CUSTOM_PRESET_APPLY_OWN(name, neutral, lo, hi)
#define CUSTOM_PRESET_APPLY_NO(name, neutral, lo, hi)

PresetApplyTarget applyCustomPresetSettings(const CustomPresetSettings& in, PresetApplyTarget current,
                                            const StereoBandWidths& recommended) {
    MasteringState& s = current.state;

    // The table's rules first: the rules below read some of their results (the leveler's amount,
    // the smoothness band edges) and write none of their fields.
#define CUSTOM_PRESET_APPLY_ROW(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, \
                                apply, lo, hi, ...)                                                                \
    CUSTOM_PRESET_APPLY_##apply(name, neutral, lo, hi)
    VELMAR_MASTERING_SETTINGS(CUSTOM_PRESET_APPLY_ROW)
#undef CUSTOM_PRESET_APPLY_ROW

    s.selectedPresetID = in.selectedPresetID;
    if (const auto target = MasterTarget::withID(in.targetID)) s.target = *target;
    s.intensity = clampOr(in.intensity, 0.0, 1.0, 0.5);
    if (in.smartIntent) s.smartIntent = smartIntentFrom(in.smartIntent);

    s.compressionMode = in.compressionMode == "punchy" ? "punchy" : "glue";
    s.compressionMode2 = in.compressionMode2.value_or("punchy") == "glue" ? "glue" : "punchy";

    // The stored overall width only shapes the recommended band widths (the overall width is neutral).
    s.widthLowPct = applied(in.widthLowPct, recommended.low, 50.0, 150.0, recommended.low);
    s.widthLowMidPct = applied(in.widthLowMidPct, recommended.lowMid, 50.0, 150.0, recommended.lowMid);
    s.widthHighMidPct = applied(in.widthHighMidPct, recommended.highMid, 50.0, 150.0, recommended.highMid);
    s.widthHighPct = applied(in.widthHighPct, recommended.high, 50.0, 150.0, recommended.high);

    const double derivedReduction = s.bassControlAmount > 0.005 ? std::max(8.0 * s.bassControlAmount, 1.0) : 3.0;
    s.bassControlMaxReductionDB = applied(in.bassControlMaxReductionDB, derivedReduction, 0.5, 12.0, 3.0);

    s.driveCharacter = knownCharacterOrTape(in.driveCharacter.value_or(s.driveCharacter));
    s.saturatorBands = in.saturatorBands ? saturatorNormalised(in.saturatorBands) : saturatorDefaults();
    for (SaturatorBandSettings& band : s.saturatorBands) band.character = knownCharacterOrTape(band.character);
    setSaturatorCrossovers(s, finiteOr(in.saturatorXover1, 200.0), finiteOr(in.saturatorXover2, 3000.0));
    const int oversample = in.saturatorOversample.value_or(2);
    s.saturatorOversample = oversample == 1 || oversample == 2 || oversample == 4 ? oversample : 2;

    s.analogDepthEnabled = in.analogDepthEnabled.value_or(true);

    if (in.sootheResponse && isOneOf(*in.sootheResponse, {"smooth", "balanced", "fast"})) {
        s.sootheResponse = *in.sootheResponse;
    }
    if (s.sootheHighHz < 1.5 * s.sootheLowHz) s.sootheHighHz = std::min(1.5 * s.sootheLowHz, 18000.0);
    s.sootheSelectivity = applied(in.sootheSelectivity, s.sootheSelectivity, 0.0, 1.0, 0.0);
    if (in.sootheStereo && isOneOf(*in.sootheStereo, {"linked", "mid", "side"})) {
        s.sootheStereo = *in.sootheStereo;
    } else {
        s.sootheStereo = in.sootheMidOnly.value_or(false) ? "mid" : "linked";
    }
    s.sootheMidOnly = s.sootheStereo == "mid";

    s.processingRevision = std::clamp(in.processingRevision.value_or(1), 1, 3);
    s.stemChainOrder = in.stemChainOrder == "suppressorBeforeCompressor" ? StemChainOrder::suppressorBeforeCompressor
                                                                         : StemChainOrder::suppressorAfterCompressor;

    const std::vector<ResonanceNotch> notches = in.resonanceNotches.value_or(std::vector<ResonanceNotch>{});
    s.resonanceNotches.assign(notches.begin(), notches.begin() + std::min(notches.size(), MAX_APPLIED_NOTCHES));



    s.eqBands = appliedEQBands(in.eqBands);
    if (in.visualQuality) current.visualQuality = *in.visualQuality;

    if (in.dynEqPresenceAmt) {
        s.dynEqPresenceAmt = applied(in.dynEqPresenceAmt, 0.0, 0.0, 1.0, 0.0);
        s.dynEqHighMidAmt = applied(in.dynEqHighMidAmt, 0.0, 0.0, 1.0, 0.0);
    } else {
        // Older records had no presence band: their high-mid amount belongs to it.
        s.dynEqPresenceAmt = applied(in.dynEqHighMidAmt, 0.0, 0.0, 1.0, 0.0);
        s.dynEqHighMidAmt = 0.0;
    }
    s.dynEqSensitivity = appliedBandValues(in.dynEqSensitivity, DynamicEQBands::DEFAULT_SENSITIVITY, 0.0, 1.0, 0.5);
    s.dynEqRangeDB = appliedBandValues(in.dynEqRangeDB, DynamicEQBands::DEFAULT_RANGE_DB, 1.0, 12.0, 4.0);
    s.dynEqResponse = DynamicEQBands::expandFour(in.dynEqResponse, std::span(DynamicEQBands::DEFAULT_RESPONSE));
    s.dynEqQ = appliedBandValues(in.dynEqQ, DynamicEQBands::DEFAULT_Q, 0.1, 100.0, 0.7);
    s.dynEqType = DynamicEQBands::expandFour(in.dynEqType, std::span(DynamicEQBands::DEFAULT_TYPES));
    s.dynEqFreq = appliedBandValues(in.dynEqFreq, DynamicEQBands::DEFAULT_FREQS, 20.0, 20000.0, 500.0);
    s.dynEqMode = DynamicEQBands::expandFour(in.dynEqMode, std::span(DynamicEQBands::DEFAULT_MODE));
    const bool balanceActive =
        std::find(s.dynEqMode.begin(), s.dynEqMode.end(), DynamicEQBandMode::balance) != s.dynEqMode.end();
    if (balanceActive && in.adaptiveBalancePreviousDynamicEQ && in.adaptiveBalancePreviousDynamicEQ->isWellFormed()) {
        s.adaptiveBalancePreviousDynamicEQ = in.adaptiveBalancePreviousDynamicEQ;
    } else {
        s.adaptiveBalancePreviousDynamicEQ.reset();
    }

    applyGroupSwitches(in, s);
    return current;
}

}  // namespace velmar::model
