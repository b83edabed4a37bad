#include "bridge/master_arguments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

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

// The order the engine has always been given its options in, kept so that a render's command
// line stays the text it always was whatever the order of the settings table. An option this
// list does not name (a setting added later) goes after all of them.
constexpr auto MASTER_ARGUMENTS_ORDER = std::to_array<std::string_view>({
    "--target", "--preset", "--intensity", "--compression", "--compression-2", "--comp-mode-2", "--comp-mode",
    "--bass-control-amount", "--bass-control-freq", "--bass-control-max-reduction-db", "--bass-control-response",
    "--input-gain-db", "--limiter-push-db", "--limiter-release", "--width-pct", "--width-low-pct",
    "--width-low-mid-pct", "--width-high-mid-pct", "--width-high-pct", "--bass-mono", "--drive",
    "--drive-character", "--color-drive-2x", "--color-mix", "--saturator-multiband", "--saturator-drive",
    "--saturator-mix", "--saturator-character", "--saturator-trim-db", "--saturator-bypass",
    "--saturator-drive-2x", "--saturator-xover", "--saturator-linear-phase", "--saturator-oversample",
    "--saturator-auto-gain", "--analog-depth", "--analog-weight", "--analog-dimension", "--analog-motion",
    "--analog-era", "--analog-drive-2x", "--processing-revision", "--clarity-amount", "--clarity-tilt",
    "--clarity-max-boost-db", "--clarity-max-cut-db", "--clarity-low-hz", "--clarity-high-hz", "--soothe",
    "--soothe-mode", "--soothe-response", "--soothe-max-reduction-db", "--soothe-low-hz", "--soothe-high-hz",
    "--soothe-selectivity", "--soothe-mid-only", "--soothe-stereo", "--resonance-notches", "--de-mud", "--de-ess",
    "--dyneq-low", "--dyneq-low-mid", "--dyneq-mid", "--dyneq-presence", "--dyneq-high-mid", "--dyneq-high",
    "--dyneq-sensitivity", "--dyneq-range-db", "--dyneq-response", "--dyneq-q", "--dyneq-type", "--dyneq-mode",
    "--dyneq-freq", "--impact-low-attack", "--impact-low-sustain", "--impact-mid-attack", "--impact-mid-sustain",
    "--impact-high-attack", "--impact-high-sustain", "--dc-remove", "--sub-rumble", "--click-pop", "--harshness",
    "--true-peak-lock", "--tone-enabled", "--stereo-enabled", "--character-enabled", "--color-enabled",
    "--dynamics-enabled", "--loudness-enabled", "--fade-in", "--fade-out", "--fade-in-shape", "--fade-out-shape",
    "--trim-start", "--trim-end", "--precision-json", "--eq-json", "--stems", "--stereo-stem-eq",
    "--analysis-json", "--output-sample-rate", "--target-lufs", "--limiter-architecture", "--air",
    "--air-selectivity", "--air-max-reduction-db", "--stem-chain-order", "--processed-stems-dir",
});

std::size_t masterArgumentsRank(std::string_view option) {
    const auto at = std::find(MASTER_ARGUMENTS_ORDER.begin(), MASTER_ARGUMENTS_ORDER.end(), option);
    return static_cast<std::size_t>(at - MASTER_ARGUMENTS_ORDER.begin());
}

// Collects the command-line options and the worker members side by side, in any order;
// `ordered` puts them in the engine's order.
class OptionList {
public:
    void text(const std::string& option, const std::string& value) {
        add(option, {option, value}, value);
    }
    void number(const std::string& option, double value, int decimals) {
        add(option, {option, text::fixed_text(value, decimals)}, value);
    }
    void integer(const std::string& option, std::int64_t value) {
        add(option, {option, std::to_string(value)}, value);
    }
    void onOff(const std::string& option, bool value) {
        add(option, {option, switchText(value)}, std::int64_t{value ? 1 : 0});
    }
    // A bare option and its negative form ("--no-..."), the member a boolean.
    void pair(const std::string& option, bool value) {
        add(option, {value ? option : "--no-" + option.substr(2)}, value);
    }
    // Any arguments (none included) and the worker member, ordered as `option`.
    void add(const std::string& option, std::vector<std::string> args, model::Json value,
             const std::string& member = {}) {
        options_.push_back({option, std::move(args), member.empty() ? memberOf(option) : member, std::move(value)});
    }

    std::vector<std::string> args() const {
        std::vector<std::string> out;
        for (const Option& option : ordered()) out.insert(out.end(), option.args.begin(), option.args.end());
        return out;
    }
    model::Json request() const {
        model::Json out = model::Json::object();
        for (const Option& option : ordered()) out[option.member] = option.value;
        return out;
    }

private:
    struct Option {
        std::string name;
        std::vector<std::string> args;
        std::string member;
        model::Json value;
    };
    std::vector<Option> ordered() const {
        std::vector<Option> out = options_;
        std::stable_sort(out.begin(), out.end(), [](const Option& a, const Option& b) {
            return masterArgumentsRank(a.name) < masterArgumentsRank(b.name);
        });
        return out;
    }
    std::vector<Option> options_;
};

// How a setting's engine option is written, by its row's engine form (mastering_settings.h):
// MASTER_ARGUMENTS_<engine>(name, option). OWN options are written below, by hand.
#define MASTER_ARGUMENTS_NUM1(name, option) o.number(option, r.name, 1);
#define MASTER_ARGUMENTS_NUM2(name, option) o.number(option, r.name, 2);
#define MASTER_ARGUMENTS_NUM3(name, option) o.number(option, r.name, 3);
#define MASTER_ARGUMENTS_NUM4(name, option) o.number(option, r.name, 4);
#define MASTER_ARGUMENTS_INT(name, option) o.integer(option, r.name);
#define MASTER_ARGUMENTS_TEXT(name, option) o.text(option, r.name);
#define MASTER_ARGUMENTS_WORD(name, option) o.text(option, std::string(model::word(r.name)));
#define MASTER_ARGUMENTS_ONOFF(name, option) o.onOff(option, r.name);
#define MASTER_ARGUMENTS_PAIR(name, option) o.pair(option, r.name);
#define MASTER_ARGUMENTS_LIST1(name, option) o.text(option, fixedList(r.name, 1));
#define MASTER_ARGUMENTS_LIST2(name, option) o.text(option, fixedList(r.name, 2));
#define MASTER_ARGUMENTS_LIST3(name, option) o.text(option, fixedList(r.name, 3));
#define MASTER_ARGUMENTS_WORDS(name, option) o.text(option, wordList(r.name));
#define MASTER_ARGUMENTS_OWN(name, option)
#define MASTER_ARGUMENTS_NO(name, option)

OptionList buildOptions(const MasterRenderRequest& r) {
    OptionList o;
#define MASTER_ARGUMENTS_ROW(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi, ...) \
    MASTER_ARGUMENTS_##engine(name, option)
    VELMAR_MASTERING_SETTINGS(MASTER_ARGUMENTS_ROW)
#undef MASTER_ARGUMENTS_ROW

    // The OWN rows: options whose text is more than the value's.
    o.number("--bass-mono", effectiveBassMono(r.bassMono), 1);
    const auto& bands = r.saturatorBands;
    const auto bandList = [&bands](auto text) { return joined(bands, text); };
    o.text("--saturator-drive", bandList([](const auto& b) { return text::fixed_text(b.drive, 4); }));
    o.text("--saturator-mix", bandList([](const auto& b) { return text::fixed_text(b.mix, 4); }));
    o.text("--saturator-character", bandList([](const auto& b) { return b.character; }));
    o.text("--saturator-trim-db", bandList([](const auto& b) { return text::fixed_text(b.trimDB, 3); }));
    o.text("--saturator-bypass", bandList([](const auto& b) { return switchText(b.bypass); }));
    o.text("--saturator-drive-2x", bandList([](const auto& b) { return switchText(b.drive2x); }));
    o.text("--saturator-xover", text::fixed_text(r.saturatorXover1, 2) + "," + text::fixed_text(r.saturatorXover2, 2));
    o.integer("--processing-revision", effectiveProcessingRevision(r.processingRevision));
    const model::ClaritySettings clarity = r.clarity.sanitized();
    if (r.characterEnabled && r.clarity.enabled) {
        o.add("--clarity-amount", {"--clarity-amount", text::float_repr(clarity.amount)}, clarity.amount);
    } else {
        o.add("--clarity-amount", {"--clarity-amount", text::float_repr(0.0)}, std::int64_t{0});
    }
    const auto shortest = [&o](const std::string& option, double value) {
        o.add(option, {option, text::float_repr(value)}, value);
    };
    shortest("--clarity-tilt", clarity.tilt);
    shortest("--clarity-max-boost-db", clarity.maxBoostDB);
    shortest("--clarity-max-cut-db", clarity.maxCutDB);
    shortest("--clarity-low-hz", clarity.lowHz);
    shortest("--clarity-high-hz", clarity.highHz);
    o.text("--resonance-notches", notchText(r.resonanceNotches));
    o.text("--precision-json", precisionText(r));

    // The render's own options, not settings.
    o.text("--target", r.target);
    o.text("--preset", r.preset);
    o.text("--eq-json", r.eqJSON);
    if (!r.stems.empty() && r.stems.engineJSON) {
        o.add("--stems", {"--stems", *r.stems.engineJSON}, *r.stems.engineJSON, "stems_json");
    }
    // The worker always gets the member; the command line gets the bare option only when on.
    std::vector<std::string> stereoStemEQ;
    if (r.stereoStemEQ) stereoStemEQ.push_back("--stereo-stem-eq");
    o.add("--stereo-stem-eq", stereoStemEQ, r.stereoStemEQ);
    if (!r.analysisJSON.empty()) o.text("--analysis-json", r.analysisJSON);
    if (r.outputSampleRate > 0) o.integer("--output-sample-rate", r.outputSampleRate);
    if (r.targetLUFSOverride < 0.0) o.number("--target-lufs", r.targetLUFSOverride, 2);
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
    const std::vector<std::string> options = buildOptions(request).args();
    args.insert(args.end(), options.begin(), options.end());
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
    model::Json object = buildOptions(request).request();
    object["input"] = resolvedInput;
    object["output"] = request.output;
    object["id"] = id;
    return object;
}

}  // namespace velmar::bridge
