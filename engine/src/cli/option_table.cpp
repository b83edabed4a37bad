#include "cli/option_table.h"

#include <cstdint>
#include <utility>

namespace velmar::cli {
namespace {

using text::Json;

ArgumentSpec positional(std::string name, std::string help = {}) {
    ArgumentSpec spec;
    spec.kind = ArgumentKind::Positional;
    spec.dest = name;
    spec.name = std::move(name);
    spec.required = true;
    spec.help = std::move(help);
    return spec;
}

ArgumentSpec option(ArgumentKind kind, std::string name, Json default_value, std::string help) {
    ArgumentSpec spec;
    spec.kind = kind;
    spec.dest = destination_name(name);
    spec.name = std::move(name);
    spec.default_value = std::move(default_value);
    spec.help = std::move(help);
    return spec;
}

ArgumentSpec float_option(std::string name, double default_value, std::string help) {
    return option(ArgumentKind::Float, std::move(name), Json(default_value), std::move(help));
}

// A float option whose field holds no value when it is not given.
ArgumentSpec absent_float_option(std::string name, std::string help) {
    return option(ArgumentKind::Float, std::move(name), Json(nullptr), std::move(help));
}

ArgumentSpec int_option(std::string name, std::int64_t default_value, std::string help,
                        std::vector<std::int64_t> choices = {}) {
    ArgumentSpec spec = option(ArgumentKind::Int, std::move(name), Json(default_value), std::move(help));
    for (std::int64_t choice : choices) spec.choices.emplace_back(choice);
    return spec;
}

// An int option accepting only 0 and 1.
ArgumentSpec switch_option(std::string name, std::int64_t default_value, std::string help) {
    return int_option(std::move(name), default_value, std::move(help), {0, 1});
}

ArgumentSpec text_option(std::string name, std::string default_value, std::string help,
                         std::vector<std::string> choices = {}) {
    ArgumentSpec spec = option(ArgumentKind::Text, std::move(name), Json(std::move(default_value)), std::move(help));
    for (std::string& choice : choices) spec.choices.emplace_back(std::move(choice));
    return spec;
}

ArgumentSpec required_text_option(std::string name, std::string help, std::vector<std::string> choices = {}) {
    ArgumentSpec spec = text_option(std::move(name), {}, std::move(help), std::move(choices));
    spec.default_value = nullptr;
    spec.required = true;
    return spec;
}

ArgumentSpec flag_option(std::string name, std::string help) {
    return option(ArgumentKind::Flag, std::move(name), Json(false), std::move(help));
}

ArgumentSpec on_off_option(std::string name, bool default_value, std::string help) {
    return option(ArgumentKind::OnOff, std::move(name), Json(default_value), std::move(help));
}

// A repair tool amount: float 0..1, 0 = tool off.
ArgumentSpec tool_amount(std::string name, std::string tool) {
    return float_option(std::move(name), 0.0, tool + " amount 0..1 (0 = off)");
}

const std::vector<std::string> INTENT_CHOICES = {"transparent", "balanced", "competitive"};
const std::vector<std::int64_t> REVISIONS = {1, 2, 3};

std::vector<ArgumentSpec> build_master_arguments() {
    const std::vector<std::string> characters = {"tape", "tube", "transformer", "warm", "hot"};
    const std::vector<std::string> comp_modes = {"punchy", "glue"};
    return {
        int_option("--processing-revision", 1, "DSP processing revision of the document", REVISIONS),
        positional("input", "the song to master (ignored in stems mode)"),
        positional("output", "the file to write"),
        text_option("--stems", "", "JSON array of stem specifications; the stems are summed and mastered together"),
        flag_option("--stereo-stem-eq", "add the prepared EQ deltas of the separated targets in --stems to INPUT"),
        text_option("--target", "streaming", "loudness target and true-peak ceiling",
                    {"streaming", "apple", "youtube", "cd", "club", "ultra"}),
        text_option("--preset", "universal", "style preset",
                    {"universal", "warm", "open", "punchy", "bass_boost", "bright_pop", "edm_club", "vintage",
                     "acoustic", "lofi", "podcast", "loud_master"}),
        float_option("--intensity", 0.5, "overall processing strength 0..1"),
        float_option("--compression", 0.35, "amount 0..1 of the first 3-band compression stage"),
        text_option("--comp-mode", "glue", "first compression stage character", comp_modes),
        float_option("--compression-2", 0.0, "amount 0..1 of the second compression stage"),
        text_option("--comp-mode-2", "punchy", "second compression stage character", comp_modes),
        float_option("--width-pct", 100.0, "overall side width, percent"),
        float_option("--width-low-pct", 100.0, "side width of the low band, percent"),
        float_option("--width-low-mid-pct", 100.0, "side width of the low-mid band, percent"),
        float_option("--width-high-mid-pct", 100.0, "side width of the high-mid band, percent"),
        float_option("--width-high-pct", 100.0, "side width of the high band, percent"),
        float_option("--bass-mono", 0.0, "frequency in Hz below which the signal is made mono; 0 = off"),
        float_option("--bass-control-amount", 0.0, "Low-End Leveler amount 0..1"),
        float_option("--bass-control-freq", 120.0, "Low-End Leveler crossover frequency, Hz"),
        float_option("--bass-control-max-reduction-db", 3.0, "Low-End Leveler largest reduction, dB"),
        text_option("--bass-control-response", "natural", "Low-End Leveler timing", {"tight", "natural", "smooth"}),
        float_option("--drive", 0.0, "saturation drive 0..1"),
        text_option("--drive-character", "tape", "harmonic model", characters),
        switch_option("--color-drive-2x", 0, "1 doubles the nonlinear drive"),
        float_option("--analog-depth", 0.0, "analog depth amount 0..1"),
        float_option("--analog-weight", 0.55, "analog weight 0..1"),
        float_option("--analog-dimension", 0.35, "analog dimension 0..1"),
        float_option("--analog-motion", 0.45, "analog motion 0..1"),
        text_option("--analog-era", "console", "analog circuit era", {"modern", "console", "tape", "vintage"}),
        switch_option("--analog-drive-2x", 0, "1 doubles the analog drive"),
        switch_option("--saturator-multiband", 0, "1 = the three-band saturator replaces single-band Color"),
        text_option("--saturator-drive", "", "drive 0..1 per band (comma-separated)"),
        text_option("--saturator-mix", "", "dry/wet 0..1 per band (comma-separated)"),
        text_option("--saturator-character", "", "tape, tube, transformer, warm or hot per band (comma-separated)"),
        text_option("--saturator-trim-db", "", "output trim per band, -12..12 dB (comma-separated)"),
        text_option("--saturator-bypass", "", "0 or 1 per band (comma-separated)"),
        text_option("--saturator-drive-2x", "", "0 or 1 per band: extends the band's nonlinear range"),
        text_option("--saturator-xover", "", "the two crossover frequencies in Hz, low then high"),
        switch_option("--saturator-linear-phase", 0, "1 = linear-phase crossover"),
        int_option("--saturator-oversample", 2, "oversampling factor around each band's shaper", {1, 2, 4}),
        switch_option("--saturator-auto-gain", 1, "1 = RMS-compensate the saturator's output"),
        float_option("--dyneq-low", 0.0, "Dynamic EQ Low node amount 0..1"),
        float_option("--dyneq-low-mid", 0.0, "Dynamic EQ LoMid node amount 0..1"),
        float_option("--dyneq-mid", 0.0, "Dynamic EQ Mid node amount 0..1"),
        float_option("--dyneq-presence", 0.0, "Dynamic EQ Presence node amount 0..1"),
        float_option("--dyneq-high-mid", 0.0, "Dynamic EQ HiMid node amount 0..1"),
        float_option("--dyneq-high", 0.0, "Dynamic EQ High node amount 0..1"),
        text_option("--dyneq-sensitivity", "0.5,0.5,0.5,0.5,0.5,0.5", "detector sensitivities"),
        text_option("--dyneq-range-db", "4,4,4,4,4,4", "range caps in dB"),
        text_option("--dyneq-response", "balanced,balanced,balanced,balanced,balanced,balanced",
                    "response per band: smooth, balanced or fast"),
        text_option("--dyneq-q", "0.7,0.7,0.7,0.7,0.7,0.7", "band Q (0.3..100)"),
        text_option("--dyneq-type", "low_shelf,bell,bell,bell,bell,high_shelf",
                    "band types: bell, low_shelf or high_shelf"),
        text_option("--dyneq-freq", "100,300,1500,3000,5000,10000", "band centre frequencies in Hz"),
        text_option("--precision-json", "{}", "JSON object of the mastering extensions"),
        text_option("--dyneq-mode", "dynamic,dynamic,dynamic,dynamic,dynamic,dynamic",
                    "band modes: dynamic, balance or fixed"),
        float_option("--impact-low-attack", 0.0, "Impact low-band attack shaping -1..1"),
        float_option("--impact-low-sustain", 0.0, "Impact low-band sustain shaping -1..1"),
        float_option("--impact-mid-attack", 0.0, "Impact mid-band attack shaping -1..1"),
        float_option("--impact-mid-sustain", 0.0, "Impact mid-band sustain shaping -1..1"),
        float_option("--impact-high-attack", 0.0, "Impact high-band attack shaping -1..1"),
        float_option("--impact-high-sustain", 0.0, "Impact high-band sustain shaping -1..1"),
        float_option("--clarity-amount", 0.0, "Clarity amount 0..1"),
        float_option("--clarity-tilt", 0.25, "Clarity tilt -1..1"),
        float_option("--clarity-max-boost-db", 1.5, "Clarity largest boost, dB"),
        float_option("--clarity-max-cut-db", 3.0, "Clarity largest cut, dB"),
        float_option("--clarity-low-hz", 300.0, "Clarity lower band edge, Hz"),
        float_option("--clarity-high-hz", 20000.0, "Clarity upper band edge, Hz"),
        float_option("--soothe", 0.0, "Smoothness depth 0..1"),
        text_option("--resonance-notches", "", "static narrow cuts: comma-separated freq:q:depth_db[:mid|side|both]"),
        text_option("--soothe-mode", "balanced", "Smoothness detection depth", {"gentle", "balanced", "deep"}),
        text_option("--soothe-response", "balanced", "Smoothness timing", {"smooth", "balanced", "fast"}),
        float_option("--air", 0.0, "top-octave roughness reduction 0..1"),
        float_option("--air-selectivity", 0.5, "Air selectivity 0..1"),
        float_option("--air-max-reduction-db", 6.0, "Air largest reduction, dB"),
        text_option("--limiter-architecture", "classic", "final limiter", {"classic", "adaptive"}),
        text_option("--stem-chain-order", "suppressorBeforeCompressor",
                    "where each stem's resonance suppressor sits relative to its compressor",
                    {"suppressorBeforeCompressor", "suppressorAfterCompressor"}),
        text_option("--processed-stems-dir", "", "folder where each processed stem is written as 24-bit WAV"),
        float_option("--soothe-max-reduction-db", 9.0, "Smoothness reduction ceiling, dB"),
        float_option("--soothe-low-hz", 2000.0, "Smoothness focus band low edge, Hz"),
        float_option("--soothe-high-hz", 16000.0, "Smoothness focus band high edge, Hz"),
        float_option("--soothe-selectivity", 0.5, "0 broad ... 1 narrow resonances preferred"),
        int_option("--soothe-mid-only", 0, "non-zero = Smoothness works on the mid signal only"),
        text_option("--soothe-stereo", "", "linked, mid or side; overrides --soothe-mid-only when set"),
        float_option("--de-mud", 0.0, "dynamic low-mid cleanup depth 0..1"),
        float_option("--de-ess", 0.0, "mastering de-essing depth 0..1"),
        on_off_option("--dc-remove", true, "remove the DC offset before processing"),
        float_option("--sub-rumble", 0.0, "sub-rumble cleanup depth 0..1"),
        float_option("--click-pop", 0.0, "click/pop guard depth 0..1"),
        float_option("--harshness", 0.0, "dynamic upper-mid harshness control 0..1"),
        on_off_option("--true-peak-lock", true, "final true-peak safety pass after the fades"),
        switch_option("--tone-enabled", 1, "0 bypasses the Tone stage"),
        switch_option("--stereo-enabled", 1, "0 bypasses the Stereo stage"),
        float_option("--color-mix", 1.0, "Color dry/wet 0..1"),
        switch_option("--color-enabled", 1, "0 bypasses the Color stage"),
        switch_option("--character-enabled", 1, "0 bypasses the Character stage"),
        switch_option("--dynamics-enabled", 1, "0 bypasses the Dynamics stage"),
        switch_option("--loudness-enabled", 1, "0 bypasses the Loudness stage"),
        float_option("--input-gain-db", 0.0, "gain in dB before the chain"),
        float_option("--limiter-push-db", 0.0, "extra dB driven into the final limiter"),
        text_option("--limiter-release", "clean", "final limiter release character", {"clean", "punchy", "smooth"}),
        text_option("--eq-json", "", "the live Tonal EQ bands as a JSON array"),
        text_option("--analysis-json", "", "an analyze document to reuse instead of analysing again"),
        float_option("--fade-in", 0.0, "fade-in length, seconds"),
        float_option("--fade-out", 0.0, "fade-out length, seconds"),
        float_option("--fade-in-shape", 0.0, "fade-in curve -1..1 (fast to slow)"),
        float_option("--fade-out-shape", 0.0, "fade-out curve -1..1 (fast to slow)"),
        float_option("--trim-start", 0.0, "seconds cut from the start of the source"),
        float_option("--trim-end", 0.0, "seconds cut from the end of the source"),
        int_option("--bitdepth", 24, "PCM bit depth of the written file", {16, 24}),
        int_option("--output-sample-rate", 0, "resample the written file to this rate in Hz; 0 = keep"),
        float_option("--target-lufs", 0.0, "integrated-loudness override in LUFS; used only when below 0"),
    };
}

std::vector<ArgumentSpec> build_repair_arguments() {
    return {
        positional("input"),
        positional("output"),
        float_option("--start", 0.0, "region start, seconds"),
        float_option("--end", 0.0, "region end, seconds; 0 = whole file"),
        tool_amount("--de-click", "De-click"),
        tool_amount("--de-crackle", "De-crackle"),
        tool_amount("--de-hum", "De-hum"),
        tool_amount("--de-clip", "De-clip"),
        tool_amount("--de-noise", "De-noise"),
        tool_amount("--de-ess", "De-ess"),
        tool_amount("--de-reverb", "De-reverb"),
        tool_amount("--de-plosive", "De-plosive"),
        tool_amount("--de-warble", "De-warble"),
        tool_amount("--transient-reconstruct", "Transient reconstruction"),
        flag_option("--align-flip", "invert the right channel's polarity before the repair"),
        float_option("--align-delay", 0.0, "samples by which the right channel lags the left"),
        tool_amount("--uncompress", "Uncompress"),
        absent_float_option("--uncompress-threshold", "whole-file Uncompress threshold, dB"),
        float_option("--de-clip-threshold", -0.13, "De-clip detection threshold, dBFS"),
        float_option("--de-hum-base", 0.0, "hum fundamental in Hz; 0 = adaptive 50/60 Hz"),
        int_option("--de-hum-harmonics", 8, "number of harmonic notches"),
        float_option("--de-click-bias", 0.5, "0 protects the lows ... 1 full band"),
        float_option("--de-crackle-bias", 0.5, "0 highs only ... 1 lower cutoff"),
        float_option("--de-warble-max-cents", 35.0, "largest pitch correction, cents"),
        float_option("--de-warble-preserve", 0.72, "0..1 preservation of natural vibrato"),
        float_option("--transient-max-lift", 3.0, "largest attack lift, dB"),
        float_option("--transient-focus", 120.0, "detector focus frequency, Hz"),
        text_option("--noise-profile", "", "path of a learned noise profile"),
        text_option("--delta", "", "write only the residual that the named tool removed or added"),
        flag_option("--match-loudness", "clip-only: level-match the processed clip to the untreated region"),
        flag_option("--clip-only", "write only the region plus pre-roll"),
        float_option("--preroll", 0.75, "seconds of context before the region in clip-only mode"),
        float_option("--preview-gain-db", 0.0, "clip-only post-gain, dB"),
        float_option("--max-clip", 20.0, "longest region processed in clip-only mode, seconds"),
        int_option("--bitdepth", 24, "PCM bit depth of the written file", {16, 24}),
        flag_option("--main-repair", "main-source repair path"),
        flag_option("--stem-repair", "stem repair path with float working audio"),
        float_option("--stem-ess-hz", 5200.0, "stem de-ess centre, Hz"),
        float_option("--stem-ess-max-db", 6.0, "stem de-ess largest reduction, dB"),
        flag_option("--stem-reverb-unlinked", "stem De-reverb works on the channels unlinked"),
        float_option("--stem-reverb-max-db", 6.0, "stem De-reverb largest reduction, dB"),
        float_option("--stem-reverb-preserve", 0.9, "stem De-reverb preservation 0..1"),
        absent_float_option("--repair-start", "start of the repaired span inside the processed file, seconds"),
        absent_float_option("--repair-end", "end of the repaired span, seconds"),
        flag_option("--hum-dynamic", "De-hum follows a drifting hum frequency"),
        absent_float_option("--click-sensitivity", "De-click detector sensitivity"),
        float_option("--click-strength", 1.0, "De-click repair strength"),
        flag_option("--noise-adaptive", "De-noise follows a changing noise floor"),
        flag_option("--noise-multires", "De-noise uses several FFT resolutions"),
        float_option("--noise-max-db", 18.0, "largest De-noise reduction, dB"),
        float_option("--noise-sensitivity", 0.5, "De-noise detection sensitivity 0..1"),
        float_option("--noise-preserve", 0.75, "De-noise preservation 0..1"),
        flag_option("--clip-iterative", "enhanced De-clip refits long runs with a tone model"),
        tool_amount("--spectral", "Spectral repair"),
        float_option("--spectral-low", 100.0, "lower edge of the Spectral repair band, Hz"),
        float_option("--spectral-high", 10000.0, "upper edge of the Spectral repair band, Hz"),
        flag_option("--spectral-replace", "Spectral repair replaces rather than attenuates"),
        tool_amount("--dropout", "Dropout repair"),
        tool_amount("--mouth-click", "Mouth-click removal"),
    };
}

std::vector<ArgumentSpec> with(std::vector<ArgumentSpec> base, std::vector<ArgumentSpec> more) {
    for (ArgumentSpec& spec : more) base.push_back(std::move(spec));
    return base;
}

CommandSpec command(std::string name, std::string help, std::vector<ArgumentSpec> arguments,
                    text::NonFinitePolicy policy = text::NonFinitePolicy::Write) {
    return CommandSpec{std::move(name), std::move(help), policy, std::move(arguments)};
}

std::vector<CommandSpec> build_command_table() {
    using text::NonFinitePolicy;
    const auto refuse = NonFinitePolicy::Refuse;
    const auto start = [](std::string help) { return float_option("--start", 0.0, std::move(help)); };
    const auto end = [](std::string help) { return float_option("--end", 0.0, std::move(help)); };
    return {
        command("presets", "", {}),
        command("analyze", "",
                {
                    positional("input"),
                    text_option("--intent", "balanced", "mastering intent", INTENT_CHOICES),
                    int_option("--processing-revision", 1, "DSP processing revision", REVISIONS),
                    float_option("--trim-start", 0.0, "seconds cut from the start before measuring"),
                    float_option("--trim-end", 0.0, "seconds cut from the end"),
                },
                refuse),
        command("verify-export", "check the final encoded audio file",
                {
                    positional("input"),
                    absent_float_option("--ceiling-db", "true-peak ceiling in dBTP against which overs are flagged"),
                },
                refuse),
        command("review-master", "review the entire rendered master against its source",
                {
                    positional("input"),
                    positional("rendered"),
                    float_option("--trim-start", 0.0, "start trim of the reviewed render, seconds"),
                    float_option("--trim-end", 0.0, "end trim of the reviewed render, seconds"),
                    float_option("--fade-in", 0.0, "fade-in of the render, seconds"),
                    float_option("--fade-out", 0.0, "fade-out of the render, seconds"),
                },
                refuse),
        command("resonances", "find persistent narrow resonances (static counterpart to Smoothness)",
                {
                    positional("input"),
                    int_option("--processing-revision", 1, "DSP processing revision", REVISIONS),
                    float_option("--low-hz", 40.0, "lower edge of the scan band, Hz"),
                    float_option("--high-hz", 16000.0, "upper edge of the scan band, Hz"),
                    int_option("--max-count", 4, "most resonances reported"),
                    float_option("--min-persistence", 0.35, "0-1; 0.35 = a long section, 0.55 = most of the track"),
                    float_option("--trim-start", 0.0, "seconds cut from the start"),
                    float_option("--trim-end", 0.0, "seconds cut from the end"),
                    text_option("--eq-json", "", "Tone EQ bands (JSON); the scan runs after their pre-compressor bands"),
                }),
        command("master", "", master_arguments()),
        command("smart-verify", "check resolved Smart settings without writing audio",
                with(master_arguments(),
                     {
                         text_option("--smart-allowed", "",
                                     "comma-separated settings sections whose candidates may be tested"),
                         text_option("--smart-adaptive", "", "JSON of the adaptive balance plan; empty = none"),
                     })),
        command("serve", "persistent render worker (stdin/stdout JSON)", {}),
        command("encode", "encode a finished render",
                {
                    positional("input"),
                    positional("output"),
                    required_text_option("--format", "output format", {"flac"}),
                }),
        command("repair", "apply restoration tools to a region", build_repair_arguments()),
        command("repair-scan", "detect restoration candidates for user review", {positional("input")}, refuse),
        command("repair-learn-noise", "capture a static noise profile from a region",
                {
                    positional("input"),
                    positional("output"),
                    start("region start, seconds"),
                    end("region end, seconds; 0 = whole file (quietest frames used)"),
                }),
        command("repair-suggest-clip", "suggest a De-clip threshold (dBFS) for a region",
                {
                    positional("input"),
                    start("region start, seconds"),
                    end("region end, seconds; 0 = to the end"),
                }),
        command("repair-measure-dynamics", "report how over-compressed a source is", {positional("input")}),
        command("repair-analyze-alignment", "detect polarity and L/R timing defects", {positional("input")}),
        command("stem-sum", "load, check and sum a stem set to one file",
                {
                    positional("output"),
                    required_text_option("--stems", "JSON array of stem specifications"),
                }),
        command("repair-source-check", "report source bandwidth, clipping and true peak", {positional("input")}),
        command("artifact-scan", "map repairable flutter, resonance, stereo, granular and clipping artifacts",
                {positional("input")}, refuse),
        command("repair-spectrogram", "log-frequency spectrogram (base64 uint8) of a region",
                {
                    positional("input"),
                    start("region start, seconds"),
                    end("region end, seconds; 0 = whole file"),
                    int_option("--n-freq", 140, "rows (log-frequency bins) of the grid"),
                    int_option("--n-time", 320, "columns (time frames) of the grid"),
                }),
    };
}

}  // namespace

std::string ArgumentSpec::negative_name() const {
    if (kind != ArgumentKind::OnOff) return {};
    return "--no-" + name.substr(2);
}

const ArgumentSpec* CommandSpec::find_argument(std::string_view name_or_dest) const {
    for (const ArgumentSpec& spec : arguments) {
        if (spec.name == name_or_dest || spec.dest == name_or_dest) return &spec;
    }
    return nullptr;
}

std::size_t CommandSpec::option_count() const {
    std::size_t count = 0;
    for (const ArgumentSpec& spec : arguments) count += spec.is_option() ? 1 : 0;
    return count;
}

std::string destination_name(std::string_view long_name) {
    if (long_name == "--stems") return "stems_json";
    std::string dest(long_name.substr(long_name.find_first_not_of('-')));
    for (char& c : dest) {
        if (c == '-') c = '_';
    }
    return dest;
}

const std::vector<ArgumentSpec>& master_arguments() {
    static const std::vector<ArgumentSpec> arguments = build_master_arguments();
    return arguments;
}

const std::vector<CommandSpec>& command_table() {
    static const std::vector<CommandSpec> table = build_command_table();
    return table;
}

const CommandSpec* find_command(std::string_view name) {
    for (const CommandSpec& spec : command_table()) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

}  // namespace velmar::cli
