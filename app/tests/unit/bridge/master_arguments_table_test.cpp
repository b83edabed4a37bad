// The engine arguments of a render for a table of settings, byte for byte: for each entry of
// the table (the neutral settings, every switch off, the album-neutral request and twelve
// settings whose every field holds a value of its own) the `master` argument list and the
// worker's request object equal the committed lines of app/tests/data/master_arguments.txt.
// The file was written by this program's generator before the mastering settings were declared
// once, so a change of option, order, number text or switch gating in the render request shows
// here.
//
// Generator: VELMAR_WRITE_MASTER_ARGUMENTS=1 build/app/tests/velmar_app_bridge_tests
// --gtest_filter='MasterArgumentsChangeDetector.*' writes the file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/master_arguments.h"
#include "bridge/master_render_request.h"
#include "model/processing/live_settings.h"
#include "model/processing/master_target.h"
#include "unit/model/record_filler.h"

namespace velmar::bridge {
namespace master_arguments_table_test {

const std::string PATH = std::string(VELMAR_APP_TEST_DATA) + "/master_arguments.txt";

// A small deterministic source of values (xorshift), so the table is the same on every machine.
class Values {
public:
    explicit Values(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // lo..hi in steps of 1/10000 (texts rounded to 1..4 decimals meet exact halves too).
    double number(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(next() % 10001) / 10000.0; }
    bool flag() { return next() % 2 == 0; }
    template <class T>
    T pick(std::initializer_list<T> choices) {
        return *(choices.begin() + next() % choices.size());
    }
    template <model::WordEnum E>
    E word() {
        const auto cases = model::allCases<E>();
        return cases[next() % cases.size()];
    }
    std::vector<double> numbers(std::size_t count, double lo, double hi) {
        std::vector<double> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(number(lo, hi));
        return out;
    }
    template <model::WordEnum E>
    std::vector<E> words(std::size_t count) {
        std::vector<E> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(word<E>());
        return out;
    }

private:
    std::uint32_t state_;
};

// Every field of the live settings from the seed.
model::LiveSettings variedSettings(std::uint32_t seed) {
    Values v(seed);
    model::LiveSettings s;
    s.toneEnabled = v.flag();
    s.stereoEnabled = v.flag();
    s.characterEnabled = v.flag();
    s.colorEnabled = v.flag();
    s.dynamicsEnabled = v.flag();
    s.loudnessEnabled = v.flag();
    s.compressionEnabled = v.flag();
    s.lowEndLevelerEnabled = v.flag();
    s.impactEnabled = v.flag();
    s.smoothnessEnabled = v.flag();
    s.airEnabled = v.flag();
    s.staticCutsEnabled = v.flag();
    s.cleanupEnabled = v.flag();
    s.analogDepthEnabled = v.flag();
    s.target = model::kTargets()[v.next() % model::kTargets().size()];
    s.selectedPresetID = v.pick<const char*>({"universal", "warm", "bright", "custom style"});
    s.compression = v.number(0.0, 1.0);
    s.compressionMode = v.pick<const char*>({"glue", "punchy", "other"});
    s.compression2 = v.number(0.0, 1.0);
    s.compressionMode2 = v.pick<const char*>({"glue", "punchy"});
    s.bassControlAmount = v.number(0.0, 1.0);
    s.bassControlFreq = v.number(40.0, 250.0);
    s.bassControlMaxReductionDB = v.number(0.5, 12.0);
    s.bassControlResponse = v.word<model::LowEndResponse>();
    s.inputGainDB = v.number(-24.0, 24.0);
    s.limiterPushDB = v.number(0.0, 6.0);
    s.limiterReleaseStyle = v.word<model::LimiterReleaseStyle>();
    s.limiterArchitecture = v.word<model::LimiterArchitecture>();
    s.widthPct = v.number(0.0, 200.0);
    s.widthLowPct = v.number(50.0, 150.0);
    s.widthLowMidPct = v.number(50.0, 150.0);
    s.widthHighMidPct = v.number(50.0, 150.0);
    s.widthHighPct = v.number(50.0, 150.0);
    s.bassMono = v.number(0.0, 600.0);
    s.drive = v.number(0.0, 1.0);
    s.driveCharacter = v.pick<const char*>({"tape", "tube", "transformer", "warm", "hot"});
    s.colorDrive2x = v.flag();
    s.colorMix = v.number(0.0, 1.0);
    s.saturatorMultiband = v.flag();
    s.saturatorBands = model::test::filled<std::vector<model::SaturatorBandSettings>>(static_cast<int>(seed));
    s.saturatorBands.resize(3);
    s.saturatorXover1 = v.number(60.0, 800.0);
    s.saturatorXover2 = v.number(800.0, 12000.0);
    s.saturatorLinearPhase = v.flag();
    s.saturatorOversample = v.pick({1, 2, 4});
    s.saturatorAutoGain = v.flag();
    s.analogDepth = v.number(0.0, 1.0);
    s.analogWeight = v.number(0.0, 1.0);
    s.analogDimension = v.number(0.0, 1.0);
    s.analogMotion = v.number(0.0, 1.0);
    s.analogDepthEra = v.word<model::AnalogDepthEra>();
    s.analogDepthDrive2x = v.flag();
    s.soothe = v.number(0.0, 1.0);
    s.sootheMode = v.pick<const char*>({"balanced", "gentle", "deep"});
    s.sootheResponse = v.pick<const char*>({"smooth", "balanced", "fast"});
    s.sootheMaxReductionDB = v.number(1.0, 12.0);
    s.sootheLowHz = v.number(80.0, 8000.0);
    s.sootheHighHz = v.number(200.0, 18000.0);
    s.sootheSelectivity = v.number(0.0, 1.0);
    s.sootheStereo = v.pick<const char*>({"linked", "mid", "side"});
    s.processingRevision = v.pick({0, 1, 2, 3, 4});
    s.clarity = model::test::filled<model::ClaritySettings>(static_cast<int>(seed));
    s.clarity.enabled = v.flag();
    s.precision = model::test::filled<model::PrecisionSettings>(static_cast<int>(seed));
    s.air = v.number(0.0, 1.0);
    s.airSelectivity = v.number(0.0, 1.0);
    s.airMaxReductionDB = v.number(0.5, 12.0);
    s.resonanceNotches = model::test::filled<std::vector<model::ResonanceNotch>>(static_cast<int>(seed));
    for (std::size_t i = 0; i < v.next() % 4; ++i) {
        model::ResonanceNotch notch;
        notch.id = "n" + std::to_string(i);
        notch.freqHz = v.number(40.0, 16000.0);
        notch.q = v.number(0.5, 20.0);
        notch.depthDB = v.pick({0.0, 0.01, 0.02, 3.0, 9.5});
        notch.enabled = v.flag();
        notch.field = v.word<model::ResonanceField>();
        s.resonanceNotches.push_back(notch);
    }
    s.deMud = v.number(0.0, 1.0);
    s.deEss = v.number(0.0, 1.0);
    s.dynEqLowAmt = v.number(0.0, 1.0);
    s.dynEqLowMidAmt = v.number(0.0, 1.0);
    s.dynEqMidAmt = v.number(0.0, 1.0);
    s.dynEqPresenceAmt = v.number(0.0, 1.0);
    s.dynEqHighMidAmt = v.number(0.0, 1.0);
    s.dynEqHighAmt = v.number(0.0, 1.0);
    const std::size_t bands = v.pick<std::size_t>({4, 6});
    s.dynEqSensitivity = v.numbers(bands, 0.0, 1.0);
    s.dynEqRangeDB = v.numbers(bands, 1.0, 12.0);
    s.dynEqResponse = v.words<model::DynamicEQResponse>(bands);
    s.dynEqQ = v.numbers(bands, 0.1, 100.0);
    s.dynEqType = v.words<model::DynamicEQBandType>(bands);
    s.dynEqFreq = v.numbers(bands, 20.0, 20000.0);
    s.dynEqMode = v.words<model::DynamicEQBandMode>(bands);
    s.impactLowAttack = v.number(-1.0, 1.0);
    s.impactLowSustain = v.number(-1.0, 1.0);
    s.impactMidAttack = v.number(-1.0, 1.0);
    s.impactMidSustain = v.number(-1.0, 1.0);
    s.impactHighAttack = v.number(-1.0, 1.0);
    s.impactHighSustain = v.number(-1.0, 1.0);
    s.dcRemove = v.flag();
    s.subRumble = v.number(0.0, 1.0);
    s.clickPop = v.number(0.0, 1.0);
    s.harshness = v.number(0.0, 1.0);
    s.truePeakSafetyLock = v.flag();
    s.fadeIn = v.number(0.0, 30.0);
    s.fadeOut = v.number(0.0, 30.0);
    s.fadeInShape = v.number(-1.0, 1.0);
    s.fadeOutShape = v.number(-1.0, 1.0);
    s.trimStart = v.number(0.0, 120.0);
    s.trimEnd = v.number(0.0, 120.0);
    s.eqBands = model::test::filled<std::vector<model::EQBandParam>>(static_cast<int>(seed));
    s.stemChainOrder = v.word<model::StemChainOrder>();
    if (v.flag()) s.analysisRawJSON = R"({"lufs": -20.5, "seed": )" + std::to_string(seed) + "}";
    if (v.next() % 3 == 0) {
        s.stems = {3, std::string(R"([{"gain_db":-1.5,"name":"A","path":"\/a.wav"}])")};
    }
    if (v.next() % 3 == 0) s.stereoStemEQ = model::RenderStems{4, std::string(R"([{"name":"Vocals"}])")};
    if (v.next() % 5 == 0) s.stereoStemEQ = model::RenderStems{4, std::nullopt};
    return s;
}

struct Entry {
    std::string name;
    MasterRenderRequest request;
    std::optional<SmartVerificationOptions> verification;
};

std::vector<Entry> table() {
    std::vector<Entry> entries;
    const auto render = [](const model::LiveSettings& s, std::int64_t rate, double lufs,
                           const std::optional<std::string>& stems) {
        return makeMasterRenderRequest(s, "/music/in put.wav", "/music/out.wav", rate, lufs, stems);
    };
    entries.push_back({"neutral", render(model::LiveSettings{}, 0, 0.0, std::nullopt), std::nullopt});
    model::LiveSettings off;
    off.toneEnabled = off.stereoEnabled = off.characterEnabled = off.colorEnabled = false;
    off.dynamicsEnabled = off.loudnessEnabled = off.compressionEnabled = off.lowEndLevelerEnabled = false;
    off.impactEnabled = off.smoothnessEnabled = off.airEnabled = off.staticCutsEnabled = false;
    off.cleanupEnabled = off.analogDepthEnabled = false;
    entries.push_back({"every switch off", render(off, 44100, -14.0, std::string("/tmp/stems")), std::nullopt});
    entries.push_back({"album neutral",
                       MasterRenderRequest::albumNeutral("/music/a.wav", "/music/b.wav", "cd", "warm"),
                       std::nullopt});
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        Values v(seed + 1000);
        const std::int64_t rate = v.pick<std::int64_t>({0, 44100, 48000, 96000});
        const double lufs = v.pick({0.0, -9.5, -14.0, 1.0});
        std::optional<std::string> stems;
        if (v.flag()) stems = "/tmp/velmar/stems " + std::to_string(seed);
        std::optional<SmartVerificationOptions> verification;
        if (seed % 4 == 0) verification = SmartVerificationOptions{{"tone", "dynamics"}, R"({"bands":[1,2]})", {}, {}};
        entries.push_back({"varied " + std::to_string(seed), render(variedSettings(seed), rate, lufs, stems),
                           verification});
    }
    return entries;
}

// Two lines an entry: the argument list and the worker request, each as compact JSON.
std::string tableText() {
    std::string text;
    for (const Entry& entry : table()) {
        model::Json args = model::Json::array();
        for (const std::string& arg : masterArguments(entry.request, "/cache/in.wav", entry.verification)) {
            args.push_back(arg);
        }
        text += "# " + entry.name + "\n";
        text += model::writeJson(args) + "\n";
        text += model::writeJson(masterWorkerRequest(entry.request, "/cache/in.wav", 7)) + "\n";
    }
    return text;
}

TEST(MasterArgumentsChangeDetector, ArgumentsAndWorkerRequestsForATableOfSettings) {
    const std::string text = tableText();
    if (std::getenv("VELMAR_WRITE_MASTER_ARGUMENTS") != nullptr) {
        std::ofstream(PATH, std::ios::binary) << text;
        return;
    }
    std::ifstream in(PATH, std::ios::binary);
    std::ostringstream expected;
    expected << in.rdbuf();
    ASSERT_FALSE(expected.str().empty()) << PATH;
    // Line by line, so a difference names its entry.
    std::istringstream got(text), want(expected.str());
    std::string gotLine, wantLine, entry;
    while (std::getline(want, wantLine)) {
        ASSERT_TRUE(std::getline(got, gotLine)) << "missing after " << entry;
        if (wantLine.rfind("# ", 0) == 0) entry = wantLine;
        EXPECT_EQ(gotLine, wantLine) << entry;
    }
    EXPECT_FALSE(std::getline(got, gotLine)) << "more lines than expected";
}

}  // namespace master_arguments_table_test
}  // namespace velmar::bridge
