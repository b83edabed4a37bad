// Style presets as the engine's `presets` prints them: required and optional keys, numbers,
// whole-list failure, equality and hashing.
#include "model/processing/preset.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::model {
namespace preset_test {

const std::string REQUIRED =
    R"("id": "warm", "label": "Warm", "description": "Rich low-mids.", "intensity": 0.45, "target": "streaming", )"
    R"("bass_mono": 0, "drive": 0.24, "soothe": 0.18, "de_mud": 0.12, "de_ess": 0.05, "compression": 0.35)";

std::vector<std::string> keysOf(const std::string& text) {
    const Json object = parseJson(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(Preset, ObjectWithoutTheFiveOptionalKeysDecodesAndWritesElevenKeys) {
    const std::vector<Preset> list = decode<std::vector<Preset>>("[{" + REQUIRED + "}]");
    ASSERT_EQ(list.size(), 1u);
    const Preset& p = list.front();
    EXPECT_FALSE(p.widthPct || p.compMode || p.impactAttack || p.impactSustain || p.driveCharacter);
    EXPECT_EQ(p.bassMono, 0.0);
    EXPECT_EQ(keysOf(encode(p)),
              (std::vector<std::string>{"id", "label", "description", "intensity", "target", "bass_mono", "drive",
                                        "soothe", "de_mud", "de_ess", "compression"}));
}

TEST(Preset, EveryKeyIsWrittenInStoredOrder) {
    const Preset p = decode<Preset>("{" + REQUIRED + R"(, "drive_character": "tape", "impact_sustain": 0.05, )"
                                                      R"("impact_attack": -0.05, "comp_mode": "glue", "width_pct": 103})");
    EXPECT_EQ(p.widthPct, 103.0);
    EXPECT_EQ(keysOf(encode(p)),
              (std::vector<std::string>{"id", "label", "description", "intensity", "target", "bass_mono", "drive",
                                        "soothe", "de_mud", "de_ess", "width_pct", "compression", "comp_mode",
                                        "impact_attack", "impact_sustain", "drive_character"}));
}

TEST(Preset, NullOptionalIsAbsentNullRequiredFailsTheList) {
    EXPECT_FALSE(decode<Preset>("{" + REQUIRED + R"(, "width_pct": null, "extra": [1, 2]})").widthPct.has_value());
    std::string nullIntensity = "{" + REQUIRED + "}";
    nullIntensity.replace(nullIntensity.find("0.45"), 4, "null");
    EXPECT_THROW(decode<std::vector<Preset>>("[{" + REQUIRED + "}, " + nullIntensity + "]"), DecodeError);
    std::string textDrive = "{" + REQUIRED + "}";
    textDrive.replace(textDrive.find("0.24"), 4, "\"0.24\"");
    EXPECT_THROW(decode<std::vector<Preset>>("[" + textDrive + "]"), DecodeError);
    EXPECT_THROW(decode<std::vector<Preset>>("{" + REQUIRED + "}"), DecodeError);
    EXPECT_TRUE(decode<std::vector<Preset>>("[]").empty());
}

TEST(Preset, AbsentDiffersFromZeroAndEqualPresetsHashAlike) {
    const Preset plain = decode<Preset>("{" + REQUIRED + "}");
    Preset withAttack = plain;
    withAttack.impactAttack = 0.0;
    EXPECT_NE(plain, withAttack);
    Preset negativeZero = withAttack;
    negativeZero.impactAttack = -0.0;
    EXPECT_EQ(withAttack, negativeZero);
    EXPECT_EQ(std::hash<Preset>{}(withAttack), std::hash<Preset>{}(negativeZero));
    EXPECT_EQ(std::hash<Preset>{}(plain), std::hash<Preset>{}(decode<Preset>(encode(plain))));
}

}  // namespace
}  // namespace velmar::model
