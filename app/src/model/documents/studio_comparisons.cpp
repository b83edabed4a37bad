#include "model/documents/studio_comparisons.h"

#include <cctype>
#include <charconv>
#include <set>

#include "model/records/enum_words.h"

namespace velmar::model {

namespace {

constexpr std::array<std::string_view, 6> kProcessorRawValues{"Tone",  "Stereo",   "Character",
                                                              "Color", "Dynamics", "Loudness"};

// The shortest text that reads back as the same number: 0 and -0 differ, and no locale applies.
std::string shortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string fixedDecimals(double value, int decimals) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc{}) return shortest(value);
    return std::string(buffer, result.ptr);
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Every space-separated word with its first letter upper case and the rest lower case.
std::string capitalized(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
            start = true;
            continue;
        }
        c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
        start = false;
    }
    return out;
}

std::string targetRaw(const MasterTarget& t) {
    return "MasterTarget(id: " + quoted(t.id) + ", label: " + quoted(t.label) + ", lufs: " + shortest(t.lufs) +
           ", ceilingDBTP: " + shortest(t.ceilingDBTP) + ", tooltip: " + quoted(t.tooltip) + ")";
}

std::string snapshotRaw(const std::optional<SpectrumSnapshot>& snapshot) {
    if (!snapshot) return "nil";
    std::string out = "SpectrumSnapshot(levels: [";
    for (std::size_t i = 0; i < snapshot->levels.size(); ++i) out += (i ? ", " : "") + shortest(snapshot->levels[i]);
    return out + "], seconds: " + shortest(snapshot->seconds) + ")";
}

std::string slotName(SaturatorBandSettings::Slot slot) {
    switch (slot) {
    case SaturatorBandSettings::Slot::low: return "Low";
    case SaturatorBandSettings::Slot::mid: return "Mid";
    case SaturatorBandSettings::Slot::high: return "High";
    }
    return "Low";
}

class ValueBuilder {
public:
    std::map<std::string, StudioComparisonValue> values;

    void add(const std::string& title, bool on) { put(title, on ? "true" : "false", on ? "On" : "Off"); }
    void choiceText(const std::string& title, const std::string& text) { put(title, quoted(text), capitalized(text)); }
    template <WordEnum E>
    void choice(const std::string& title, std::string_view typeName, E value) {
        put(title, std::string(typeName) + "." + std::string(word(value)), capitalized(word(value)));
    }
    void number(const std::string& title, double value, std::string_view unit, double scale) {
        const bool whole = unit == "Hz" || unit == "%";
        std::string display = fixedDecimals(value * scale, whole ? 0 : 2);
        if (unit == "%")
            display += "%";
        else if (!unit.empty())
            display += " " + std::string(unit);
        put(title, shortest(value), display);
    }
    void fraction(const std::string& title, double value) { number(title, value, "%", 100.0); }
    void percent(const std::string& title, double value) { number(title, value, "%", 1.0); }
    void hz(const std::string& title, double value) { number(title, value, "Hz", 1.0); }
    void db(const std::string& title, double value) { number(title, value, "dB", 1.0); }
    void plain(const std::string& title, double value) { number(title, value, "", 1.0); }
    void temporal(const std::string& name, const TemporalChannelSettings& channel) {
        db(name + " Bass", channel.bassDB);
        db(name + " Treble", channel.trebleDB);
        fraction(name + " Color", channel.color);
        fraction(name + " Width", channel.width);
    }
    void put(const std::string& title, std::string raw, std::string display) {
        values[title] = StudioComparisonValue{title, std::move(raw), std::move(display)};
    }
};

template <class E>
void perBand(ValueBuilder& v, const std::string& prefix, std::string_view typeName, const std::vector<E>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) v.choice(prefix + std::to_string(i + 1), typeName, list[i]);
}

void toneValues(ValueBuilder& v, const ToneSettings& s) {
    v.add("Tone", s.toneEnabled);
    v.fraction("Dynamic EQ Low Amount", s.dynEqLowAmt);
    v.fraction("Dynamic EQ Low Mid Amount", s.dynEqLowMidAmt);
    v.fraction("Dynamic EQ Mid Amount", s.dynEqMidAmt);
    v.fraction("Dynamic EQ Presence Amount", s.dynEqPresenceAmt);
    v.fraction("Dynamic EQ High Mid Amount", s.dynEqHighMidAmt);
    v.fraction("Dynamic EQ High Amount", s.dynEqHighAmt);
    for (std::size_t i = 0; i < s.dynEqSensitivity.size(); ++i)
        v.fraction("Dynamic EQ Sensitivity · Band " + std::to_string(i + 1), s.dynEqSensitivity[i]);
    for (std::size_t i = 0; i < s.dynEqRangeDB.size(); ++i)
        v.db("Dynamic EQ Range · Band " + std::to_string(i + 1), s.dynEqRangeDB[i]);
    perBand(v, "Dynamic EQ Response · Band ", "DynamicEQResponse", s.dynEqResponse);
    for (std::size_t i = 0; i < s.dynEqQ.size(); ++i) v.plain("Dynamic EQ Q · Band " + std::to_string(i + 1), s.dynEqQ[i]);
    perBand(v, "Dynamic EQ Type · Band ", "DynamicEQBandType", s.dynEqType);
    for (std::size_t i = 0; i < s.dynEqFreq.size(); ++i)
        v.hz("Dynamic EQ Frequency · Band " + std::to_string(i + 1), s.dynEqFreq[i]);
    perBand(v, "Dynamic EQ Mode · Band ", "DynamicEQBandMode", s.dynEqMode);
    perBand(v, "Directions · Band ", "DynamicEQDirection", s.directions);
    perBand(v, "Routing · Band ", "DynamicEQRouting", s.routing);
    for (const EQBandParam& band : s.eqBands) {
        const std::string prefix = "EQ " + band.id;
        v.add(prefix + " Enabled", band.enabled);
        v.choice(prefix + " Type", "EQBandType", band.type);
        v.hz(prefix + " Frequency", band.freq);
        if (!band.isFilter()) v.db(prefix + " Gain", band.gain);
        v.plain(prefix + " Q", band.effectiveQ());
        v.choice(prefix + " Placement", "EQBandPlacement", band.effectivePlacement());
        v.choice(prefix + " Scope", "EQScopeMode", band.scope.value_or(EQScopeMode::stereo));
        v.choice(prefix + " Routing", "EQScopeRoutingMode", band.scopeRouting.value_or(EQScopeRoutingMode::stereo));
        const EQPhaseMode phase =
            band.phaseMode.value_or(band.linearPhase.value_or(false) ? EQPhaseMode::linear : EQPhaseMode::minimum);
        v.choice(prefix + " Phase", "EQPhaseMode", phase);
    }
    v.add("Spectrum Match", s.match.enabled);
    v.fraction("Spectrum Match Amount", s.match.amount);
    v.fraction("Spectrum Match Smoothing", s.match.smoothing);
    v.db("Spectrum Match Limit", s.match.limitDB);
    v.hz("Spectrum Match Low", s.match.lowHz);
    v.hz("Spectrum Match High", s.match.highHz);
    v.put("Spectrum Match Source", snapshotRaw(s.match.source), s.match.source ? "Captured spectrum" : "Not captured");
    v.put("Spectrum Match Reference", snapshotRaw(s.match.reference),
          s.match.reference ? "Captured spectrum" : "Not captured");
}

void stereoValues(ValueBuilder& v, const StereoSettings& s) {
    v.add("Stereo", s.stereoEnabled);
    v.percent("Global Width", s.widthPct);
    v.percent("Low Width", s.widthLowPct);
    v.percent("Low-Mid Width", s.widthLowMidPct);
    v.percent("High-Mid Width", s.widthHighMidPct);
    v.percent("High Width", s.widthHighPct);
    v.hz("Mono Bass", s.bassMono);
    v.add("Recover Sides", s.detail.recoverEnabled);
    v.fraction("Recover Sides Amount", s.detail.recover);
    v.add("Stereoize", s.detail.stereoizeEnabled);
    v.fraction("Stereoize Amount", s.detail.stereoize);
}

void characterValues(ValueBuilder& v, const CharacterSettings& s) {
    v.add("Character", s.characterEnabled);
    v.add("Cleanup", s.cleanupEnabled);
    v.add("Smoothness", s.smoothnessEnabled);
    v.add("Fixed Cuts", s.staticCutsEnabled);
    v.add("Air", s.airEnabled);
    v.fraction("Smoothness Amount", s.soothe);
    v.choiceText("Smoothness Profile", s.sootheMode);
    v.choiceText("Smoothness Response", s.sootheResponse);
    v.db("Smoothness Max Reduction", s.sootheMaxReductionDB);
    v.hz("Smoothness Low Frequency", s.sootheLowHz);
    v.hz("Smoothness High Frequency", s.sootheHighHz);
    v.fraction("Smoothness Selectivity", s.sootheSelectivity);
    v.choiceText("Smoothness Routing", s.sootheStereo);
    v.fraction("Air Amount", s.air);
    v.fraction("Air Selectivity", s.airSelectivity);
    v.db("Air Max Reduction", s.airMaxReductionDB);
    v.fraction("De-Mud", s.deMud);
    v.fraction("De-Ess", s.deEss);
    v.add("DC Removal", s.dcRemove);
    v.fraction("De-Rumble", s.subRumble);
    v.fraction("De-Spike", s.clickPop);
    v.fraction("De-Harsh", s.harshness);
    v.add("Clarity", s.clarity.enabled);
    v.fraction("Clarity Amount", s.clarity.amount);
    v.fraction("Clarity Tilt", s.clarity.tilt);
    v.db("Clarity Boost Limit", s.clarity.maxBoostDB);
    v.db("Clarity Cut Limit", s.clarity.maxCutDB);
    v.hz("Clarity Low", s.clarity.lowHz);
    v.hz("Clarity High", s.clarity.highHz);
    for (std::size_t i = 0; i < s.resonanceNotches.size(); ++i) {
        const ResonanceNotch& notch = s.resonanceNotches[i];
        const std::string prefix = "Fixed Cut " + std::to_string(i + 1);
        v.add(prefix + " Enabled", notch.enabled);
        v.hz(prefix + " Frequency", notch.freqHz);
        v.db(prefix + " Depth", notch.depthDB);
        v.plain(prefix + " Q", notch.q);
        v.choice(prefix + " Field", "ResonanceField", notch.field);
    }
}

void colorValues(ValueBuilder& v, const ColorSettings& s) {
    v.add("Saturation", s.colorEnabled);
    v.fraction("Saturation Mix", s.colorMix);
    v.add("Multiband Mode", s.saturatorMultiband);
    v.hz("Low Crossover", s.saturatorXover1);
    v.hz("High Crossover", s.saturatorXover2);
    v.add("Linear Crossover Phase", s.saturatorLinearPhase);
    v.put("Oversample", std::to_string(s.saturatorOversample),
          s.saturatorOversample == 1 ? std::string("Off") : std::to_string(s.saturatorOversample) + "\u00d7");
    v.add("Saturation Auto Gain", s.saturatorAutoGain);
    v.fraction("Saturation Color", s.drive);
    v.choiceText("Saturation Character", s.driveCharacter);
    v.add("Saturation 2\u00d7 Drive", s.colorDrive2x);
    v.add("Analog Depth", s.analogDepthEnabled);
    v.fraction("Depth Amount", s.analogDepth);
    v.fraction("Depth Weight", s.analogWeight);
    v.fraction("Depth Dimension", s.analogDimension);
    v.fraction("Depth Motion", s.analogMotion);
    v.choice("Depth Era", "AnalogDepthEra", s.analogDepthEra);
    v.add("Depth 2\u00d7 Drive", s.analogDepthDrive2x);
    for (const SaturatorBandSettings& band : s.saturatorBands) {
        const std::string prefix = "Saturation " + slotName(band.slot);
        v.fraction(prefix + " Drive", band.drive);
        v.fraction(prefix + " Mix", band.mix);
        v.db(prefix + " Trim", band.trimDB);
        v.choiceText(prefix + " Character", band.character);
        v.add(prefix + " Bypass", band.bypass);
        v.add(prefix + " 2\u00d7 Drive", band.drive2x);
    }
}

void dynamicsValues(ValueBuilder& v, const DynamicsSettings& s) {
    v.add("Dynamics", s.dynamicsEnabled);
    v.add("Compression", s.compressionEnabled);
    v.add("Low-End Leveler", s.lowEndLevelerEnabled);
    v.add("Impact", s.impactEnabled);
    v.fraction("Compression 1 Amount", s.compression);
    v.choiceText("Compression 1 Mode", s.compressionMode);
    v.fraction("Compression 2 Amount", s.compression2);
    v.choiceText("Compression 2 Mode", s.compressionMode2);
    v.fraction("Leveler Strength", s.bassControlAmount);
    v.hz("Leveler Crossover", s.bassControlFreq);
    v.db("Leveler Max Reduction", s.bassControlMaxReductionDB);
    v.choice("Leveler Response", "LowEndResponse", s.bassControlResponse);
    v.fraction("Impact Low Attack", s.impactLowAttack);
    v.fraction("Impact Low Sustain", s.impactLowSustain);
    v.fraction("Impact Mid Attack", s.impactMidAttack);
    v.fraction("Impact Mid Sustain", s.impactMidSustain);
    v.fraction("Impact High Attack", s.impactHighAttack);
    v.fraction("Impact High Sustain", s.impactHighSustain);
    v.add("Transient / Sustain", s.temporal.enabled);
    v.fraction("Separation Sensitivity", s.temporal.sensitivity);
    v.temporal("Transient", s.temporal.transient);
    v.temporal("Sustain", s.temporal.sustain);
}

void loudnessValues(ValueBuilder& v, const LoudnessSettings& s) {
    v.add("Loudness", s.loudnessEnabled);
    v.put("Delivery Target", targetRaw(s.target), s.target.label);
    v.fraction("Mastering Intensity", s.intensity);
    v.db("Input Gain", s.inputGainDB);
    v.db("Limiter Drive", s.limiterPushDB);
    v.choice("Limiter Release", "LimiterReleaseStyle", s.limiterReleaseStyle);
    v.choice("Limiter Architecture", "LimiterArchitecture", s.limiterArchitecture);
    v.add("True Peak Safety", s.truePeakSafetyLock);
}

}  // namespace

std::string_view studioProcessorRawValue(StudioProcessor processor) {
    return kProcessorRawValues[static_cast<std::size_t>(processor)];
}

std::optional<StudioProcessor> studioProcessorFromRawValue(std::string_view text) {
    for (StudioProcessor processor : kStudioProcessors)
        if (studioProcessorRawValue(processor) == text) return processor;
    return std::nullopt;
}

std::map<std::string, StudioComparisonValue> StudioComparisonDetails::values(const StudioProcessorSettings& settings) {
    ValueBuilder v;
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, ToneSettings>) toneValues(v, s);
            if constexpr (std::is_same_v<T, StereoSettings>) stereoValues(v, s);
            if constexpr (std::is_same_v<T, CharacterSettings>) characterValues(v, s);
            if constexpr (std::is_same_v<T, ColorSettings>) colorValues(v, s);
            if constexpr (std::is_same_v<T, DynamicsSettings>) dynamicsValues(v, s);
            if constexpr (std::is_same_v<T, LoudnessSettings>) loudnessValues(v, s);
        },
        settings.payload);
    return std::move(v.values);
}

std::vector<StudioComparisonDifference> StudioComparisonDetails::differences(const StudioProcessorSettings& a,
                                                                             const StudioProcessorSettings& b) {
    const auto left = values(a);
    const auto right = values(b);
    // std::map orders its keys byte by byte, which for UTF-8 is code-point order.
    std::set<std::string> titles;
    for (const auto& [title, value] : left) titles.insert(title);
    for (const auto& [title, value] : right) titles.insert(title);
    std::vector<StudioComparisonDifference> out;
    for (const std::string& title : titles) {
        const auto l = left.find(title);
        const auto r = right.find(title);
        if (l != left.end() && r != right.end() && l->second.raw == r->second.raw) continue;
        const std::string& stored = l != left.end() ? l->second.title : r->second.title;
        out.push_back({stored, stored, l != left.end() ? l->second.display : "Not present",
                       r != right.end() ? r->second.display : "Not present"});
    }
    return out;
}

StudioABSlot StudioComparisons::selected(StudioProcessor processor) const {
    const auto found = pairs_.find(processor);
    return found == pairs_.end() ? StudioABSlot::a : found->second.selected;
}

void StudioComparisons::select(StudioABSlot slot, StudioProcessor processor, StudioSettingsHost& model) {
    const StudioProcessorSettings current = model.studioSettings(processor);
    Pair pair;
    const auto found = pairs_.find(processor);
    if (found != pairs_.end()) {
        if (found->second.selected == slot) return;
        pair = found->second;
        (pair.selected == StudioABSlot::a ? pair.a : pair.b) = current;
    } else {
        if (slot == StudioABSlot::a) return;
        pair = Pair{current, current, StudioABSlot::a};
    }
    const StudioProcessorSettings target = slot == StudioABSlot::a ? pair.a : pair.b;
    pair.selected = slot;
    pairs_[processor] = std::move(pair);
    changed();
    if (target == current) return;
    model.checkpoint();
    model.applyStudioSettings(target);
}

void StudioComparisons::copyToOther(StudioProcessor processor, const StudioSettingsHost& model) {
    const StudioProcessorSettings current = model.studioSettings(processor);
    pairs_[processor] = Pair{current, current, selected(processor)};
    changed();
}

void StudioComparisons::clear() {
    pairs_.clear();
    changed();
}

std::vector<StudioComparisonDifference> StudioComparisons::differences(StudioProcessor processor,
                                                                       const StudioSettingsHost& model) const {
    const auto found = pairs_.find(processor);
    if (found == pairs_.end()) return {};
    const StudioProcessorSettings current = model.studioSettings(processor);
    const Pair& pair = found->second;
    return StudioComparisonDetails::differences(pair.selected == StudioABSlot::a ? current : pair.a,
                                                pair.selected == StudioABSlot::b ? current : pair.b);
}

}  // namespace velmar::model
