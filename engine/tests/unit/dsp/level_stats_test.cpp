#include "dsp/level_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace level_stats_test {

TEST(LevelStats, RmsIsAPlainMeanOfSquaresOverEveryChannel) {
    AudioBuffer x;
    x.channels = {{0.5, -0.5, 0.5, -0.5}, {0.0, 0.0, 0.0, 0.0}};
    // mean square 0.125 over 8 samples; no per-channel step, no weighting.
    EXPECT_NEAR(rms_db(x), 20.0 * std::log10(std::sqrt(0.125 + 1e-12)), 1e-12);
    const std::vector<double> mono = {1.0, -1.0};
    EXPECT_NEAR(rms_db(mono), 0.0, 1e-9);
}

TEST(LevelStats, SilenceReadsMinus120AndEmptyAudioFails) {
    EXPECT_DOUBLE_EQ(rms_db(AudioBuffer(2, 100)), -120.0);
    EXPECT_THROW(rms_db(AudioBuffer()), EngineError);
    EXPECT_THROW(crest_factor_db(AudioBuffer()), EngineError);
    EXPECT_THROW(rms_db(std::span<const double>()), EngineError);
    // Silence: peak floor -240 dB minus -120 dB.
    EXPECT_DOUBLE_EQ(crest_factor_db(AudioBuffer(1, 10)), -120.0);
}

TEST(LevelStats, CrestFactorOfASineIsThreeDb) {
    std::vector<double> s(48000);
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = 0.8 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0);
    }
    EXPECT_NEAR(crest_factor_db(s), 10.0 * std::log10(2.0), 1e-6);
    AudioBuffer x;
    x.channels = {s, std::vector<double>(s.size(), 0.0)};
    // The silent channel halves the mean square: +3 dB of crest.
    EXPECT_NEAR(crest_factor_db(x), 20.0 * std::log10(2.0), 1e-6);
    s[7] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(crest_factor_db(s)));
}

}  // namespace
}  // namespace velmar::dsp
