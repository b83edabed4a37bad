// Stems of a stem session and the stem EQ of a stereo mix: required keys, the values absent
// keys read as, the resonance reduction that follows the amount, and the baked repair that
// becomes a history record.
#include "model/source/stem.h"

#include <algorithm>
#include <functional>
#include <limits>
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

}  // namespace
}  // namespace velmar::model
