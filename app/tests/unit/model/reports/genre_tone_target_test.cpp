// Genre tone target: the confidence gates, the scale of a fully confident estimate, the share
// of unknown, and the five EQ gain offsets.
#include "model/reports/genre_tone_target.h"

#include <gtest/gtest.h>

namespace velmar::model {
namespace genre_tone_target_test {

GenreEvidence confident(std::map<MusicGenreFamily, double> probabilities) {
    return {0.9, 1.0, false, std::move(probabilities)};
}

TEST(GenreToneTarget, ElectronicDanceAtFullConfidence) {
    const auto target = GenreToneTarget::offset(confident({{MusicGenreFamily::electronicDance, 1.0}}));
    ASSERT_TRUE(target.has_value());
    // The curve 1.6, 0.6, -1.6, -1.0, -0.2, 0.7, 1.1 scaled so its largest band is 1.5 dB.
    EXPECT_EQ(target->sub, 1.5);
    EXPECT_EQ(target->low, 0.56);
    EXPECT_EQ(target->lowMid, -1.5);
    EXPECT_EQ(target->mid, -0.94);
    EXPECT_EQ(target->highMid, -0.19);
    EXPECT_EQ(target->presence, 0.66);
    EXPECT_EQ(target->air, 1.03);
}

TEST(GenreToneTarget, GatesOnConfidenceAndEvidence) {
    const std::map<MusicGenreFamily, double> dance = {{MusicGenreFamily::electronicDance, 1.0}};
    EXPECT_FALSE(GenreToneTarget::offset({0.37, 1.0, true, dance}));
    EXPECT_FALSE(GenreToneTarget::offset({0.9, 0.07, false, dance}));
    // A named primary family lends 0.28 of the model's confidence: 0.28 x 0.9 = 0.252 >= 0.08.
    EXPECT_TRUE(GenreToneTarget::offset({0.9, 0.07, true, dance}));
    EXPECT_FALSE(GenreToneTarget::offset(confident({})));
    EXPECT_FALSE(GenreToneTarget::offset(confident({{MusicGenreFamily::unknown, 1.0}})));
}

TEST(GenreToneTarget, UnknownShareScalesTheTargetDown) {
    // Half unknown: the known families are renormalised (jazz 0.5 / 0.5 = 1), then the whole
    // target is scaled by the known share: jazz's largest band (0.4, low) becomes 0.5 x 1.5 = 0.75.
    const auto target = GenreToneTarget::offset(
        confident({{MusicGenreFamily::jazz, 0.5}, {MusicGenreFamily::unknown, 0.5}}));
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->low, 0.75);
    EXPECT_EQ(target->sub, -0.38);  // -0.2 x 0.75 / 0.4 = -0.375, half away from zero
    // A weak estimate still counts at 0.12: 0.12 x 1.5 = 0.18 on the largest band.
    const auto weak = GenreToneTarget::offset({0.9, 0.1, false, {{MusicGenreFamily::jazz, 1.0}}});
    ASSERT_TRUE(weak.has_value());
    EXPECT_EQ(weak->low, 0.18);
}

TEST(GenreToneTarget, EqGainOffsetsBlendTheSevenBands) {
    const SpectralBalance balance{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
    const std::map<std::string, double> gains = GenreToneTarget::eqGainOffsets(balance);
    EXPECT_DOUBLE_EQ(gains.at("ls"), 1.6);
    EXPECT_DOUBLE_EQ(gains.at("lm"), 3.0);
    EXPECT_DOUBLE_EQ(gains.at("m"), 4.55);
    EXPECT_DOUBLE_EQ(gains.at("hm"), 6.0);
    EXPECT_DOUBLE_EQ(gains.at("hs"), 7.0);
    EXPECT_EQ(gains.size(), 5u);
}

}  // namespace
}  // namespace velmar::model
