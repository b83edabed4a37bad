#include "bridge/master_arguments.h"

#include <algorithm>
#include <cmath>

#include "model/records/enum_words.h"
#include "text/decimal_rounding.h"
#include "text/json_text.h"

namespace velmar::bridge {
namespace {

constexpr double BASS_MONO_MIN_HZ = 20.0;
constexpr double BASS_MONO_MAX_HZ = 500.0;
constexpr double NOTCH_MIN_DEPTH_DB = 0.01;
constexpr std::size_t MAX_NOTCHES = 4;

template <class T, class Text>
std::string joined(const std::vector<T>& values, Text text) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += text(values[i]);
    }
    return out;
}

std::string fixedList(const std::vector<double>& values, int decimals) {
    return joined(values, [decimals](double v) { return text::fixed_text(v, decimals); });
}

template <class E>
std::string wordList(const std::vector<E>& values) {
    return joined(values, [](E v) { return std::string(model::word(v)); });
}

std::string switchText(bool on) { return on ? "1" : "0"; }

// The worker member of an option: its name without the dashes, "-" -> "_".
std::string memberOf(const std::string& option) {
    std::string member = option.substr(2);
    std::replace(member.begin(), member.end(), '-', '_');
    return member;
}

// Collects the command-line options and the worker members side by side.
class OptionList {
public:
    std::vector<std::string> args;
    model::Json request = model::Json::object();

    void text(const std::string& option, const std::string& value) {
        add(option, value);
        request[memberOf(option)] = value;
    }
    void number(const std::string& option, double value, int decimals) {
        add(option, text::fixed_text(value, decimals));
        request[memberOf(option)] = value;
    }
    void integer(const std::string& option, std::int64_t value) {
        add(option, std::to_string(value));
        request[memberOf(option)] = value;
    }
    void onOff(const std::string& option, bool value) {
        add(option, switchText(value));
        request[memberOf(option)] = std::int64_t{value ? 1 : 0};
    }
    // A bare option and its negative form ("--no-..."), the member a boolean.
    void pair(const std::string& option, bool value) {
        args.push_back(value ? option : "--no-" + option.substr(2));
        request[memberOf(option)] = value;
    }

private:
    void add(const std::string& option, const std::string& value) {
        args.push_back(option);
        args.push_back(value);
    }
};

OptionList buildOptions(const MasterRenderRequest& r) {
    const double bassMono = effectiveBassMono(r.bassMono);
    const model::ClaritySettings clarity = r.clarity.sanitized();
    const bool clarityOn = r.characterEnabled && r.clarity.enabled;
    const auto& bands = r.saturatorBands;
    const auto bandList = [&bands](auto text) { return joined(bands, text); };

    OptionList o;
    o.text("--target", r.target);
    o.text("--preset", r.preset);
    o.number("--intensity", r.intensity, 3);
    o.number("--compression", r.compression, 3);
    o.number("--compression-2", r.compression2, 3);
    o.text("--comp-mode-2", r.compressionMode2);
    o.text("--comp-mode", r.compressionMode);
    o.number("--bass-control-amount", r.bassControlAmount, 3);
    o.number("--bass-control-freq", r.bassControlFreq, 1);
    o.number("--bass-control-max-reduction-db", r.bassControlMaxReductionDB, 2);
    o.text("--bass-control-response", std::string(model::word(r.bassControlResponse)));
    o.number("--input-gain-db", r.inputGainDB, 2);
    o.number("--limiter-push-db", r.limiterPushDB, 2);
    o.text("--limiter-release", r.limiterReleaseStyle);
    o.number("--width-pct", r.widthPct, 1);
    o.number("--width-low-pct", r.widthLowPct, 1);
    o.number("--width-low-mid-pct", r.widthLowMidPct, 1);
    o.number("--width-high-mid-pct", r.widthHighMidPct, 1);
    o.number("--width-high-pct", r.widthHighPct, 1);
    o.number("--bass-mono", bassMono, 1);
    o.number("--drive", r.drive, 3);
    o.text("--drive-character", r.driveCharacter);
    o.onOff("--color-drive-2x", r.colorDrive2x);
    o.number("--color-mix", r.colorMix, 4);
    o.onOff("--saturator-multiband", r.saturatorMultiband);
    o.text("--saturator-drive", bandList([](const auto& b) { return text::fixed_text(b.drive, 4); }));
    o.text("--saturator-mix", bandList([](const auto& b) { return text::fixed_text(b.mix, 4); }));
    o.text("--saturator-character", bandList([](const auto& b) { return b.character; }));
    o.text("--saturator-trim-db", bandList([](const auto& b) { return text::fixed_text(b.trimDB, 3); }));
    o.text("--saturator-bypass", bandList([](const auto& b) { return switchText(b.bypass); }));
    o.text("--saturator-drive-2x", bandList([](const auto& b) { return switchText(b.drive2x); }));
    o.text("--saturator-xover", text::fixed_text(r.saturatorXover1, 2) + "," + text::fixed_text(r.saturatorXover2, 2));
    o.onOff("--saturator-linear-phase", r.saturatorLinearPhase);
    o.integer("--saturator-oversample", r.saturatorOversample);
    o.onOff("--saturator-auto-gain", r.saturatorAutoGain);
    o.number("--analog-depth", r.analogDepth, 4);
    o.number("--analog-weight", r.analogWeight, 4);
    o.number("--analog-dimension", r.analogDimension, 4);
    o.number("--analog-motion", r.analogMotion, 4);
    o.text("--analog-era", std::string(model::word(r.analogDepthEra)));
    o.onOff("--analog-drive-2x", r.analogDepthDrive2x);
    o.integer("--processing-revision", effectiveProcessingRevision(r.processingRevision));
    if (clarityOn) {
        o.args.insert(o.args.end(), {"--clarity-amount", text::float_repr(clarity.amount)});
        o.request["clarity_amount"] = clarity.amount;
    } else {
        o.args.insert(o.args.end(), {"--clarity-amount", text::float_repr(0.0)});
        o.request["clarity_amount"] = std::int64_t{0};
    }
    const auto shortest = [&o](const std::string& option, double value) {
        o.args.insert(o.args.end(), {option, text::float_repr(value)});
        o.request[memberOf(option)] = value;
    };
    shortest("--clarity-tilt", clarity.tilt);
    shortest("--clarity-max-boost-db", clarity.maxBoostDB);
    shortest("--clarity-max-cut-db", clarity.maxCutDB);
    shortest("--clarity-low-hz", clarity.lowHz);
    shortest("--clarity-high-hz", clarity.highHz);
    o.number("--soothe", r.soothe, 3);
    o.text("--soothe-mode", r.sootheMode);
    o.text("--soothe-response", r.sootheResponse);
    o.number("--soothe-max-reduction-db", r.sootheMaxReductionDB, 2);
    o.number("--soothe-low-hz", r.sootheLowHz, 1);
    o.number("--soothe-high-hz", r.sootheHighHz, 1);
    o.number("--soothe-selectivity", r.sootheSelectivity, 3);
    o.onOff("--soothe-mid-only", r.sootheMidOnly);
    o.text("--soothe-stereo", r.sootheStereo);
    o.text("--resonance-notches", notchText(r.resonanceNotches));
    o.number("--de-mud", r.deMud, 3);
    o.number("--de-ess", r.deEss, 3);
    o.number("--dyneq-low", r.dyneqLow, 3);
    o.number("--dyneq-low-mid", r.dyneqLowMid, 3);
    o.number("--dyneq-mid", r.dyneqMid, 3);
    o.number("--dyneq-presence", r.dyneqPresence, 3);
    o.number("--dyneq-high-mid", r.dyneqHighMid, 3);
    o.number("--dyneq-high", r.dyneqHigh, 3);
    o.text("--dyneq-sensitivity", fixedList(r.dyneqSensitivity, 3));
    o.text("--dyneq-range-db", fixedList(r.dyneqRangeDB, 2));
    o.text("--dyneq-response", wordList(r.dyneqResponse));
    o.text("--dyneq-q", fixedList(r.dyneqQ, 3));
    o.text("--dyneq-type", wordList(r.dyneqType));
    o.text("--dyneq-mode", wordList(r.dyneqMode));
    o.text("--dyneq-freq", fixedList(r.dyneqFreq, 1));
    o.number("--impact-low-attack", r.impactLowAttack, 3);
    o.number("--impact-low-sustain", r.impactLowSustain, 3);
    o.number("--impact-mid-attack", r.impactMidAttack, 3);
    o.number("--impact-mid-sustain", r.impactMidSustain, 3);
    o.number("--impact-high-attack", r.impactHighAttack, 3);
    o.number("--impact-high-sustain", r.impactHighSustain, 3);
    o.pair("--dc-remove", r.dcRemove);
    o.number("--sub-rumble", r.subRumble, 3);
    o.number("--click-pop", r.clickPop, 3);
    o.number("--harshness", r.harshness, 3);
    o.pair("--true-peak-lock", r.truePeakLock);
    o.onOff("--tone-enabled", r.toneEnabled);
    o.onOff("--stereo-enabled", r.stereoEnabled);
    o.onOff("--character-enabled", r.characterEnabled);
    o.onOff("--color-enabled", r.colorEnabled);
    o.onOff("--dynamics-enabled", r.dynamicsEnabled);
    o.onOff("--loudness-enabled", r.loudnessEnabled);
    o.number("--fade-in", r.fadeIn, 3);
    o.number("--fade-out", r.fadeOut, 3);
    o.number("--fade-in-shape", r.fadeInShape, 3);
    o.number("--fade-out-shape", r.fadeOutShape, 3);
    o.number("--trim-start", r.trimStart, 3);
    o.number("--trim-end", r.trimEnd, 3);
    o.text("--precision-json", precisionText(r));
    o.text("--eq-json", r.eqJSON);

    // Tail options, each under its condition.
    if (!r.stems.empty() && r.stems.engineJSON) {
        o.args.insert(o.args.end(), {"--stems", *r.stems.engineJSON});
        o.request["stems_json"] = *r.stems.engineJSON;
    }
    if (r.stereoStemEQ) o.args.push_back("--stereo-stem-eq");
    o.request["stereo_stem_eq"] = r.stereoStemEQ;
    if (!r.analysisJSON.empty()) o.text("--analysis-json", r.analysisJSON);
    if (r.outputSampleRate > 0) o.integer("--output-sample-rate", r.outputSampleRate);
    if (r.targetLUFSOverride < 0.0) o.number("--target-lufs", r.targetLUFSOverride, 2);
    o.text("--limiter-architecture", std::string(model::word(r.limiterArchitecture)));
    o.number("--air", r.air, 3);
    o.number("--air-selectivity", r.airSelectivity, 3);
    o.number("--air-max-reduction-db", r.airMaxReductionDB, 2);
    o.text("--stem-chain-order", std::string(model::word(r.stemChainOrder)));
    if (r.processedStemsDirectory) o.text("--processed-stems-dir", *r.processedStemsDirectory);
    return o;
}

}  // namespace

double effectiveBassMono(double bassMono) {
    if (!std::isfinite(bassMono) || bassMono < BASS_MONO_MIN_HZ) return 0.0;
    return std::min(bassMono, BASS_MONO_MAX_HZ);
}

std::int64_t effectiveProcessingRevision(std::int64_t revision) { return std::clamp<std::int64_t>(revision, 1, 3); }

std::string notchText(const std::vector<model::ResonanceNotch>& notches) {
    std::vector<std::string> items;
    for (const model::ResonanceNotch& notch : notches) {
        if (items.size() == MAX_NOTCHES) break;
        if (!notch.enabled || !(notch.depthDB > NOTCH_MIN_DEPTH_DB)) continue;
        items.push_back(text::fixed_text(notch.freqHz, 1) + ":" + text::fixed_text(notch.q, 2) + ":" +
                        text::fixed_text(notch.depthDB, 2) + ":" + std::string(model::word(notch.field)));
    }
    return joined(items, [](const std::string& item) { return item; });
}

std::string precisionText(const MasterRenderRequest& request) {
    model::PrecisionSettings precision = request.precision.sanitized();
    if (!request.dynamicsEnabled) precision.temporal.enabled = false;
    if (!request.stereoEnabled) {
        precision.stereo.recoverEnabled = false;
        precision.stereo.stereoizeEnabled = false;
    }
    if (!request.toneEnabled) precision.match.enabled = false;
    return precision.renderJSON();
}

std::vector<std::string> masterArguments(const MasterRenderRequest& request, const std::string& resolvedInput,
                                         const std::optional<SmartVerificationOptions>& verification) {
    std::vector<std::string> args = {"master", resolvedInput, request.output};
    const OptionList options = buildOptions(request);
    args.insert(args.end(), options.args.begin(), options.args.end());
    if (verification) {
        args.front() = "smart-verify";
        args.push_back("--smart-allowed");
        args.push_back(joined(verification->allowed, [](const std::string& name) { return name; }));
        args.push_back("--smart-adaptive");
        args.push_back(verification->adaptiveJSON);
    }
    return args;
}

model::Json masterWorkerRequest(const MasterRenderRequest& request, const std::string& resolvedInput,
                                std::int64_t id) {
    model::Json object = buildOptions(request).request;
    object["input"] = resolvedInput;
    object["output"] = request.output;
    object["id"] = id;
    return object;
}

}  // namespace velmar::bridge
