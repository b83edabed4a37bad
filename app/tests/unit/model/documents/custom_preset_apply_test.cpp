// Applying stored custom preset settings: each row's absent value, clamp and fallback as a
// table of cases, the group-switch order, the Smoothness edges and the low-end leveler's
// reduction derived from its amount. Expected values come from the rows themselves.
#include "model/documents/custom_preset_apply.h"

#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace velmar::model {
namespace custom_preset_apply_test {

const std::string REQUIRED =
    R"("selectedPresetID":"warm","targetID":"club","intensity":0.5,"compression":0.3,)"
    R"("compressionMode":"glue","inputGainDB":0,"widthPct":120,"bassMono":0,"drive":0.1,"soothe":0.2,)"
    R"("fadeIn":0,"fadeOut":0,"fadeInShape":0,"fadeOutShape":0,"trimStart":0,"trimEnd":0,"eqBands":[])";

const StereoBandWidths RECOMMENDED{90.0, 95.0, 110.0, 115.0};

// Live values that differ from every absent value of the table, so "kept" is visible.
PresetApplyTarget currentValues() {
    PresetApplyTarget t;
    MasteringState& s = t.state;
    s.target = *MasterTarget::withID("apple");
    s.smartIntent = SmartIntent::competitive;
    s.driveCharacter = "warm";
    s.sootheMode = "deep";
    s.sootheResponse = "smooth";
    s.sootheMaxReductionDB = 20.0;  // outside 1..12: a kept value passes through the range too
    s.sootheLowHz = 1000.0;
    s.sootheHighHz = 9000.0;
    s.sootheSelectivity = 0.8;
    s.deMud = 0.4;
    s.deEss = 0.3;
    s.dcRemove = false;
    s.subRumble = 0.2;
    s.clickPop = 0.1;
    s.harshness = 0.6;
    s.truePeakSafetyLock = false;
    s.limiterPushDB = 2.0;
    s.limiterReleaseStyle = LimiterReleaseStyle::smooth;
    s.ditherMode = DitherMode::shaped;
    s.exportSampleRate = ExportSampleRate::hz48000;
    s.adaptiveBalancePreviousDynamicEQ = DynamicEQProfile{};
    t.visualQuality = VisualQualityMode::eco;
    return t;
}

PresetApplyTarget apply(const std::string& extra) {
    const auto stored = decode<CustomPresetSettings>("{" + REQUIRED + (extra.empty() ? "" : "," + extra) + "}");
    return applyCustomPresetSettings(stored, currentValues(), RECOMMENDED);
}

struct Case {
    const char* stored;                              // members added to the required ones
    std::function<double(const PresetApplyTarget&)> value;
    double expected;
};

double flag(bool b) { return b ? 1.0 : 0.0; }

TEST(ApplyCustomPresetSettings, NumberTable) {
    using T = const PresetApplyTarget&;
    const Case cases[] = {
        // Required numbers: clamped.
        {R"("intensity":1.5)", [](T t) { return t.state.intensity; }, 1.0},
        {R"("compression":-1)", [](T t) { return t.state.compression; }, 0.0},
        {R"("inputGainDB":30)", [](T t) { return t.state.inputGainDB; }, 24.0},
        {R"("inputGainDB":-30)", [](T t) { return t.state.inputGainDB; }, -24.0},
        {R"("bassMono":800)", [](T t) { return t.state.bassMono; }, 500.0},
        {R"("drive":2)", [](T t) { return t.state.drive; }, 1.0},
        {R"("soothe":-0.5)", [](T t) { return t.state.soothe; }, 0.0},
        {R"("fadeIn":45)", [](T t) { return t.state.fadeIn; }, 30.0},
        {R"("fadeOut":-2)", [](T t) { return t.state.fadeOut; }, 0.0},
        {R"("fadeInShape":-0.5)", [](T t) { return t.state.fadeInShape; }, -0.5},  // negative curves kept
        {R"("fadeOutShape":-3)", [](T t) { return t.state.fadeOutShape; }, -1.0},
        {R"("fadeOutShape":2)", [](T t) { return t.state.fadeOutShape; }, 1.0},
        {R"("trimStart":100000)", [](T t) { return t.state.trimStart; }, 86400.0},
        {R"("trimEnd":-1)", [](T t) { return t.state.trimEnd; }, 0.0},
        // Widths: overall always 100; bands recommended when absent, clamped when stored.
        {"", [](T t) { return t.state.widthPct; }, 100.0},
        {"", [](T t) { return t.state.widthLowPct; }, 90.0},
        {"", [](T t) { return t.state.widthHighPct; }, 115.0},
        {R"("widthLowMidPct":30)", [](T t) { return t.state.widthLowMidPct; }, 50.0},
        {R"("widthHighMidPct":200)", [](T t) { return t.state.widthHighMidPct; }, 150.0},
        {R"("widthHighPct":104)", [](T t) { return t.state.widthHighPct; }, 104.0},
        // Optional numbers: absent values and clamps.
        {"", [](T t) { return t.state.compression2; }, 0.0},
        {R"("compression2":3)", [](T t) { return t.state.compression2; }, 1.0},
        {"", [](T t) { return t.state.bassControlFreq; }, 120.0},
        {R"("bassControlFreq":20)", [](T t) { return t.state.bassControlFreq; }, 40.0},
        {R"("bassControlFreq":400)", [](T t) { return t.state.bassControlFreq; }, 250.0},
        {R"("bassControlMaxReductionDB":0.1)", [](T t) { return t.state.bassControlMaxReductionDB; }, 0.5},
        {R"("bassControlMaxReductionDB":20)", [](T t) { return t.state.bassControlMaxReductionDB; }, 12.0},
        {"", [](T t) { return t.state.colorMix; }, 1.0},
        {"", [](T t) { return t.state.analogDepth; }, 0.0},
        {"", [](T t) { return t.state.analogWeight; }, 0.55},
        {"", [](T t) { return t.state.analogDimension; }, 0.35},
        {"", [](T t) { return t.state.analogMotion; }, 0.45},
        {R"("analogMotion":7)", [](T t) { return t.state.analogMotion; }, 1.0},
        {"", [](T t) { return t.state.air; }, 0.0},
        {"", [](T t) { return t.state.airSelectivity; }, 0.5},
        {"", [](T t) { return t.state.airMaxReductionDB; }, 6.0},
        {R"("airMaxReductionDB":0)", [](T t) { return t.state.airMaxReductionDB; }, 0.5},
        {R"("impactLowAttack":-4)", [](T t) { return t.state.impactLowAttack; }, -1.0},
        {"", [](T t) { return t.state.impactHighSustain; }, 0.0},
        {R"("impactMidSustain":0.25)", [](T t) { return t.state.impactMidSustain; }, 0.25},
        {"", [](T t) { return t.state.dynEqLowAmt; }, 0.0},
        {R"("dynEqHighAmt":4)", [](T t) { return t.state.dynEqHighAmt; }, 1.0},
        {R"("saturatorOversample":3)", [](T t) { return double(t.state.saturatorOversample); }, 2.0},
        {R"("saturatorOversample":4)", [](T t) { return double(t.state.saturatorOversample); }, 4.0},
        {"", [](T t) { return double(t.state.saturatorOversample); }, 2.0},
        {"", [](T t) { return double(*t.state.processingRevision); }, 1.0},
        {R"("processingRevision":7)", [](T t) { return double(*t.state.processingRevision); }, 3.0},
        {R"("processingRevision":0)", [](T t) { return double(*t.state.processingRevision); }, 1.0},
        {R"("processingRevision":2)", [](T t) { return double(*t.state.processingRevision); }, 2.0},
        // Kept values, passing through their ranges.
        {"", [](T t) { return t.state.deMud; }, 0.4},
        {"", [](T t) { return t.state.harshness; }, 0.6},
        {R"("deEss":5)", [](T t) { return t.state.deEss; }, 1.0},
        {R"("subRumble":-3)", [](T t) { return t.state.subRumble; }, 0.0},
        {R"("clickPop":2)", [](T t) { return t.state.clickPop; }, 1.0},
        {R"("sootheLowHz":10)", [](T t) { return t.state.sootheLowHz; }, 80.0},
        {"", [](T t) { return t.state.limiterPushDB; }, 2.0},
        {R"("limiterPushDB":9)", [](T t) { return t.state.limiterPushDB; }, 6.0},
        {"", [](T t) { return t.state.sootheMaxReductionDB; }, 12.0},
        {"", [](T t) { return t.state.sootheSelectivity; }, 0.8},
        {"", [](T t) { return flag(t.state.dcRemove); }, 0.0},
        {"", [](T t) { return flag(t.state.truePeakSafetyLock); }, 0.0},
        // Saturator crossovers as one pair.
        {"", [](T t) { return t.state.saturatorXover1; }, 200.0},
        {"", [](T t) { return t.state.saturatorXover2; }, 3000.0},
        {R"("saturatorXover1":20,"saturatorXover2":100)", [](T t) { return t.state.saturatorXover1; }, 60.0},
        {R"("saturatorXover1":20,"saturatorXover2":100)", [](T t) { return t.state.saturatorXover2; }, 800.0},
        {R"("saturatorXover1":700,"saturatorXover2":900)", [](T t) { return t.state.saturatorXover2; }, 1050.0},
        {R"("saturatorXover1":900,"saturatorXover2":20000)", [](T t) { return t.state.saturatorXover1; }, 800.0},
        {R"("saturatorXover1":900,"saturatorXover2":20000)", [](T t) { return t.state.saturatorXover2; }, 12000.0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value(apply(c.stored)), c.expected) << "stored: " << c.stored;
}

TEST(ApplyCustomPresetSettings, LowEndLevelerReductionFollowsTheAppliedAmountWhenAbsent) {
    const Case cases[] = {
        {R"("bassControlAmount":0.5)", nullptr, 4.0},
        {R"("bassControlAmount":0.1)", nullptr, 1.0},   // 0.8 raised to 1
        {R"("bassControlAmount":0)", nullptr, 3.0},
        {R"("bassControlAmount":0.005)", nullptr, 3.0},  // not above 0.005
        {"", nullptr, 3.0},
        {R"("bassControlAmount":4)", nullptr, 8.0},      // the applied (clamped) amount counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply(c.stored).state.bassControlMaxReductionDB, c.expected) << c.stored;
    }
}

TEST(ApplyCustomPresetSettings, SmoothnessEdgesAndChannelMode) {
    struct Edge {
        const char* stored;
        double low, high;
    };
    const Edge edges[] = {
        {R"("sootheLowHz":4000,"sootheHighHz":5000)", 4000, 6000},
        {R"("sootheLowHz":8000,"sootheHighHz":9000)", 8000, 12000},
        {R"("sootheLowHz":20,"sootheHighHz":100000)", 80, 18000},
        {R"("sootheLowHz":2000,"sootheHighHz":2500)", 2000, 3000},
        {R"("sootheLowHz":50000,"sootheHighHz":9000)", 8000, 12000},
        {"", 1000, 9000},  // both kept
    };
    for (const Edge& e : edges) {
        const MasteringState s = apply(e.stored).state;
        EXPECT_EQ(s.sootheLowHz, e.low) << e.stored;
        EXPECT_EQ(s.sootheHighHz, e.high) << e.stored;
    }

    struct Mode {
        const char* stored;
        const char* stereo;
    };
    const Mode modes[] = {
        {"", "linked"},
        {R"("sootheMidOnly":true)", "mid"},
        {R"("sootheStereo":"side","sootheMidOnly":true)", "side"},
        {R"("sootheStereo":"wide","sootheMidOnly":true)", "mid"},
        {R"("sootheStereo":"Mid")", "linked"},
        {R"("sootheStereo":"linked","sootheMidOnly":true)", "linked"},
    };
    for (const Mode& m : modes) {
        const MasteringState s = apply(m.stored).state;
        EXPECT_EQ(s.sootheStereo, m.stereo) << m.stored;
        EXPECT_EQ(s.sootheMidOnly, s.sootheStereo == "mid") << m.stored;
    }

    EXPECT_EQ(apply("").state.sootheResponse, "smooth");
    EXPECT_EQ(apply(R"("sootheResponse":"fast")").state.sootheResponse, "fast");
    EXPECT_EQ(apply(R"("sootheResponse":"slow")").state.sootheResponse, "smooth");
    EXPECT_EQ(apply(R"("sootheMode":"anything")").state.sootheMode, "anything");
    EXPECT_EQ(apply("").state.sootheMode, "deep");
}

TEST(ApplyCustomPresetSettings, GroupSwitchOrder) {
    struct Switches {
        const char* stored;
        bool color, cleanup, smoothness, staticCuts, air, compression, lowEnd, impact;
    };
    const Switches cases[] = {
        {"", true, true, true, true, true, true, true, true},
        {R"("characterEnabled":false)", false, false, false, false, false, true, true, true},
        {R"("characterEnabled":false,"airEnabled":true)", false, false, false, false, true, true, true, true},
        {R"("dynamicsEnabled":false)", true, true, true, true, true, false, false, false},
        {R"("dynamicsEnabled":false,"impactEnabled":true)", true, true, true, true, true, false, false, true},
        {R"("characterEnabled":true,"colorEnabled":false)", false, true, true, true, true, true, true, true},
    };
    for (const Switches& c : cases) {
        const MasteringState s = apply(c.stored).state;
        EXPECT_EQ(s.colorEnabled, c.color) << c.stored;
        EXPECT_EQ(s.cleanupEnabled, c.cleanup) << c.stored;
        EXPECT_EQ(s.smoothnessEnabled, c.smoothness) << c.stored;
        EXPECT_EQ(s.staticCutsEnabled, c.staticCuts) << c.stored;
        EXPECT_EQ(s.airEnabled, c.air) << c.stored;
        EXPECT_EQ(s.compressionEnabled, c.compression) << c.stored;
        EXPECT_EQ(s.lowEndLevelerEnabled, c.lowEnd) << c.stored;
        EXPECT_EQ(s.impactEnabled, c.impact) << c.stored;
        // The groups themselves always end on.
        EXPECT_TRUE(s.characterEnabled && s.dynamicsEnabled) << c.stored;
    }
    const MasteringState off = apply(R"("toneEnabled":false,"stereoEnabled":false,"loudnessEnabled":false)").state;
    EXPECT_FALSE(off.toneEnabled || off.stereoEnabled || off.loudnessEnabled);
}

// Words a preset stores: the limiter architecture falls back to classic whatever the current
// one, while the release style, an unknown word included, keeps the current one.
TEST(ApplyCustomPresetSettings, AnUnknownWordFallsBackOrKeepsAsItsSettingDoes) {
    PresetApplyTarget current = currentValues();
    current.state.limiterArchitecture = LimiterArchitecture::adaptive;
    current.state.clarity = ClaritySettings{};
    current.state.clarity->amount = 0.9;
    const auto applyTo = [&current](const std::string& extra) {
        const auto stored = decode<CustomPresetSettings>("{" + REQUIRED + (extra.empty() ? "" : "," + extra) + "}");
        return applyCustomPresetSettings(stored, current, RECOMMENDED).state;
    };
    EXPECT_EQ(applyTo("").limiterArchitecture, LimiterArchitecture::classic);
    EXPECT_EQ(applyTo(R"("limiterArchitecture":"Adaptive")").limiterArchitecture, LimiterArchitecture::classic);
    EXPECT_EQ(applyTo(R"("limiterArchitecture":"classic")").limiterArchitecture, LimiterArchitecture::classic);
    EXPECT_EQ(applyTo(R"("limiterReleaseStyle":"Clean")").limiterReleaseStyle, LimiterReleaseStyle::smooth);
    EXPECT_EQ(applyTo(R"("limiterReleaseStyle":"clean")").limiterReleaseStyle, LimiterReleaseStyle::clean);
    // An absent Clarity is the default one, not the current one.
    EXPECT_EQ(applyTo("").clarity, ClaritySettings{});
    EXPECT_EQ(applyTo(R"("widthPct":60,"characterEnabled":false,"dynamicsEnabled":false)").widthPct, 100.0);
}

TEST(ApplyCustomPresetSettings, WordsTargetsAndKeptChoices) {
    const PresetApplyTarget plain = apply("");
    EXPECT_EQ(plain.state.selectedPresetID, "warm");
    EXPECT_EQ(plain.state.target.id, "club");
    EXPECT_EQ(plain.state.compressionMode2, "punchy");
    EXPECT_EQ(plain.state.driveCharacter, "warm");  // kept
    EXPECT_EQ(plain.state.smartIntent, SmartIntent::competitive);
    EXPECT_EQ(plain.state.limiterReleaseStyle, LimiterReleaseStyle::smooth);
    EXPECT_EQ(plain.state.ditherMode, DitherMode::shaped);
    EXPECT_EQ(plain.state.exportSampleRate, ExportSampleRate::hz48000);
    EXPECT_EQ(plain.visualQuality, VisualQualityMode::eco);
    EXPECT_EQ(plain.state.bassControlResponse, LowEndResponse::natural);
    EXPECT_EQ(plain.state.analogDepthEra, AnalogDepthEra::console);
    EXPECT_TRUE(plain.state.analogDepthEnabled);
    EXPECT_TRUE(plain.state.saturatorAutoGain);
    EXPECT_EQ(plain.state.limiterArchitecture, LimiterArchitecture::classic);
    EXPECT_EQ(plain.state.stemChainOrder, StemChainOrder::suppressorAfterCompressor);
    EXPECT_EQ(plain.state.clarity, ClaritySettings{});
    EXPECT_EQ(plain.state.precision, PrecisionSettings{}.sanitized());
    EXPECT_EQ(plain.state.saturatorBands, saturatorDefaults());
    EXPECT_FALSE(plain.state.adaptiveBalancePreviousDynamicEQ);  // no balance band: cleared

    EXPECT_EQ(apply(R"("targetID":"Club")").state.target.id, "apple");  // unknown: kept
    EXPECT_EQ(apply(R"("compressionMode":"soft")").state.compressionMode, "glue");
    EXPECT_EQ(apply(R"("compressionMode":"punchy")").state.compressionMode, "punchy");
    EXPECT_EQ(apply(R"("compressionMode2":"glue")").state.compressionMode2, "glue");
    EXPECT_EQ(apply(R"("compressionMode2":"soft")").state.compressionMode2, "punchy");
    EXPECT_EQ(apply(R"("driveCharacter":"hot")").state.driveCharacter, "hot");
    EXPECT_EQ(apply(R"("driveCharacter":"fuzz")").state.driveCharacter, "tape");
    EXPECT_EQ(apply(R"("limiterReleaseStyle":"sticky")").state.limiterReleaseStyle, LimiterReleaseStyle::smooth);
    EXPECT_EQ(apply(R"("limiterReleaseStyle":"punchy")").state.limiterReleaseStyle, LimiterReleaseStyle::punchy);
    EXPECT_EQ(apply(R"("limiterArchitecture":"adaptive")").state.limiterArchitecture, LimiterArchitecture::adaptive);
    EXPECT_EQ(apply(R"("stemChainOrder":"suppressorBeforeCompressor")").state.stemChainOrder,
              StemChainOrder::suppressorBeforeCompressor);
    EXPECT_EQ(apply(R"("smartIntent":"loud")").state.smartIntent, SmartIntent::competitive);
    EXPECT_EQ(apply(R"("smartIntent":"transparent")").state.smartIntent, SmartIntent::transparent);
    EXPECT_EQ(apply(R"("visualQuality":"high")").visualQuality, VisualQualityMode::high);
    EXPECT_EQ(apply(R"("ditherMode":"off")").state.ditherMode, DitherMode::off);

    const auto bands = apply(R"("saturatorBands":[{"character":"fuzz","drive":2},{"character":"hot"}])").state.saturatorBands;
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0].character, "tape");
    EXPECT_EQ(bands[0].drive, 1.0);
    EXPECT_EQ(bands[1].character, "hot");
}

TEST(ApplyCustomPresetSettings, DynamicEQAmountsAndLists) {
    const MasteringState moved = apply(R"("dynEqHighMidAmt":0.4)").state;
    EXPECT_EQ(moved.dynEqPresenceAmt, 0.4);
    EXPECT_EQ(moved.dynEqHighMidAmt, 0.0);
    const MasteringState both = apply(R"("dynEqHighMidAmt":0.4,"dynEqPresenceAmt":0.2)").state;
    EXPECT_EQ(both.dynEqPresenceAmt, 0.2);
    EXPECT_EQ(both.dynEqHighMidAmt, 0.4);
    EXPECT_EQ(apply(R"("dynEqPresenceAmt":0.2)").state.dynEqHighMidAmt, 0.0);

    // Four-band lists are widened (V1, V2, D3, V3, D5, V4) after each entry is clamped.
    const MasteringState four = apply(R"("dynEqRangeDB":[20,0,5,6],"dynEqFreq":[10,300,5000,30000])").state;
    EXPECT_EQ(four.dynEqRangeDB, (std::vector<double>{12, 1, 4, 5, 4, 6}));
    EXPECT_EQ(four.dynEqFreq, (std::vector<double>{20, 300, 1500, 5000, 5000, 20000}));
    EXPECT_EQ(apply("").state.dynEqQ, (std::vector<double>(6, 0.7)));
    EXPECT_EQ(apply(R"("dynEqQ":[0.01])").state.dynEqQ, (std::vector<double>{0.1, 0.7, 0.7, 0.7, 0.7, 0.7}));
    EXPECT_EQ(apply(R"("dynEqSensitivity":[2,-1,0.3,0.4,0.5,0.6,0.7])").state.dynEqSensitivity,
              (std::vector<double>{1, 0, 0.3, 0.4, 0.5, 0.6}));

    // The kept pre-balance profile needs a balance band and a well-formed profile.
    DynamicEQProfile profile;
    profile.amounts.assign(6, 0.0);
    profile.sensitivity.assign(6, 0.5);
    profile.rangesDB.assign(6, 4.0);
    profile.response.assign(6, DynamicEQResponse::balanced);
    profile.q.assign(6, 0.7);
    profile.types.assign(6, DynamicEQBandType::bell);
    profile.modes.assign(6, DynamicEQBandMode::dynamic);
    profile.frequencies = {100, 300, 1500, 3000, 5000, 10000};
    const std::string stored = R"("adaptiveBalancePreviousDynamicEQ":)" + encode(profile);
    EXPECT_EQ(apply(stored + R"(,"dynEqMode":["balance"])").state.adaptiveBalancePreviousDynamicEQ, profile);
    EXPECT_FALSE(apply(stored).state.adaptiveBalancePreviousDynamicEQ);
}

TEST(ApplyCustomPresetSettings, TonalBandsByTypeAndNotchLimit) {
    EQBandParam band;
    band.id = "x";
    struct BandCase {
        EQBandType type;
        double freq;
        std::optional<double> q;
        double expectedFreq;
        std::optional<double> expectedQ;
    };
    const BandCase cases[] = {
        {EQBandType::highpass, 5, std::nullopt, 20, std::nullopt},
        {EQBandType::highpass, 900, 0.1, 600, 0.3},
        {EQBandType::lowShelf, 2000, std::nullopt, 1000, std::nullopt},
        {EQBandType::bell, 40, 200.0, 60, 100.0},
        {EQBandType::bell, 20000, std::nullopt, 16000, std::nullopt},
        {EQBandType::highShelf, 1000, 2.0, 2000, 2.0},
        {EQBandType::lowpass, 30000, std::nullopt, 22000, std::nullopt},
    };
    std::vector<EQBandParam> stored;
    for (const BandCase& c : cases) {
        band.type = c.type;
        band.freq = c.freq;
        band.q = c.q;
        band.gain = 30;
        stored.push_back(band);
    }
    stored.push_back(stored[0]);
    stored.push_back(stored[1]);  // ten bands: the last two are not applied
    CustomPresetSettings settings = decode<CustomPresetSettings>("{" + REQUIRED + "}");
    settings.eqBands = stored;
    const MasteringState s = applyCustomPresetSettings(settings, currentValues(), RECOMMENDED).state;
    ASSERT_EQ(s.eqBands.size(), 8u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(s.eqBands[i].freq, cases[i].expectedFreq) << i;
        EXPECT_EQ(s.eqBands[i].q, cases[i].expectedQ) << i;
        EXPECT_EQ(s.eqBands[i].gain, 24.0) << i;
    }

    // Not finite (only possible in memory): each type's fallback.
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const std::pair<EQBandType, double> fallbacks[] = {{EQBandType::highpass, 600}, {EQBandType::lowShelf, 1000},
                                                       {EQBandType::bell, 1000},     {EQBandType::highShelf, 2000},
                                                       {EQBandType::lowpass, 1000}};
    settings.eqBands.clear();
    for (const auto& [type, freq] : fallbacks) {
        band.type = type;
        band.freq = NaN;
        band.gain = NaN;
        band.q = NaN;
        settings.eqBands.push_back(band);
    }
    const MasteringState nf = applyCustomPresetSettings(settings, currentValues(), RECOMMENDED).state;
    for (std::size_t i = 0; i < std::size(fallbacks); ++i) {
        EXPECT_EQ(nf.eqBands[i].freq, fallbacks[i].second) << i;
        EXPECT_EQ(nf.eqBands[i].gain, 0.0) << i;
        EXPECT_EQ(*nf.eqBands[i].q, fallbacks[i].first == EQBandType::bell ? 1.41421356237 : 0.70710678118) << i;
    }

    const std::string notch = R"({"id":"n","freq_hz":1000,"q":6,"depth_db":3,"enabled":true,"prominence_db":0,)"
                              R"("persistence":0,"field":"both"})";
    std::string notches = "[" + notch;
    for (int i = 0; i < 5; ++i) notches += "," + notch;
    notches += "]";
    EXPECT_EQ(apply(R"("resonanceNotches":)" + notches).state.resonanceNotches.size(), 4u);
}

TEST(ApplyCustomPresetSettings, NonFiniteStoredNumbersTakeTheirFallbacks) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    CustomPresetSettings s = decode<CustomPresetSettings>("{" + REQUIRED + "}");
    s.intensity = NaN;
    s.widthLowPct = NaN;
    s.bassControlFreq = NaN;
    s.sootheLowHz = NaN;
    s.sootheHighHz = NaN;
    s.sootheMaxReductionDB = NaN;
    s.colorMix = NaN;
    s.analogWeight = NaN;
    s.fadeOutShape = NaN;
    const MasteringState out = applyCustomPresetSettings(s, currentValues(), RECOMMENDED).state;
    EXPECT_EQ(out.intensity, 0.5);
    EXPECT_EQ(out.widthLowPct, 90.0);
    EXPECT_EQ(out.bassControlFreq, 120.0);
    EXPECT_EQ(out.sootheLowHz, 2000.0);
    EXPECT_EQ(out.sootheHighHz, 16000.0);
    EXPECT_EQ(out.sootheMaxReductionDB, 9.0);
    EXPECT_EQ(out.colorMix, 1.0);
    EXPECT_EQ(out.analogWeight, 0.55);
    EXPECT_EQ(out.fadeOutShape, 0.0);
}

}  // namespace
}  // namespace velmar::model
