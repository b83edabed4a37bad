// Resonance learning over a stem in memory: silence, no audio, a short stem, and a tone that makes
// one band stand out, whose range follows from the nine band centres.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "playback/loading/resonance_learning.h"

namespace velmar::playback {
namespace resonance_learning_test {

// Band k's centre: 200 x 40^(k/8) Hz.
double centre(int k) { return 200.0 * std::pow(40.0, k / 8.0); }

AudioDataPtr tone(double hz, double amplitude, int frames, double rate) {
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) samples[static_cast<size_t>(n)] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * n / rate));
    return AudioData::make(samples, samples, rate);
}

TEST(ResonanceLearning, SilenceGivesTheQuietestSettingsOverTheWidestRange) {
    const ResonanceLearnResult r = learnResonanceProfile(*AudioData::make(std::vector<float>(20000, 0.0f), 48000.0));
    EXPECT_DOUBLE_EQ(r.sensitivity, 0.72);
    EXPECT_DOUBLE_EQ(r.maxReductionDB, 1.5);
    EXPECT_DOUBLE_EQ(r.focus, 0.18);
    EXPECT_EQ(r.response, "smooth");
    EXPECT_EQ(r.character, "deep");
    EXPECT_DOUBLE_EQ(r.lowHz, 80.0);
    EXPECT_DOUBLE_EQ(r.highHz, 12000.0);
}

TEST(ResonanceLearning, NoFramesGiveTheDefaults) {
    const ResonanceLearnResult r = learnResonanceProfile(*AudioData::make(std::vector<float>{}, 44100.0));
    EXPECT_EQ(r, ResonanceLearnResult{});
    EXPECT_DOUBLE_EQ(r.sensitivity, 0.5);
    EXPECT_DOUBLE_EQ(r.maxReductionDB, 3.0);
    EXPECT_DOUBLE_EQ(r.focus, 0.2);
    EXPECT_EQ(r.response, "natural");
    EXPECT_EQ(r.character, "balanced");
    EXPECT_DOUBLE_EQ(r.lowHz, 200.0);
    EXPECT_DOUBLE_EQ(r.highHz, 8000.0);
}

// A tone at band 5's centre: band 5 stands about 10 dB above the mean of the nine band levels
// (a Q 2 band-pass passes the neighbours at about 0.46), so it alone is prominent. The bases are
// the midpoints below and above it, and the range is widened to half the upper base and twice
// the lower one.
TEST(ResonanceLearning, ASingleProminentBandNarrowsTheRangeAroundIt) {
    const ResonanceLearnResult r = learnResonanceProfile(*tone(centre(5), 0.5, 44100, 44100.0));
    const double lowBase = std::sqrt(centre(4) * centre(5));   // about 1592.9 Hz
    const double highBase = std::sqrt(centre(5) * centre(6));  // about 2526.1 Hz
    EXPECT_NEAR(r.lowHz, highBase * 0.5, 1e-9);
    EXPECT_NEAR(r.highHz, lowBase * 2.0, 1e-9);
    EXPECT_NEAR(r.lowHz, 1263.0, 0.5);
    EXPECT_NEAR(r.highHz, 3186.0, 0.5);
    EXPECT_DOUBLE_EQ(r.focus, 0.72);
    // A steady tone: every block equally loud.
    EXPECT_EQ(r.response, "smooth");
    EXPECT_EQ(r.character, "gentle");  // more than 8.5 dB of excess
    EXPECT_LT(r.sensitivity, 0.72 - 0.025 * 8.5);
}

TEST(ResonanceLearning, AStemShorterThanOneBlockIsOneLoudBlock) {
    const ResonanceLearnResult r = learnResonanceProfile(*tone(centre(2), 0.3, 3000, 48000.0));
    EXPECT_EQ(r.response, "smooth");
    EXPECT_GT(r.maxReductionDB, 1.5);  // its band stood out: the block counted as loud
}

}  // namespace resonance_learning_test
}  // namespace velmar::playback
