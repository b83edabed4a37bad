// The render fingerprint as a pure function of the live settings: the quantiser's steps and its
// halves, what makes the whole fingerprint absent, the keys left out, the EQ band rules, the
// colour signature text, the settings a render request carries beyond the stored record, and a
// change detector: the bytes of settings moved off every default against a committed file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "document/song/render_fingerprint.h"
#include "model/processing/master_target.h"
#include "model/records/json_io.h"

namespace velmar::document {
namespace render_fingerprint_test {

using model::Json;
using Mutate = std::function<void(RenderFingerprintInputs&)>;

model::EQBandParam band(const char* id, model::EQBandType type, double freq) {
    model::EQBandParam b;
    b.id = id;
    b.type = type;
    b.freq = freq;
    return b;
}

model::ResonanceNotch notch(const char* id, double prominenceDB = 0.0) {
    model::ResonanceNotch n;
    n.id = id;
    n.prominenceDB = prominenceDB;
    return n;
}

RenderFingerprintInputs neutral() {
    RenderFingerprintInputs in;
    in.inputPath = "/music/song.wav";
    return in;
}

Json fingerprintOf(const Mutate& mutate) {
    RenderFingerprintInputs in = neutral();
    mutate(in);
    const auto data = renderFingerprintData(in);
    if (!data) return Json();
    return model::parseJson(*data);
}

TEST(RenderFingerprint, QuantisedValuesRoundHalvesAwayFromZero) {
    struct Case {
        const char* name;
        Mutate mutate;
        const char* key;
        int64_t expected;
    };
    const std::vector<Case> cases = {
        {"compression 0.125", [](auto& in) { in.settings.compression = 0.125; }, "compression", 13},
        {"compression -0.125", [](auto& in) { in.settings.compression = -0.125; }, "compression", -13},
        {"compression 0.354", [](auto& in) { in.settings.compression = 0.354; }, "compression", 35},
        {"compression 0.356", [](auto& in) { in.settings.compression = 0.356; }, "compression", 36},
        {"fade-in 0.024 s", [](auto& in) { in.settings.fadeIn = 0.024; }, "fadeIn", 0},
        {"fade-in 0.025 s", [](auto& in) { in.settings.fadeIn = 0.025; }, "fadeIn", 1},
        {"input gain -0.05 dB", [](auto& in) { in.settings.inputGainDB = -0.05; }, "inputGainDB", -1},
        {"soothe low 2000.5 Hz", [](auto& in) { in.settings.sootheLowHz = 2000.5; }, "sootheLowHz", 2001},
        {"strength 0.5", [](auto& in) { in.intensity = 0.5; }, "intensity", 50},
        {"width 150 %", [](auto& in) { in.settings.widthPct = 150.0; }, "widthPct", 150},
    };
    for (const Case& c : cases) {
        const Json fp = fingerprintOf(c.mutate);
        ASSERT_TRUE(fp.is_object()) << c.name;
        EXPECT_EQ(fp[c.key].get<int64_t>(), c.expected) << c.name;
    }
    // A gain of 0.25 dB in a band is 2.5 tenths, so 3.
    const Json band = fingerprintOf([](auto& in) { in.settings.eqBands[2].gain = 0.25; });
    EXPECT_EQ(band["eqBands"][2]["gain"], 3);
}

TEST(RenderFingerprint, ANonFiniteOrHugeValueAnywhereMakesItAbsent) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<const char*, Mutate>> cases = {
        {"one dynamic EQ Q", [nan](auto& in) { in.settings.dynEqQ[3] = nan; }},
        {"a band frequency", [nan](auto& in) { in.settings.eqBands[1].freq = nan; }},
        {"infinite drive", [](auto& in) { in.settings.drive = std::numeric_limits<double>::infinity(); }},
        {"beyond 64 bits", [](auto& in) { in.settings.sootheHighHz = 1e19; }},
        {"a notch (written, not quantised)",
         [nan](auto& in) { in.settings.resonanceNotches = {notch("n", nan)}; }},
        {"strength", [nan](auto& in) { in.intensity = nan; }},
    };
    for (const auto& [name, mutate] : cases) {
        RenderFingerprintInputs in = neutral();
        mutate(in);
        EXPECT_FALSE(renderFingerprintData(in).has_value()) << name;
    }
    EXPECT_EQ(quantiseForFingerprint(-9223372036854775808.0, 1), std::optional<int64_t>(INT64_MIN));
    EXPECT_FALSE(quantiseForFingerprint(9223372036854775808.0, 1).has_value());
}

TEST(RenderFingerprint, OptionalKeysAreLeftOutRatherThanNull) {
    const Json plain = fingerprintOf([](auto&) {});
    EXPECT_FALSE(plain.contains("resonanceNotches"));
    EXPECT_FALSE(plain.contains("stemSignature"));
    EXPECT_EQ(plain["inputPath"], "/music/song.wav");
    const Json withNotch = fingerprintOf([](auto& in) { in.settings.resonanceNotches = {notch("n1")}; });
    ASSERT_TRUE(withNotch.contains("resonanceNotches"));
    EXPECT_EQ(withNotch["resonanceNotches"].size(), 1u);
    const Json noInput = fingerprintOf([](auto& in) { in.inputPath.reset(); });
    EXPECT_FALSE(noInput.contains("inputPath"));
    const Json stems = fingerprintOf([](auto& in) { in.settings.stems = model::RenderStems{2, std::string("[1,2]")}; });
    EXPECT_EQ(stems["stemSignature"], "[1,2]");
}

TEST(RenderFingerprint, KeysAreSortedAtEveryLevel) {
    const std::string text = *renderFingerprintData(neutral());
    const Json fp = model::parseJson(text);  // keeps the order of the text
    std::vector<std::string> keys;
    for (const auto& item : fp.items()) keys.push_back(item.key());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    std::vector<std::string> bandKeys;
    for (const auto& item : fp["eqBands"][0].items()) bandKeys.push_back(item.key());
    EXPECT_EQ(bandKeys, (std::vector<std::string>{"enabled", "freq", "gain", "id", "linearPhase", "phaseMode",
                                                  "placement", "q", "scope", "scopeRouting", "type"}));
    EXPECT_EQ(renderFingerprintData(neutral()), text);  // same state, same bytes
}

TEST(RenderFingerprint, EQBandRules) {
    model::EQBandParam highpass = band("hp", model::EQBandType::highpass, 30.0);
    highpass.placement = model::EQBandPlacement::post;
    highpass.q = 4.0;
    model::EQBandParam bell = band("m", model::EQBandType::bell, 1500.0);
    model::EQBandParam shelf = band("ls", model::EQBandType::lowShelf, 100.0);
    model::EQBandParam postBell = band("pr", model::EQBandType::bell, 3000.0);
    postBell.placement = model::EQBandPlacement::post;
    for (auto* band : {&highpass, &bell, &shelf, &postBell}) band->scope = model::EQScopeMode::side;
    const Json fp = fingerprintOf([&](auto& in) { in.settings.eqBands = {highpass, bell, shelf, postBell}; });
    const Json& bands = fp["eqBands"];
    EXPECT_EQ(bands[0]["q"], 71);   // 0.70710678118 whatever its own Q
    EXPECT_EQ(bands[1]["q"], 141);  // a bell's default
    EXPECT_EQ(bands[2]["q"], 71);   // a shelf's default
    EXPECT_EQ(bands[0]["placement"], "pre");  // a filter is never post
    EXPECT_EQ(bands[3]["placement"], "post");
    EXPECT_EQ(bands[1]["placement"], "pre");  // unset
    // Routing unset in a list scoped to side throughout.
    EXPECT_EQ(bands[1]["scopeRouting"], "side");
    EXPECT_EQ(bands[1]["scope"], "side");
    EXPECT_EQ(bands[1]["linearPhase"], false);
    EXPECT_EQ(bands[1]["phaseMode"], "minimum");

    // A band of its own routing writes it for both; mixed scopes infer perBand.
    model::EQBandParam mid = bell;
    mid.scopeRouting = model::EQScopeRoutingMode::mid;
    model::EQBandParam stereo = shelf;
    stereo.scope.reset();
    const Json mixed = fingerprintOf([&](auto& in) { in.settings.eqBands = {mid, stereo}; });
    EXPECT_EQ(mixed["eqBands"][0]["scope"], "mid");
    EXPECT_EQ(mixed["eqBands"][0]["scopeRouting"], "mid");
    EXPECT_EQ(mixed["eqBands"][1]["scope"], "stereo");
    EXPECT_EQ(mixed["eqBands"][1]["scopeRouting"], "perBand");
}

TEST(RenderFingerprint, SaturatorSignatureTexts) {
    model::LiveSettings s;
    s.saturatorOversample = 1;
    EXPECT_EQ(saturatorFingerprint(s), "single:1x:os2:depth:off/0.000/0.550/0.350/0.450/console/1x");
    s.saturatorMultiband = true;
    s.saturatorBands.clear();
    s.saturatorXover1 = 150.0;
    s.saturatorXover2 = 4000.0;
    s.analogDepthEnabled = true;
    s.analogDepth = 0.1235;
    EXPECT_EQ(saturatorFingerprint(s), "mb:150.0:4000.0:min:1:ag::depth:on/0.123/0.550/0.350/0.450/console/1x");
    model::SaturatorBandSettings b;
    b.drive = 0.5;
    b.mix = 1.0;
    b.character = "tube";
    b.trimDB = -1.5;
    b.bypass = true;
    b.drive2x = true;
    s.saturatorBands = {b};
    s.saturatorLinearPhase = true;
    s.saturatorAutoGain = false;
    EXPECT_EQ(saturatorFingerprint(s),
              "mb:150.0:4000.0:lin:1:-:0.500/1.000/tube/-1.50/b/2x:depth:on/0.123/0.550/0.350/0.450/console/1x");
}

// Every setting a render request carries changes the fingerprint, so an export never reuses a
// render made before such a change.
TEST(RenderFingerprint, SettingsOfTheRequestBeyondTheStoredRecordChangeIt) {
    const std::string base = *renderFingerprintData(neutral());
    const std::vector<std::pair<const char*, Mutate>> cases = {
        {"widthPct", [](auto& in) { in.settings.widthPct = 120.0; }},
        {"intensity", [](auto& in) { in.intensity = 0.7; }},
        {"compression2", [](auto& in) { in.settings.compression2 = 0.2; }},
        {"compressionMode2", [](auto& in) { in.settings.compressionMode2 = "punchy"; }},
        {"bassControlAmount", [](auto& in) { in.settings.bassControlAmount = 0.4; }},
        {"bassControlFreq", [](auto& in) { in.settings.bassControlFreq = 90.0; }},
        {"bassControlMaxReductionDB", [](auto& in) { in.settings.bassControlMaxReductionDB = 6.0; }},
        {"bassControlResponse", [](auto& in) { in.settings.bassControlResponse = model::LowEndResponse::tight; }},
        {"colour (signature)", [](auto& in) { in.settings.analogDepth = 0.5; }},
        {"preset", [](auto& in) { in.settings.selectedPresetID = "warm"; }},
    };
    for (const auto& [name, mutate] : cases) {
        RenderFingerprintInputs in = neutral();
        mutate(in);
        EXPECT_NE(renderFingerprintData(in), std::optional<std::string>(base)) << name;
    }
    // Below a step nothing changes.
    RenderFingerprintInputs nudged = neutral();
    nudged.settings.widthPct = 100.4;
    EXPECT_EQ(renderFingerprintData(nudged), std::optional<std::string>(base));
}

// Every setting the fingerprint reads, off its default (values between two steps where it
// quantises, so a changed step shows too).
RenderFingerprintInputs movedOffEveryDefault() {
    RenderFingerprintInputs in = neutral();
    model::LiveSettings& s = in.settings;
    s.stems = model::RenderStems{2, std::string("[\"a.wav\",\"b.wav\"]")};
    s.toneEnabled = false;
    s.stereoEnabled = false;
    s.characterEnabled = false;
    s.colorEnabled = false;
    s.dynamicsEnabled = false;
    s.loudnessEnabled = false;
    s.compressionEnabled = false;
    s.lowEndLevelerEnabled = false;
    s.impactEnabled = false;
    s.smoothnessEnabled = false;
    s.airEnabled = false;
    s.staticCutsEnabled = false;
    s.cleanupEnabled = false;
    s.analogDepthEnabled = true;
    s.target = *model::MasterTarget::withID("cd");
    s.selectedPresetID = "warm";
    s.compression = 0.4449;
    s.compressionMode = "punchy";
    s.compression2 = 0.2251;
    s.compressionMode2 = "punchy";
    s.bassControlAmount = 0.337;
    s.bassControlFreq = 91.6;
    s.bassControlMaxReductionDB = 4.26;
    s.bassControlResponse = model::LowEndResponse::tight;
    s.inputGainDB = -2.37;
    s.limiterPushDB = 1.46;
    s.limiterReleaseStyle = model::LimiterReleaseStyle::punchy;
    s.limiterArchitecture = model::LimiterArchitecture::adaptive;
    s.widthPct = 112.6;
    s.widthLowPct = 81.4;
    s.widthLowMidPct = 95.5;
    s.widthHighMidPct = 104.49;
    s.widthHighPct = 121.7;
    s.bassMono = 140.3;
    s.drive = 0.318;
    s.driveCharacter = "tube";
    s.colorDrive2x = true;
    s.colorMix = 0.733;
    s.saturatorMultiband = true;
    s.saturatorXover1 = 180.25;
    s.saturatorXover2 = 3200.75;
    s.saturatorLinearPhase = true;
    s.saturatorOversample = 4;
    s.saturatorAutoGain = false;
    s.saturatorBands[1].drive = 0.4567;
    s.saturatorBands[2].bypass = true;
    s.analogDepth = 0.6234;
    s.analogWeight = 0.4111;
    s.analogDimension = 0.2999;
    s.analogMotion = 0.5005;
    s.analogDepthEra = model::AnalogDepthEra::modern;
    s.analogDepthDrive2x = true;
    s.soothe = 0.271;
    s.sootheMode = "deep";
    s.sootheResponse = "fast";
    s.sootheMaxReductionDB = 7.35;
    s.sootheLowHz = 2500.4;
    s.sootheHighHz = 14000.6;
    s.sootheSelectivity = 0.615;
    s.sootheStereo = "mid";
    s.processingRevision = 2;
    s.clarity.amount = 0.35;
    s.precision.stereo.recoverEnabled = true;
    s.air = 0.184;
    s.airSelectivity = 0.726;
    s.airMaxReductionDB = 4.44;
    s.stemChainOrder = model::StemChainOrder::suppressorAfterCompressor;
    s.resonanceNotches = {notch("n1", 3.5)};
    s.deMud = 0.125;
    s.deEss = 0.375;
    s.dynEqLowAmt = 0.111;
    s.dynEqLowMidAmt = 0.222;
    s.dynEqMidAmt = 0.333;
    s.dynEqPresenceAmt = 0.444;
    s.dynEqHighMidAmt = 0.555;
    s.dynEqHighAmt = 0.666;
    s.dynEqSensitivity[0] = 0.777;
    s.dynEqRangeDB[1] = 5.125;
    s.dynEqResponse[2] = model::DynamicEQResponse::fast;
    s.dynEqQ[3] = 2.345;
    s.dynEqType[0] = model::DynamicEQBandType::low_shelf;
    s.dynEqFreq[4] = 4321.6;
    s.dynEqMode[5] = model::DynamicEQBandMode::fixed;
    s.impactLowAttack = 0.101;
    s.impactLowSustain = -0.202;
    s.impactMidAttack = 0.303;
    s.impactMidSustain = -0.404;
    s.impactHighAttack = 0.505;
    s.impactHighSustain = -0.606;
    s.dcRemove = false;
    s.subRumble = 0.212;
    s.clickPop = 0.343;
    s.harshness = 0.454;
    s.truePeakSafetyLock = false;
    s.fadeIn = 1.234;
    s.fadeOut = 2.345;
    s.fadeInShape = 0.456;
    s.fadeOutShape = -0.567;
    s.trimStart = 0.678;
    s.trimEnd = 0.789;
    s.eqBands[2].gain = 1.25;
    s.eqBands[4].enabled = false;
    in.intensity = 0.815;
    return in;
}

// The fingerprint's bytes are compared with those of the last render, so the same settings must
// give the same bytes from one version of the program to the next.
// Generator: VELMAR_WRITE_STORED_DOCUMENTS=1 build/app/tests/velmar_app_document_tests
// --gtest_filter='RenderFingerprint.ChangeDetector*' writes the committed file.
TEST(RenderFingerprint, ChangeDetectorSettingsOffEveryDefault) {
    const std::string path = std::string(VELMAR_APP_TEST_DATA) + "/render_fingerprint/moved.json";
    const std::optional<std::string> data = renderFingerprintData(movedOffEveryDefault());
    ASSERT_TRUE(data.has_value());
    if (std::getenv("VELMAR_WRITE_STORED_DOCUMENTS") != nullptr) {
        std::ofstream(path, std::ios::binary) << *data << '\n';
        return;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(*data + "\n", text.str());
}

}  // namespace render_fingerprint_test
}  // namespace velmar::document
