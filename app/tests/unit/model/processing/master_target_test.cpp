// The six built-in loudness targets, lookup by id, equality and hashing.
#include "model/processing/master_target.h"

#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

namespace velmar::model {
namespace master_target_test {

TEST(MasterTarget, SixBuiltInTargetsInOfferedOrder) {
    const struct {
        const char* id;
        const char* label;
        double lufs;
        double ceiling;
    } expected[] = {
        {"streaming", "Streaming", -14.0, -1.0}, {"apple", "Apple Music", -16.0, -1.0},
        {"youtube", "YouTube", -13.0, -1.0},     {"cd", "CD / Loud", -9.0, -0.3},
        {"club", "Club", -7.0, -0.3},            {"ultra", "Ultra", -5.0, -0.3},
    };
    ASSERT_EQ(kTargets().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(kTargets()[i].id, expected[i].id);
        EXPECT_EQ(kTargets()[i].label, expected[i].label);
        EXPECT_EQ(kTargets()[i].lufs, expected[i].lufs);
        EXPECT_EQ(kTargets()[i].ceilingDBTP, expected[i].ceiling);
        EXPECT_FALSE(kTargets()[i].tooltip.empty());
    }
}

TEST(MasterTarget, TooltipsUseTheUnicodeMinusSign) {
    const std::string minus = "\xE2\x88\x92";  // U+2212 in UTF-8
    EXPECT_EQ(kTargets()[0].tooltip.substr(0, 56),
              "Spotify, Tidal, Amazon and YouTube all play tracks at ab");
    EXPECT_NE(kTargets()[0].tooltip.find("about " + minus + "14 LUFS."), std::string::npos);
    EXPECT_NE(kTargets()[4].tooltip.find(minus + "7 LUFS with a tight " + minus + "0.3 dBTP ceiling"),
              std::string::npos);
    for (const MasterTarget& t : kTargets()) {
        EXPECT_EQ(t.tooltip.find(" -"), std::string::npos) << t.id;
    }
}

TEST(MasterTarget, WithIDMatchesExactly) {
    const auto cd = MasterTarget::withID("cd");
    ASSERT_TRUE(cd.has_value());
    EXPECT_EQ(cd->label, "CD / Loud");
    EXPECT_FALSE(MasterTarget::withID("CD").has_value());
    EXPECT_FALSE(MasterTarget::withID(" cd").has_value());
    EXPECT_FALSE(MasterTarget::withID("").has_value());
}

TEST(MasterTarget, EqualityComparesAllFiveFieldsAndEqualTargetsHashAlike) {
    MasterTarget a = kTargets()[0];
    MasterTarget b = a;
    b.tooltip += ".";
    EXPECT_NE(a, b);
    MasterTarget zero{"x", "X", 0.0, -1.0, "t"};
    MasterTarget negativeZero{"x", "X", -0.0, -1.0, "t"};
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<MasterTarget>{}(zero), std::hash<MasterTarget>{}(negativeZero));
    std::unordered_set<MasterTarget> all(kTargets().begin(), kTargets().end());
    EXPECT_EQ(all.size(), 6u);
}

TEST(MasterTarget, CamelCaseJsonRoundTrip) {
    const std::string written = encode(kTargets()[3]);
    EXPECT_NE(written.find("\"ceilingDBTP\":-0.3"), std::string::npos);
    EXPECT_EQ(decode<MasterTarget>(written), kTargets()[3]);
    EXPECT_THROW(decode<MasterTarget>(R"({"id":"cd","label":"CD","lufs":-9,"tooltip":"t"})"), DecodeError);
}

}  // namespace
}  // namespace velmar::model
