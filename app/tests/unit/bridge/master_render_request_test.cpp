// The render request frozen from the live settings: every section gate as a table of switch
// combinations, what is copied whatever the switches, the derived values, the stem choice,
// and the neutral album request.
#include "bridge/master_render_request.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::bridge {
namespace master_render_request_test {

using model::LiveSettings;

// Every gated strength non-zero and distinct, every mode away from its default.
LiveSettings busySettings() {
    LiveSettings s;
    s.target = *model::MasterTarget::withID("club");
    s.selectedPresetID = "warm";
    s.compression = 0.41;
    s.compressionMode = "punchy";
    s.compression2 = 0.22;
    s.compressionMode2 = "punchy";
    s.bassControlAmount = 0.33;
    s.bassControlFreq = 95.0;
    s.bassControlResponse = model::LowEndResponse::tight;
    s.impactLowAttack = 0.1;
    s.impactLowSustain = -0.2;
    s.impactMidAttack = 0.3;
    s.impactMidSustain = -0.4;
    s.impactHighAttack = 0.5;
    s.impactHighSustain = -0.6;
    s.soothe = 0.27;
    s.sootheMode = "deep";
    s.air = 0.19;
    s.airSelectivity = 0.7;
    model::ResonanceNotch notch;
    notch.id = "n1";
    notch.freqHz = 2500.0;
    notch.depthDB = 3.0;
    s.resonanceNotches = {notch};
    s.deMud = 0.11;
    s.deEss = 0.12;
    s.subRumble = 0.13;
    s.clickPop = 0.14;
    s.harshness = 0.15;
    s.dcRemove = true;
    s.analogDepthEnabled = true;
    s.analogDepth = 0.6;
    s.drive = 0.31;
    s.dynEqLowAmt = 0.21;
    s.widthPct = 120.0;
    return s;
}

// Which gated processors reach the request with their strength.
struct Active {
    bool compression, leveler, impact, soothe, air, notches, cleanup, analog;
};

void expectActive(const MasterRenderRequest& r, const Active& on, const std::string& name) {
    SCOPED_TRACE(name);
    const LiveSettings s = busySettings();
    const auto pick = [](bool active, double value) { return active ? value : 0.0; };
    EXPECT_EQ(r.compression, pick(on.compression, s.compression));
    EXPECT_EQ(r.compression2, pick(on.compression, s.compression2));
    EXPECT_EQ(r.bassControlAmount, pick(on.leveler, s.bassControlAmount));
    EXPECT_EQ(r.impactLowAttack, pick(on.impact, s.impactLowAttack));
    EXPECT_EQ(r.impactLowSustain, pick(on.impact, s.impactLowSustain));
    EXPECT_EQ(r.impactMidAttack, pick(on.impact, s.impactMidAttack));
    EXPECT_EQ(r.impactMidSustain, pick(on.impact, s.impactMidSustain));
    EXPECT_EQ(r.impactHighAttack, pick(on.impact, s.impactHighAttack));
    EXPECT_EQ(r.impactHighSustain, pick(on.impact, s.impactHighSustain));
    EXPECT_EQ(r.soothe, pick(on.soothe, s.soothe));
    EXPECT_EQ(r.air, pick(on.air, s.air));
    EXPECT_EQ(r.resonanceNotches.size(), on.notches ? 1u : 0u);
    EXPECT_EQ(r.deMud, pick(on.cleanup, s.deMud));
    EXPECT_EQ(r.deEss, pick(on.cleanup, s.deEss));
    EXPECT_EQ(r.subRumble, pick(on.cleanup, s.subRumble));
    EXPECT_EQ(r.clickPop, pick(on.cleanup, s.clickPop));
    EXPECT_EQ(r.harshness, pick(on.cleanup, s.harshness));
    EXPECT_EQ(r.dcRemove, on.cleanup);
    EXPECT_EQ(r.analogDepth, pick(on.analog, s.analogDepth));
    // Never gated here: modes, frequencies, widths, colour, Dynamic EQ amounts.
    EXPECT_EQ(r.compressionMode, "punchy");
    EXPECT_EQ(r.compressionMode2, "punchy");
    EXPECT_EQ(r.bassControlFreq, 95.0);
    EXPECT_EQ(r.bassControlResponse, model::LowEndResponse::tight);
    EXPECT_EQ(r.sootheMode, "deep");
    EXPECT_EQ(r.airSelectivity, 0.7);
    EXPECT_EQ(r.drive, 0.31);
    EXPECT_EQ(r.dynEqLowAmt, 0.21);
    EXPECT_EQ(r.widthPct, 120.0);
}

TEST(MasterRenderRequest, SectionGates) {
    const struct {
        const char* name;
        void (*switchOff)(LiveSettings&);
        Active active;
    } cases[] = {
        {"all on", [](LiveSettings&) {}, {true, true, true, true, true, true, true, true}},
        {"dynamics off", [](LiveSettings& s) { s.dynamicsEnabled = false; },
         {false, false, false, true, true, true, true, true}},
        {"compression off", [](LiveSettings& s) { s.compressionEnabled = false; },
         {false, true, true, true, true, true, true, true}},
        {"low-end leveler off", [](LiveSettings& s) { s.lowEndLevelerEnabled = false; },
         {true, false, true, true, true, true, true, true}},
        {"impact off", [](LiveSettings& s) { s.impactEnabled = false; },
         {true, true, false, true, true, true, true, true}},
        {"character off, analog depth on", [](LiveSettings& s) { s.characterEnabled = false; },
         {true, true, true, false, false, false, false, true}},
        {"cleanup off", [](LiveSettings& s) { s.cleanupEnabled = false; },
         {true, true, true, true, true, true, false, true}},
        {"smoothness off", [](LiveSettings& s) { s.smoothnessEnabled = false; },
         {true, true, true, false, true, true, true, true}},
        {"air off", [](LiveSettings& s) { s.airEnabled = false; },
         {true, true, true, true, false, true, true, true}},
        {"static cuts off", [](LiveSettings& s) { s.staticCutsEnabled = false; },
         {true, true, true, true, true, false, true, true}},
        {"analog depth off", [](LiveSettings& s) { s.analogDepthEnabled = false; },
         {true, true, true, true, true, true, true, false}},
        {"tone, stereo, colour and loudness off",
         [](LiveSettings& s) { s.toneEnabled = s.stereoEnabled = s.colorEnabled = s.loudnessEnabled = false; },
         {true, true, true, true, true, true, true, true}},
        {"compression off inside dynamics off",
         [](LiveSettings& s) { s.compressionEnabled = false; s.dynamicsEnabled = false; },
         {false, false, false, true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        LiveSettings s = busySettings();
        c.switchOff(s);
        const MasterRenderRequest r = makeMasterRenderRequest(s, "/in.wav", "/out.wav", 0, 0.0, std::nullopt);
        expectActive(r, c.active, c.name);
        EXPECT_EQ(r.toneEnabled, s.toneEnabled) << c.name;
        EXPECT_EQ(r.stereoEnabled, s.stereoEnabled) << c.name;
        EXPECT_EQ(r.characterEnabled, s.characterEnabled) << c.name;
        EXPECT_EQ(r.colorEnabled, s.colorEnabled) << c.name;
        EXPECT_EQ(r.dynamicsEnabled, s.dynamicsEnabled) << c.name;
        EXPECT_EQ(r.loudnessEnabled, s.loudnessEnabled) << c.name;
    }
}

TEST(MasterRenderRequest, CopiedValuesAndArguments) {
    LiveSettings s = busySettings();
    s.limiterReleaseStyle = model::LimiterReleaseStyle::smooth;
    s.clarity.amount = 5.0;   // sanitized to 1
    s.clarity.lowHz = 100.0;  // sanitized to 300
    s.analysisRawJSON = R"({"lufs": -20})";
    const MasterRenderRequest r = makeMasterRenderRequest(s, "/a/in.flac", "/a/out.wav", 48000, -9.5, "/a/stems");
    EXPECT_EQ(r.input, "/a/in.flac");
    EXPECT_EQ(r.output, "/a/out.wav");
    EXPECT_EQ(r.target, "club");
    EXPECT_EQ(r.preset, "warm");
    EXPECT_EQ(r.intensity, 1.0);
    EXPECT_EQ(r.limiterReleaseStyle, "smooth");
    EXPECT_EQ(r.clarity.amount, 1.0);
    EXPECT_EQ(r.clarity.lowHz, 300.0);
    EXPECT_EQ(r.analysisJSON, R"({"lufs": -20})");
    EXPECT_EQ(r.outputSampleRate, 48000);
    EXPECT_EQ(r.targetLUFSOverride, -9.5);
    EXPECT_EQ(r.processedStemsDirectory, "/a/stems");
}

TEST(MasterRenderRequest, SootheMidOnlyOnlyForTheExactWordMid) {
    for (const auto& [word, midOnly] : std::vector<std::pair<std::string, bool>>{
             {"mid", true}, {"side", false}, {"linked", false}, {"Mid", false}, {"", false}}) {
        LiveSettings s;
        s.sootheStereo = word;
        const MasterRenderRequest r = makeMasterRenderRequest(s, "/in.wav", "/out.wav", 0, 0.0, std::nullopt);
        EXPECT_EQ(r.sootheMidOnly, midOnly) << word;
        EXPECT_EQ(r.sootheStereo, word);
    }
}

TEST(MasterRenderRequest, NoAnalysisGivesEmptyTextAndNoBandsGiveAnEmptyList) {
    LiveSettings s;
    s.eqBands.clear();
    const MasterRenderRequest r = makeMasterRenderRequest(s, "/in.wav", "/out.wav", 0, 0.0, std::nullopt);
    EXPECT_EQ(r.analysisJSON, "");
    EXPECT_EQ(r.eqJSON, "[]");
    const MasterRenderRequest withBands =
        makeMasterRenderRequest(LiveSettings{}, "/in.wav", "/out.wav", 0, 0.0, std::nullopt);
    EXPECT_EQ(withBands.eqJSON.substr(0, 45), R"([{"id":"hp","type":"highpass","freq":30.0,"ga)");
}

TEST(MasterRenderRequest, StemSessionWinsOverAPreparedStereoStemEQ) {
    const model::RenderStems session{3, std::string(R"([{"path":"\/a.wav"}])")};
    const model::RenderStems separated{4, std::string(R"([{"name":"Vocals"}])")};
    LiveSettings s;
    s.stems = session;
    s.stereoStemEQ = separated;
    MasterRenderRequest r = makeMasterRenderRequest(s, "/in.wav", "/out.wav", 0, 0.0, std::nullopt);
    EXPECT_EQ(r.stems, session);
    EXPECT_FALSE(r.stereoStemEQ);

    s.stems = {};
    r = makeMasterRenderRequest(s, "/in.wav", "/out.wav", 0, 0.0, std::nullopt);
    EXPECT_EQ(r.stems, separated);
    EXPECT_TRUE(r.stereoStemEQ);

    s.stereoStemEQ.reset();
    r = makeMasterRenderRequest(s, "/in.wav", "/out.wav", 0, 0.0, std::nullopt);
    EXPECT_TRUE(r.stems.empty());
    EXPECT_FALSE(r.stereoStemEQ);
}

TEST(MasterRenderRequest, LaterEditsNeverReachAFrozenRequest) {
    LiveSettings s = busySettings();
    const MasterRenderRequest r = makeMasterRenderRequest(s, "/in.wav", "/out.wav", 0, 0.0, std::nullopt);
    s.compression = 0.9;
    s.resonanceNotches.clear();
    EXPECT_EQ(r.compression, 0.41);
    EXPECT_EQ(r.resonanceNotches.size(), 1u);
}

TEST(MasterRenderRequest, AlbumNeutral) {
    const MasterRenderRequest r = MasterRenderRequest::albumNeutral("/in.wav", "/out.wav", "cd", "warm");
    EXPECT_EQ(r.target, "cd");
    EXPECT_EQ(r.preset, "warm");
    EXPECT_EQ(r.intensity, 1.0);
    EXPECT_EQ(r.compression, 0.0);
    EXPECT_EQ(r.compressionMode, "glue");
    EXPECT_EQ(r.compressionMode2, "glue");
    EXPECT_EQ(r.bassControlFreq, 120.0);
    EXPECT_EQ(r.bassControlMaxReductionDB, 3.0);
    EXPECT_EQ(r.bassControlResponse, model::LowEndResponse::natural);
    EXPECT_EQ(r.limiterReleaseStyle, "clean");
    EXPECT_EQ(r.limiterArchitecture, model::LimiterArchitecture::classic);
    EXPECT_EQ(r.widthLowMidPct, 100.0);
    EXPECT_EQ(r.driveCharacter, "tape");
    EXPECT_EQ(r.saturatorBands, model::saturatorDefaults());
    EXPECT_EQ(r.saturatorXover1, 200.0);
    EXPECT_EQ(r.saturatorXover2, 3000.0);
    EXPECT_EQ(r.saturatorOversample, 2);
    EXPECT_TRUE(r.saturatorAutoGain);
    EXPECT_EQ(r.analogWeight, 0.55);
    EXPECT_EQ(r.analogDimension, 0.35);
    EXPECT_EQ(r.analogMotion, 0.45);
    EXPECT_EQ(r.analogDepthEra, model::AnalogDepthEra::console);
    EXPECT_EQ(r.sootheMaxReductionDB, 9.0);
    EXPECT_EQ(r.sootheLowHz, 2000.0);
    EXPECT_EQ(r.sootheHighHz, 16000.0);
    EXPECT_EQ(r.sootheStereo, "linked");
    EXPECT_FALSE(r.sootheMidOnly);
    EXPECT_EQ(r.processingRevision, 3);
    EXPECT_EQ(r.clarity, model::ClaritySettings{});
    EXPECT_FALSE(r.clarity.enabled);
    EXPECT_EQ(r.precision, model::PrecisionSettings{});
    EXPECT_EQ(r.airMaxReductionDB, 6.0);
    EXPECT_TRUE(r.resonanceNotches.empty());
    EXPECT_TRUE(r.dcRemove);
    EXPECT_TRUE(r.truePeakSafetyLock);
    EXPECT_EQ(r.dynEqFreq, (std::vector<double>{100, 300, 1500, 3000, 5000, 10000}));
    EXPECT_EQ(r.dynEqType, (std::vector<model::DynamicEQBandType>{
                               model::DynamicEQBandType::low_shelf, model::DynamicEQBandType::bell,
                               model::DynamicEQBandType::bell, model::DynamicEQBandType::bell,
                               model::DynamicEQBandType::bell, model::DynamicEQBandType::high_shelf}));
    EXPECT_EQ(r.dynEqRangeDB, (std::vector<double>(6, 4.0)));
    EXPECT_TRUE(r.toneEnabled && r.stereoEnabled && r.characterEnabled && r.colorEnabled && r.dynamicsEnabled &&
                r.loudnessEnabled);
    EXPECT_EQ(r.eqJSON, "");
    EXPECT_EQ(r.analysisJSON, "");
    EXPECT_EQ(r.outputSampleRate, 0);
    EXPECT_EQ(r.targetLUFSOverride, 0.0);
    EXPECT_TRUE(r.stems.empty());
    EXPECT_FALSE(r.stereoStemEQ);
    EXPECT_EQ(r.stemChainOrder, model::StemChainOrder::suppressorBeforeCompressor);
    EXPECT_FALSE(r.processedStemsDirectory.has_value());
}

TEST(StemChainOrder, WordsAreExact) {
    EXPECT_EQ(model::fromWord<model::StemChainOrder>("suppressorAfterCompressor"),
              model::StemChainOrder::suppressorAfterCompressor);
    EXPECT_FALSE(model::fromWord<model::StemChainOrder>("SuppressorAfterCompressor").has_value());
    EXPECT_EQ(model::allCases<model::StemChainOrder>().size(), 2u);
    EXPECT_EQ(model::allCases<model::StemChainOrder>()[0], model::StemChainOrder::suppressorAfterCompressor);
}

}  // namespace
}  // namespace velmar::bridge
