// Stems of a stem session and the stem EQ of a stereo mix: required keys, the values absent
// keys read as, the resonance reduction that follows the amount, and the baked repair that
// becomes a history record.
#include "model/source/stem.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/source/stereo_stem_eq.h"
#include "unit/model/stored_record_support.h"

namespace velmar::model {
namespace stem_test {

const std::string REQUIRED = R"("id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","url":"file:///tmp/a/vocals.wav",)"
                             R"("sourceURL":"file:///music/My%20Song/vocals.wav","name":"Vocals","gainDB":-1.5)";

std::string stemWith(const std::string& extra) { return "{" + REQUIRED + (extra.empty() ? "" : "," + extra) + "}"; }

TEST(Stem, RequiredKeysAloneReadWithTheAbsentValues) {
    const Stem s = decode<Stem>(stemWith(""));
    EXPECT_EQ(s.sourceURL.toLocalFile().toStdString(), "/music/My Song/vocals.wav");
    EXPECT_EQ(s.gainDB, -1.5);
    EXPECT_TRUE(s.eq.empty());
    EXPECT_EQ(s.compression, 0.0);
    EXPECT_EQ(s.compressionMode, "punchy");
    EXPECT_EQ(s.compressionMix, 1.0);
    EXPECT_EQ(s.resonanceMode, "balanced");
    EXPECT_EQ(s.resonanceMaxReductionDB, 3.0);
    EXPECT_EQ(s.resonanceFocus, 0.2);
    EXPECT_EQ(s.resonanceResponse, "natural");
    EXPECT_EQ(s.resonanceLowHz, 200.0);
    EXPECT_EQ(s.resonanceHighHz, 8000.0);
    EXPECT_EQ(s.saturationCharacter, "tape");
    EXPECT_EQ(s.saturationMix, 1.0);
    EXPECT_TRUE(s.saturationAutoGain);
    EXPECT_FALSE(s.saturationDrive2x);
    EXPECT_FALSE(s.bakedRepair);
    EXPECT_TRUE(s.repairHistory.empty());

    for (const char* key : {"id", "url", "sourceURL", "name", "gainDB"}) {
        Json missing = parseJson(stemWith(""));
        missing.erase(key);
        EXPECT_THROW(decode<Stem>(writeJson(missing)), DecodeError) << key;
    }
    EXPECT_THROW(decode<Stem>(stemWith(R"("compressionMix":"1")")), DecodeError);
}

TEST(Stem, MissingResonanceReductionFollowsTheAmount) {
    struct Case {
        std::string extra;
        double expected;
    };
    const Case cases[] = {
        {R"("resonance":0.005)", 3.0},
        {R"("resonance":0.5)", 4.5},  // 9 x 0.5
        {R"("resonance":1)", 9.0},
        {R"("resonance":0.5,"resonanceMaxReductionDB":null)", 4.5},
        {R"("resonance":0.5,"resonanceMaxReductionDB":2)", 2.0},
    };
    for (const Case& c : cases) EXPECT_EQ(decode<Stem>(stemWith(c.extra)).resonanceMaxReductionDB, c.expected) << c.extra;
}

TEST(Stem, BakedRepairWithEmptyHistoryBecomesOneRecord) {
    const std::string repair = R"("bakedRepair":{"deClick":0.4,"deCrackle":0,"deHum":0,"deClip":0,"deNoise":0,)"
                               R"("deEss":0,"deReverb":0,"dePlosive":0,"humBaseHz":0})";
    const Stem s = decode<Stem>(stemWith(repair));
    ASSERT_EQ(s.repairHistory.size(), 1u);
    EXPECT_EQ(s.repairHistory[0].repair, *s.bakedRepair);
    EXPECT_FALSE(s.repairHistory[0].enabled);
    EXPECT_NE(s.repairHistory[0].id, Uuid{});
    // Reading back what was written keeps the record (and its id) now that the history holds it.
    EXPECT_EQ(decode<Stem>(encode(s)), s);
}

TEST(Stem, WritingWritesEveryFieldAndTheBakedRepairOnlyWhenPresent) {
    const Stem s = decode<Stem>(stemWith(""));
    const auto keys = test::keysOf(encode(s));
    EXPECT_EQ(keys.size(), 23u);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "bakedRepair"), 0);
    EXPECT_EQ(decode<Stem>(encode(s)), s);
}

TEST(StereoStemEQState, AllFourKeysRequiredAndTargetWordsExact) {
    const std::string text = R"({"sources":[)" + stemWith("") + R"(],"enabled":true,"bypassedTargets":["other","vocals"],"model":"htdemucs"})";
    const auto state = decode<StereoStemEQState>(text);
    EXPECT_EQ(state.bypassedTargets, (std::set<StereoStemTarget>{StereoStemTarget::vocals, StereoStemTarget::other}));
    EXPECT_EQ(decode<StereoStemEQState>(encode(state)), state);
    for (const char* key : {"sources", "enabled", "bypassedTargets", "model"}) {
        Json missing = parseJson(text);
        missing.erase(key);
        EXPECT_THROW(decode<StereoStemEQState>(writeJson(missing)), DecodeError) << key;
    }
    Json wrongWord = parseJson(text);
    wrongWord["bypassedTargets"] = Json::array({"Vocals"});
    EXPECT_THROW(decode<StereoStemEQState>(writeJson(wrongWord)), DecodeError);
}

// ---- The stem EQ inside a stereo mix, checked before it is used again ----

EQBandParam stemTestStereoBand(EQBandType type, double freq, double gain, std::optional<double> q = std::nullopt) {
    EQBandParam band;
    band.id = "b";
    band.type = type;
    band.freq = freq;
    band.gain = gain;
    band.q = q;
    return band;
}

// Four parts named in target order, seven bands each, and processing the curve must not carry.
StereoStemEQState stemTestPreparedStereoState() {
    StereoStemEQState state;
    state.model = "htdemucs";
    state.enabled = true;
    state.bypassedTargets = {StereoStemTarget::bass};
    for (const char* name : {"Vocals", "Drums", "Bass", "Other"}) {
        Stem stem;
        stem.name = name;
        stem.gainDB = 3.0;
        stem.compression = 0.5;
        stem.resonance = 0.4;
        stem.saturation = 0.3;
        stem.bakedRepair = StemRepair{};
        stem.repairHistory.push_back(StemRepairRecord{});
        stem.eq = std::vector<EQBandParam>(7, stemTestStereoBand(EQBandType::bell, 1000.0, 0.0, 1.0));
        state.sources.push_back(stem);
    }
    return state;
}

TEST(StereoStemEQState, AValidatedCopyKeepsOnlyTheCurveBroughtIntoRange) {
    StereoStemEQState state = stemTestPreparedStereoState();
    std::vector<EQBandParam>& eq = state.sources[1].eq;
    eq[0] = stemTestStereoBand(EQBandType::highpass, 10.0, 5.0, 3.0);
    eq[1] = stemTestStereoBand(EQBandType::lowShelf, 30000.0, -20.0);
    eq[2] = stemTestStereoBand(EQBandType::bell, 350.0, 13.0);
    eq[3] = stemTestStereoBand(EQBandType::bell, 1200.0, -3.0, 250.0);
    eq[4] = stemTestStereoBand(EQBandType::bell, 4000.0, 2.0, 0.1);
    eq[5] = stemTestStereoBand(EQBandType::highShelf, 10000.0, 1.5);
    eq[6] = stemTestStereoBand(EQBandType::lowpass, 20000.0, 0.0, 9.0);
    eq[6].enabled = false;
    eq[6].placement = EQBandPlacement::post;
    eq[6].scope = EQScopeMode::side;
    eq[6].scopeRouting = EQScopeRoutingMode::perBand;
    eq[6].linearPhase = true;
    eq[6].phaseMode = EQPhaseMode::linear;

    const StereoStemEQState out = state.validated();
    EXPECT_TRUE(out.enabled);
    EXPECT_EQ(out.bypassedTargets, std::set<StereoStemTarget>{StereoStemTarget::bass});
    EXPECT_EQ(out.model, "htdemucs");
    for (const Stem& source : out.sources) {
        EXPECT_EQ(source.gainDB, 0.0);
        EXPECT_EQ(source.compression, 0.0);
        EXPECT_EQ(source.resonance, 0.0);
        EXPECT_EQ(source.saturation, 0.0);
        EXPECT_FALSE(source.bakedRepair);
        EXPECT_TRUE(source.repairHistory.empty());
    }
    // freq, gain and q as the curve uses them: filters at 1/sqrt 2, an absent bell q sqrt 2, an
    // absent shelf q 1/sqrt 2, a stored q within 0.3..100.
    const struct {
        double freq, gain, q;
    } expected[] = {{20.0, 5.0, 0.70710678118},    {20000.0, -12.0, 0.70710678118}, {350.0, 12.0, 1.41421356237},
                    {1200.0, -3.0, 100.0},         {4000.0, 2.0, 0.3},              {10000.0, 1.5, 0.70710678118},
                    {20000.0, 0.0, 0.70710678118}};
    const std::vector<EQBandParam>& bands = out.sources[1].eq;
    ASSERT_EQ(bands.size(), 7u);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].type, eq[i].type) << i;
        EXPECT_EQ(bands[i].freq, expected[i].freq) << i;
        EXPECT_EQ(bands[i].gain, expected[i].gain) << i;
        EXPECT_EQ(bands[i].q, std::optional<double>(expected[i].q)) << i;
        EXPECT_EQ(bands[i].scope, std::optional<EQScopeMode>(EQScopeMode::stereo)) << i;
        EXPECT_EQ(bands[i].scopeRouting, std::optional<EQScopeRoutingMode>(EQScopeRoutingMode::stereo)) << i;
        EXPECT_EQ(bands[i].linearPhase, std::optional<bool>(false)) << i;
        EXPECT_EQ(bands[i].phaseMode, std::optional<EQPhaseMode>(EQPhaseMode::minimum)) << i;
    }
    EXPECT_FALSE(bands[6].enabled);
    EXPECT_EQ(bands[6].placement, std::optional<EQBandPlacement>(EQBandPlacement::post));
}

TEST(StereoStemEQState, StatesThatDoNotFitTheSongAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        std::function<void(StereoStemEQState&)> spoil;
    } cases[] = {
        {"three parts", [](StereoStemEQState& s) { s.sources.pop_back(); }},
        {"five parts", [](StereoStemEQState& s) { s.sources.push_back(s.sources.back()); }},
        {"another model", [](StereoStemEQState& s) { s.model = "htdemucs_ft"; }},
        {"parts out of order", [](StereoStemEQState& s) { std::swap(s.sources[0], s.sources[1]); }},
        {"six bands", [](StereoStemEQState& s) { s.sources[2].eq.pop_back(); }},
        {"eight bands", [](StereoStemEQState& s) { s.sources[2].eq.push_back(s.sources[2].eq.back()); }},
        {"frequency not a number", [nan](StereoStemEQState& s) { s.sources[3].eq[0].freq = nan; }},
        {"infinite gain", [inf](StereoStemEQState& s) { s.sources[3].eq[1].gain = inf; }},
        {"q not a number", [nan](StereoStemEQState& s) { s.sources[3].eq[2].q = nan; }},
    };
    EXPECT_NO_THROW((void)stemTestPreparedStereoState().validated());
    for (const auto& c : cases) {
        StereoStemEQState state = stemTestPreparedStereoState();
        c.spoil(state);
        EXPECT_THROW((void)state.validated(), StereoStemEQError) << c.what;
    }
    EXPECT_STREQ(StereoStemEQError().what(),
                 "The prepared targets do not match this stereo song. Prepare Stem EQ again.");
}

TEST(StereoStemEQError, EachCaseSaysItsOwnText) {
    using Kind = StereoStemEQError::Kind;
    const struct {
        StereoStemEQError error;
        Kind kind;
        const char* text;
    } cases[] = {
        {StereoStemEQError::failed("Preparation stopped; your audio and settings are unchanged."), Kind::failed,
         "Could not prepare Stem EQ. Preparation stopped; your audio and settings are unchanged."},
        {StereoStemEQError(Kind::unavailable), Kind::unavailable,
         "Stem EQ preparation is not installed in this preview. The stereo EQ remains available."},
        {StereoStemEQError(Kind::invalidPreparation), Kind::invalidPreparation,
         "The prepared targets do not match this stereo song. Prepare Stem EQ again."},
        {StereoStemEQError(Kind::unsupportedSource), Kind::unsupportedSource,
         "Stem EQ currently supports stereo songs up to ten minutes."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.text;
        EXPECT_STREQ(c.error.what(), c.text);
    }
    EXPECT_EQ(StereoStemEQError().kind(), Kind::invalidPreparation);
    EXPECT_EQ(StereoStemEQError::failed("x").carried(), "x");
}

TEST(StereoStemEQState, ProcessingSourcesSwitchOffTheBandsOfQuietTargets) {
    // Every band of every part on, with its own gain, so a switched-off band is told from a removed one.
    StereoStemEQState state = stemTestPreparedStereoState();
    state.bypassedTargets.clear();
    for (Stem& source : state.sources) {
        for (std::size_t b = 0; b < source.eq.size(); ++b) source.eq[b].gain = static_cast<double>(b) + 1.0;
    }
    const auto bandsOn = [](const Stem& s) {
        std::vector<bool> on;
        for (const EQBandParam& band : s.eq) on.push_back(band.enabled);
        return on;
    };
    const std::vector<bool> allOn(7, true), allOff(7, false);
    const struct {
        const char* what;
        bool enabled;
        std::set<StereoStemTarget> bypassed;
        std::vector<bool> acting;  // per target: keeps its curve
    } cases[] = {
        {"on, nothing bypassed", true, {}, {true, true, true, true}},
        {"drums bypassed", true, {StereoStemTarget::drums}, {true, false, true, true}},
        {"vocals and other bypassed", true, {StereoStemTarget::vocals, StereoStemTarget::other}, {false, true, true, false}},
        {"switched off", false, {}, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        state.enabled = c.enabled;
        state.bypassedTargets = c.bypassed;
        const std::vector<Stem> out = state.processingSources();
        ASSERT_EQ(out.size(), 4u) << c.what;
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(out[i].eq.size(), 7u) << c.what << " " << i;
            EXPECT_EQ(bandsOn(out[i]), c.acting[i] ? allOn : allOff) << c.what << " " << i;
            for (std::size_t b = 0; b < 7; ++b) {
                EXPECT_EQ(out[i].eq[b].gain, static_cast<double>(b) + 1.0) << c.what;
                EXPECT_EQ(out[i].eq[b].freq, 1000.0) << c.what;
            }
            EXPECT_EQ(out[i].name, state.sources[i].name);
        }
    }
    // The state itself keeps its curves.
    EXPECT_EQ(bandsOn(state.sources[1]), allOn);
}


TEST(Stem, HasProcessingFollowsTheSharedThresholds) {
    struct Case {
        const char* what;
        std::function<void(Stem&)> edit;
        bool processing;
    };
    StemRepairRecord record;
    record.id = Uuid::random();
    const Case cases[] = {
        {"nothing set", [](Stem&) {}, false},
        {"compression with a mix of 0.0005", [](Stem& s) { s.compression = 0.5, s.compressionMix = 0.0005; }, false},
        {"compression with a mix of 0.0011", [](Stem& s) { s.compression = 0.5, s.compressionMix = 0.0011; }, true},
        {"compression 0.01", [](Stem& s) { s.compression = 0.01; }, false},
        {"compression 0.0101", [](Stem& s) { s.compression = 0.0101; }, true},
        {"resonance 0.005", [](Stem& s) { s.resonance = 0.005; }, false},
        {"resonance 0.0051", [](Stem& s) { s.resonance = 0.0051; }, true},
        {"saturation 0.005", [](Stem& s) { s.saturation = 0.005; }, false},
        {"saturation 0.0051", [](Stem& s) { s.saturation = 0.0051; }, true},
        {"the high-pass band on", [](Stem& s) { s.eq[0].enabled = true; }, true},
        {"a bell at +0.01 dB", [](Stem& s) { s.eq[2].gain = 0.01; }, false},
        {"a bell at -0.011 dB", [](Stem& s) { s.eq[2].gain = -0.011; }, true},
        {"a baked repair", [](Stem& s) { s.bakedRepair = StemRepair{}; }, true},
        {"one repair record", [&record](Stem& s) { s.repairHistory = {record}; }, true},
    };
    for (const Case& c : cases) {
        Stem stem;
        stem.id = Uuid::random();
        stem.eq = Stem::defaultEQ(stem.id);
        c.edit(stem);
        EXPECT_EQ(stem.hasProcessing(), c.processing) << c.what;
    }
}

TEST(Stem, ResonanceThresholdsByMode) {
    EXPECT_EQ(Stem::resonanceThresholds(),
              (std::map<std::string, double>{{"gentle", 9.0}, {"balanced", 6.0}, {"deep", 3.5}}));
    EXPECT_EQ(Stem::resonanceThreshold("Deep"), 6.0);
    EXPECT_EQ(Stem::resonanceThreshold(""), 6.0);
}

TEST(Stem, NineResonanceCentresAtAConstantRatio) {
    struct Case {
        double low, high, start, top;
    };
    const Case cases[] = {
        {200.0, 8000.0, 200.0, 8000.0},   // the bank every caller uses: 200 x 40^(i/8)
        {10.0, 30.0, 20.0, 40.0},         // below 20 Hz: 20 Hz up to at least 40 Hz
        {10.0, 100.0, 20.0, 100.0},
        {5000.0, 6000.0, 3000.0, 6000.0}, // a low above half the high starts at half the high
        {1000.0, 1500.0, 750.0, 1500.0},
        {15000.0, 40000.0, 15000.0, 20000.0},
    };
    for (const Case& c : cases) {
        const auto centres = Stem::resonanceCentres(c.low, c.high);
        const double ratio = std::pow(c.top / c.start, 1.0 / 8.0);
        EXPECT_DOUBLE_EQ(centres.front(), c.start) << c.low << " " << c.high;
        EXPECT_NEAR(centres.back(), c.top, c.top * 1e-12) << c.low << " " << c.high;
        for (size_t i = 1; i < centres.size(); ++i) EXPECT_NEAR(centres[i] / centres[i - 1], ratio, 1e-12);
    }
    const auto bank = Stem::resonanceCentres(200.0, 8000.0);
    EXPECT_NEAR(bank[1] / bank[0], 1.5858, 1e-4);
    const double rounded[] = {200.0, 317.2, 503.0, 797.6, 1264.9, 2005.9, 3181.1, 5044.7, 8000.0};
    for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(bank[i], rounded[i], 0.05) << i;
}

}  // namespace
}  // namespace velmar::model
