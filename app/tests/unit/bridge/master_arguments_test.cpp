// The `master` argument list and the worker request of one render: the options in the
// engine's table order, the number texts (under a comma-decimal locale too), the derived
// values, the tail options under their conditions, the verification form, and the engine's
// own parser reading every option the bridge sends with the worker's values.
#include "bridge/master_arguments.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/child_process.h"
#include "cli/command_line.h"
#include "unit/bridge/test_support.h"
#include "unit/comma_locale.h"

namespace velmar::bridge {
namespace master_arguments_test {

// The options of the engine's master table in the order the bridge must send them; the
// bare options appear under the form that a default request sends.
const std::vector<std::string> MAIN_OPTIONS = {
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
    "--trim-start", "--trim-end", "--precision-json", "--eq-json",
};
const std::vector<std::string> ALL_TAIL_OPTIONS = {
    "--stems", "--stereo-stem-eq", "--analysis-json", "--output-sample-rate", "--target-lufs",
    "--limiter-architecture", "--air", "--air-selectivity", "--air-max-reduction-db", "--stem-chain-order",
    "--processed-stems-dir",
};
const std::vector<std::string> ALWAYS_TAIL_OPTIONS = {
    "--limiter-architecture", "--air", "--air-selectivity", "--air-max-reduction-db", "--stem-chain-order",
};
const std::vector<std::string> BARE_OPTIONS = {"--dc-remove", "--no-dc-remove", "--true-peak-lock",
                                               "--no-true-peak-lock", "--stereo-stem-eq"};

bool isBare(const std::string& option) {
    return std::find(BARE_OPTIONS.begin(), BARE_OPTIONS.end(), option) != BARE_OPTIONS.end();
}

// The option names of an argument list after the three leading arguments.
std::vector<std::string> optionsOf(const std::vector<std::string>& args) {
    std::vector<std::string> options;
    for (std::size_t i = 3; i < args.size(); ++i) {
        options.push_back(args[i]);
        if (!isBare(args[i])) ++i;
    }
    return options;
}

std::string valueAfter(const std::vector<std::string>& args, const std::string& option) {
    for (std::size_t i = 3; i + 1 < args.size(); ++i) {
        if (args[i] == option) return args[i + 1];
        if (!isBare(args[i])) ++i;
    }
    ADD_FAILURE() << option << " is not in the arguments";
    return "<missing>";
}

bool hasOption(const std::vector<std::string>& args, const std::string& option) {
    const std::vector<std::string> options = optionsOf(args);
    return std::find(options.begin(), options.end(), option) != options.end();
}

model::ResonanceNotch notch(double freq, double q, double depth, model::ResonanceField field, bool enabled = true) {
    model::ResonanceNotch n;
    n.id = "n";
    n.freqHz = freq;
    n.q = q;
    n.depthDB = depth;
    n.field = field;
    n.enabled = enabled;
    return n;
}

MasterRenderRequest plainRequest() {
    return MasterRenderRequest::albumNeutral("/music/in.wav", "/music/out.wav", "streaming", "universal");
}

// A request that sends every tail option and moves most values off their defaults.
MasterRenderRequest busyRequest() {
    MasterRenderRequest r = plainRequest();
    r.compression = 0.3456;
    r.compressionMode = "punchy";
    r.bassControlAmount = 0.25;
    r.bassControlResponse = model::LowEndResponse::smooth;
    r.inputGainDB = -1.25;
    r.limiterPushDB = 1.5;
    r.limiterReleaseStyle = "punchy";
    r.widthLowPct = 85.55;
    r.bassMono = 120.0;
    r.drive = 0.2;
    r.driveCharacter = "tube";
    r.colorDrive2x = true;
    r.colorMix = 0.75;
    r.saturatorMultiband = true;
    r.saturatorBands[1].drive = 0.4;
    r.saturatorBands[2].bypass = true;
    r.saturatorOversample = 4;
    r.analogDepth = 0.5;
    r.analogDepthEra = model::AnalogDepthEra::tape;
    r.processingRevision = 2;
    r.clarity.enabled = true;
    r.clarity.amount = 0.45;
    r.soothe = 0.3;
    r.sootheMode = "deep";
    r.sootheStereo = "mid";
    r.sootheMidOnly = true;
    r.resonanceNotches = {notch(2500.0, 4.0, 3.0, model::ResonanceField::mid)};
    r.deMud = 0.1;
    r.dynEqPresenceAmt = 0.6;
    r.dynEqMode[2] = model::DynamicEQBandMode::balance;
    r.impactMidAttack = -0.5;
    r.dcRemove = false;
    r.truePeakSafetyLock = false;
    r.colorEnabled = false;
    r.fadeOut = 2.5;
    r.trimStart = 1.0;
    r.eqJSON = R"([{"id":"ls","type":"lowShelf","freq":100.0,"gain":1.0,"q":0.70710678118,"enabled":true,)"
               R"("scope":"stereo","placement":"pre","linear_phase":false}])";
    r.analysisJSON = R"({"lufs": -20.0})";
    r.outputSampleRate = 48000;
    r.targetLUFSOverride = -9.5;
    r.stems = {2, std::string(R"([{"gain_db":0.0,"name":"A","path":"/a.wav"},{"gain_db":0.0,"name":"B","path":"/b.wav"}])")};
    r.stereoStemEQ = true;
    r.limiterArchitecture = model::LimiterArchitecture::adaptive;
    r.air = 0.2;
    r.stemChainOrder = model::StemChainOrder::suppressorAfterCompressor;
    r.processedStemsDirectory = "/music/stems";
    return r;
}

TEST(MasterArguments, OptionsInTableOrderWithTheTailUnderItsConditions) {
    ASSERT_EQ(MAIN_OPTIONS.size(), 98u);
    std::vector<std::string> expected = MAIN_OPTIONS;
    expected.insert(expected.end(), ALWAYS_TAIL_OPTIONS.begin(), ALWAYS_TAIL_OPTIONS.end());
    const std::vector<std::string> plain = masterArguments(plainRequest(), "/cache/in.wav");
    EXPECT_EQ((std::vector<std::string>(plain.begin(), plain.begin() + 3)),
              (std::vector<std::string>{"master", "/cache/in.wav", "/music/out.wav"}));
    EXPECT_EQ(optionsOf(plain), expected);

    expected = MAIN_OPTIONS;
    expected[std::find(expected.begin(), expected.end(), "--dc-remove") - expected.begin()] = "--no-dc-remove";
    expected[std::find(expected.begin(), expected.end(), "--true-peak-lock") - expected.begin()] =
        "--no-true-peak-lock";
    expected.insert(expected.end(), ALL_TAIL_OPTIONS.begin(), ALL_TAIL_OPTIONS.end());
    EXPECT_EQ(optionsOf(masterArguments(busyRequest(), "/cache/in.wav")), expected);
}

void expectNumberTexts() {
    MasterRenderRequest r = plainRequest();
    const auto bassMono = [&r](double hz) {
        r.bassMono = hz;
        return valueAfter(masterArguments(r, "/in.wav"), "--bass-mono");
    };
    EXPECT_EQ(bassMono(19.9), "0.0");
    EXPECT_EQ(bassMono(20.0), "20.0");
    EXPECT_EQ(bassMono(120.04), "120.0");
    EXPECT_EQ(bassMono(800.0), "500.0");
    EXPECT_EQ(bassMono(std::numeric_limits<double>::quiet_NaN()), "0.0");
    EXPECT_EQ(masterWorkerRequest(r, "/in.wav", 1)["bass_mono"], 0.0);
    r.bassMono = 0.0;

    const auto revision = [&r](std::int64_t value) {
        r.processingRevision = value;
        return valueAfter(masterArguments(r, "/in.wav"), "--processing-revision");
    };
    EXPECT_EQ(revision(0), "1");
    EXPECT_EQ(revision(2), "2");
    EXPECT_EQ(revision(7), "3");

    const std::vector<std::string> busy = masterArguments(busyRequest(), "/in.wav");
    const struct {
        const char* option;
        const char* text;
    } texts[] = {
        {"--intensity", "1.000"},
        {"--compression", "0.346"},
        {"--bass-control-freq", "120.0"},
        {"--bass-control-max-reduction-db", "3.00"},
        {"--bass-control-response", "smooth"},
        {"--input-gain-db", "-1.25"},
        {"--limiter-push-db", "1.50"},
        {"--limiter-release", "punchy"},
        {"--width-pct", "100.0"},
        {"--width-low-pct", "85.5"},
        {"--color-drive-2x", "1"},
        {"--color-mix", "0.7500"},
        {"--saturator-multiband", "1"},
        {"--saturator-drive", "0.0000,0.4000,0.0000"},
        {"--saturator-mix", "1.0000,1.0000,1.0000"},
        {"--saturator-character", "tape,tape,tape"},
        {"--saturator-trim-db", "0.000,0.000,0.000"},
        {"--saturator-bypass", "0,0,1"},
        {"--saturator-drive-2x", "0,0,0"},
        {"--saturator-xover", "200.00,3000.00"},
        {"--saturator-linear-phase", "0"},
        {"--saturator-oversample", "4"},
        {"--saturator-auto-gain", "1"},
        {"--analog-depth", "0.5000"},
        {"--analog-weight", "0.5500"},
        {"--analog-era", "tape"},
        {"--clarity-amount", "0.45"},
        {"--clarity-tilt", "0.25"},
        {"--clarity-max-boost-db", "1.5"},
        {"--clarity-max-cut-db", "3.0"},
        {"--clarity-low-hz", "300.0"},
        {"--clarity-high-hz", "20000.0"},
        {"--soothe-max-reduction-db", "9.00"},
        {"--soothe-low-hz", "2000.0"},
        {"--soothe-selectivity", "0.500"},
        {"--soothe-mid-only", "1"},
        {"--soothe-stereo", "mid"},
        {"--resonance-notches", "2500.0:4.00:3.00:mid"},
        {"--dyneq-presence", "0.600"},
        {"--dyneq-sensitivity", "0.500,0.500,0.500,0.500,0.500,0.500"},
        {"--dyneq-range-db", "4.00,4.00,4.00,4.00,4.00,4.00"},
        {"--dyneq-response", "balanced,balanced,balanced,balanced,balanced,balanced"},
        {"--dyneq-q", "0.700,0.700,0.700,0.700,0.700,0.700"},
        {"--dyneq-type", "low_shelf,bell,bell,bell,bell,high_shelf"},
        {"--dyneq-mode", "dynamic,dynamic,balance,dynamic,dynamic,dynamic"},
        {"--dyneq-freq", "100.0,300.0,1500.0,3000.0,5000.0,10000.0"},
        {"--impact-mid-attack", "-0.500"},
        {"--color-enabled", "0"},
        {"--tone-enabled", "1"},
        {"--fade-out", "2.500"},
        {"--trim-start", "1.000"},
        {"--analysis-json", R"({"lufs": -20.0})"},
        {"--output-sample-rate", "48000"},
        {"--target-lufs", "-9.50"},
        {"--limiter-architecture", "adaptive"},
        {"--air", "0.200"},
        {"--air-max-reduction-db", "6.00"},
        {"--stem-chain-order", "suppressorAfterCompressor"},
        {"--processed-stems-dir", "/music/stems"},
    };
    for (const auto& t : texts) EXPECT_EQ(valueAfter(busy, t.option), t.text) << t.option;
    // Worker numbers are not rounded.
    const model::Json worker = masterWorkerRequest(busyRequest(), "/in.wav", 1);
    EXPECT_EQ(worker["compression"], 0.3456);
    EXPECT_EQ(worker["width_low_pct"], 85.55);
    EXPECT_EQ(worker["target_lufs"], -9.5);
    EXPECT_EQ(worker["saturator_xover"], "200.00,3000.00");
}

TEST(MasterArguments, NumberTexts) { expectNumberTexts(); }

TEST(MasterArguments, NumberTextsUnderACommaDecimalLocale) {
    velmar::test::CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale could be set";
    expectNumberTexts();
}

TEST(MasterArguments, NotchesEnabledDeeperThanAHundredthAtMostFour) {
    using model::ResonanceField;
    MasterRenderRequest r = plainRequest();
    r.resonanceNotches = {
        notch(100.0, 2.0, 3.0, ResonanceField::both, false),  // disabled: skipped before counting
        notch(200.0, 2.0, 0.01, ResonanceField::both),        // exactly 0.01 dB: skipped
        notch(300.0, 2.0, 3.0, ResonanceField::side),         notch(400.0, 2.5, 3.0, ResonanceField::both),
        notch(500.0, 2.0, 3.0, ResonanceField::mid),          notch(600.0, 2.0, 3.0, ResonanceField::both),
        notch(700.0, 2.0, 3.0, ResonanceField::both),         notch(800.0, 2.0, 3.0, ResonanceField::both),
    };
    EXPECT_EQ(valueAfter(masterArguments(r, "/in.wav"), "--resonance-notches"),
              "300.0:2.00:3.00:side,400.0:2.50:3.00:both,500.0:2.00:3.00:mid,600.0:2.00:3.00:both");
    r.resonanceNotches.resize(2);
    EXPECT_EQ(valueAfter(masterArguments(r, "/in.wav"), "--resonance-notches"), "");
    EXPECT_EQ(masterWorkerRequest(r, "/in.wav", 1)["resonance_notches"], "");
}

TEST(MasterArguments, BareOptionsAndConditionalTail) {
    MasterRenderRequest r = plainRequest();
    std::vector<std::string> args = masterArguments(r, "/in.wav");
    EXPECT_TRUE(hasOption(args, "--dc-remove"));
    EXPECT_TRUE(hasOption(args, "--true-peak-lock"));
    for (const char* absent : {"--stems", "--stereo-stem-eq", "--analysis-json", "--output-sample-rate",
                               "--target-lufs", "--processed-stems-dir", "--no-dc-remove"}) {
        EXPECT_FALSE(hasOption(args, absent)) << absent;
    }
    model::Json worker = masterWorkerRequest(r, "/in.wav", 7);
    EXPECT_EQ(worker["dc_remove"], true);
    EXPECT_EQ(worker["stereo_stem_eq"], false);
    for (const char* absent : {"stems_json", "analysis_json", "output_sample_rate", "target_lufs",
                               "processed_stems_dir"}) {
        EXPECT_FALSE(worker.contains(absent)) << absent;
    }

    // Stems whose description could not be made: the render goes on with the input alone.
    r.stems = {3, std::nullopt};
    EXPECT_FALSE(hasOption(masterArguments(r, "/in.wav"), "--stems"));
    EXPECT_FALSE(masterWorkerRequest(r, "/in.wav", 7).contains("stems_json"));
    r.targetLUFSOverride = 0.5;  // only values below 0 count
    EXPECT_FALSE(hasOption(masterArguments(r, "/in.wav"), "--target-lufs"));
}

TEST(MasterArguments, ClarityAmountForcedToZeroWithoutCharacter) {
    MasterRenderRequest r = plainRequest();
    r.clarity = {true, 0.8, 2.0, 1.0, 9.0, 350.0, 400.0};
    r.characterEnabled = false;
    std::vector<std::string> args = masterArguments(r, "/in.wav");
    EXPECT_EQ(valueAfter(args, "--clarity-amount"), "0.0");
    EXPECT_EQ(valueAfter(args, "--clarity-tilt"), "1.0");             // sanitized to at most 1
    EXPECT_EQ(valueAfter(args, "--clarity-max-cut-db"), "6.0");       // at most 6
    EXPECT_EQ(valueAfter(args, "--clarity-low-hz"), "350.0");
    EXPECT_EQ(valueAfter(args, "--clarity-high-hz"), "437.5");        // at least 1.25 x low
    const model::Json worker = masterWorkerRequest(r, "/in.wav", 1);
    EXPECT_TRUE(worker["clarity_amount"].is_number_integer());
    EXPECT_EQ(worker["clarity_amount"], 0);

    r.characterEnabled = true;
    EXPECT_EQ(valueAfter(masterArguments(r, "/in.wav"), "--clarity-amount"), "0.8");
    r.clarity.enabled = false;
    EXPECT_EQ(valueAfter(masterArguments(r, "/in.wav"), "--clarity-amount"), "0.0");
}

TEST(MasterArguments, GroupSwitchesMaskPrecisionParts) {
    MasterRenderRequest r = plainRequest();
    r.precision.temporal.enabled = true;
    r.precision.stereo.recoverEnabled = true;
    r.precision.stereo.stereoizeEnabled = true;
    r.precision.match.enabled = true;
    const auto parsed = [&r] { return model::parseJson(valueAfter(masterArguments(r, "/in.wav"), "--precision-json")); };
    model::Json p = parsed();
    EXPECT_TRUE(p["temporal"]["enabled"] && p["stereo"]["recoverEnabled"] && p["stereo"]["stereoizeEnabled"] &&
                p["match"]["enabled"]);
    r.toneEnabled = false;
    p = parsed();
    EXPECT_FALSE(p["match"]["enabled"]);
    EXPECT_TRUE(p["temporal"]["enabled"] && p["stereo"]["recoverEnabled"]);
    r.toneEnabled = true;
    r.dynamicsEnabled = false;
    r.stereoEnabled = false;
    p = parsed();
    EXPECT_FALSE(p["temporal"]["enabled"] || p["stereo"]["recoverEnabled"] || p["stereo"]["stereoizeEnabled"]);
    EXPECT_TRUE(p["match"]["enabled"]);
}

TEST(MasterArguments, VerificationForm) {
    SmartVerificationOptions none;
    none.adaptiveJSON = R"({"bands":[]})";
    std::vector<std::string> args = masterArguments(plainRequest(), "/in.wav", none);
    EXPECT_EQ(args.front(), "smart-verify");
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(args.end() - 4, args.end())),
              (std::vector<std::string>{"--smart-allowed", "", "--smart-adaptive", R"({"bands":[]})"}));
    SmartVerificationOptions two;
    two.allowed = {"tone", "dynamics"};
    args = masterArguments(plainRequest(), "/in.wav", two);
    EXPECT_EQ(args[args.size() - 3], "tone,dynamics");
    EXPECT_EQ(args.back(), "");
}

TEST(MasterWorkerRequest, CarriesPathsIdAndNoVerification) {
    const model::Json worker = masterWorkerRequest(busyRequest(), "/cache/decoded.wav", 1712345678901);
    EXPECT_EQ(worker["input"], "/cache/decoded.wav");
    EXPECT_EQ(worker["output"], "/music/out.wav");
    EXPECT_EQ(worker["id"], 1712345678901);
    EXPECT_EQ(worker["color_drive_2x"], 1);
    EXPECT_TRUE(worker["color_drive_2x"].is_number_integer());
    EXPECT_EQ(worker["saturator_oversample"], 4);
    EXPECT_EQ(worker["true_peak_lock"], false);
    EXPECT_EQ(worker["stereo_stem_eq"], true);
    EXPECT_EQ(worker["stems_json"], busyRequest().stems.engineJSON.value());
    EXPECT_FALSE(worker.contains("smart_allowed"));
    // A number that is not finite cannot be sent to the worker.
    MasterRenderRequest bad = plainRequest();
    bad.inputGainDB = std::numeric_limits<double>::infinity();
    EXPECT_THROW(model::writeJson(masterWorkerRequest(bad, "/in.wav", 1)), model::EncodeError);
}

// The engine's own parser reads the bridge's arguments as a master record, every option the
// bridge sends is a worker member under the same name, and every worker member holds the
// value the parser read from the command line (up to the command line's rounding).
TEST(MasterArguments, EngineParserReadsEveryOptionWithTheWorkerValues) {
    for (const MasterRenderRequest& request : {plainRequest(), busyRequest()}) {
        const std::vector<std::string> args = masterArguments(request, "/in.wav");
        const cli::ParseOutcome parsed = cli::parse_command_line(args, "velmar-engine");
        ASSERT_EQ(parsed.status, cli::ParseOutcome::Status::Record) << parsed.text;
        const auto& record = parsed.record;
        const model::Json worker = masterWorkerRequest(request, "/in.wav", 1);
        for (const std::string& option : optionsOf(args)) {
            std::string member = cli::destination_name(option);
            if (member.rfind("no_", 0) == 0) member = member.substr(3);
            EXPECT_TRUE(worker.contains(member)) << option;
        }
        for (const auto& [key, value] : worker.items()) {
            if (key == "id") continue;
            ASSERT_TRUE(record.contains(key)) << key << " is no option of the engine";
            const auto& read = record[key];
            if (value.is_number_float()) {
                ASSERT_TRUE(read.is_number()) << key;
                EXPECT_NEAR(read.get<double>(), value.get<double>(), 0.05) << key;
            } else if (value.is_number_integer()) {
                EXPECT_EQ(read.get<std::int64_t>(), value.get<std::int64_t>()) << key;
            } else if (value.is_boolean()) {
                EXPECT_EQ(read.get<bool>(), value.get<bool>()) << key;
            } else {
                EXPECT_EQ(read.get<std::string>(), value.get<std::string>()) << key;
            }
        }
    }
}

// The engine program itself: the bridge's arguments are never an argument error (status 2),
// whether `master` then fails on the missing input or is not built yet.
TEST(MasterArguments, EngineProgramAcceptsTheArguments) {
    const auto statusOf = [](std::vector<std::string> args) {
        ChildProcessSpec spec;
        spec.program = test::enginePath();
        spec.arguments = std::move(args);
        spec.environment = currentEnvironment();
        spec.standardOutput = ChildStream::nullDevice();
        spec.standardError = ChildStream::pipe();
        const auto child = ChildProcess::start(spec);
        const std::string errors = child->readStandardErrorToEnd();
        return std::make_pair(child->wait().code, errors);
    };
    test::ScratchFolder scratch;
    MasterRenderRequest request = busyRequest();
    request.output = scratch.file("out.wav");
    request.processedStemsDirectory = scratch.path();
    std::vector<std::string> args = masterArguments(request, scratch.file("missing.wav"));
    const auto [status, errors] = statusOf(args);
    EXPECT_NE(status, 2) << errors;
    EXPECT_EQ(errors.find("master: error:"), std::string::npos) << errors;
    args.push_back("--no-such-option");
    EXPECT_EQ(statusOf(args).first, 2);
}

}  // namespace
}  // namespace velmar::bridge
