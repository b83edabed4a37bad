#include "restore/clip_threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace clip_threshold_test {

std::vector<double> square(std::size_t n, double level) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = (i / 50) % 2 == 0 ? level : -level;
    return x;
}

TEST(ClipThreshold, SquareWaveIsAFlatTopJustBelowItsLevel) {
    const auto x = square(1000, 0.9);
    const ClipThreshold r = analyze_clip_threshold(test::stereo(x, x));
    EXPECT_TRUE(r.clipping_detected);
    // 20 log10(0.995 x 0.9) = 20 log10(0.8955), about -0.9587 dBFS.
    EXPECT_NEAR(r.clip_threshold_db, 20.0 * std::log10(0.8955), 1e-12);
    EXPECT_NEAR(r.clip_threshold_db, -0.9587, 1e-4);
    EXPECT_EQ(r.candidate_samples, 2000);
    EXPECT_EQ(r.candidate_percent, 100.0);
    EXPECT_EQ(suggest_clip_threshold_db(test::mono(x)), r.clip_threshold_db);
}

TEST(ClipThreshold, NoiseAndSilenceHaveNoFlatTop) {
    const ClipThreshold noise = analyze_clip_threshold(test::stereo(test::gaussian(44100, 0.1, 1), test::gaussian(44100, 0.1, 2)));
    EXPECT_FALSE(noise.clipping_detected);
    EXPECT_EQ(noise.clip_threshold_db, -0.13);
    EXPECT_LT(noise.candidate_samples, 4);
    const ClipThreshold silence = analyze_clip_threshold(test::stereo(std::vector<double>(100, 0.0), std::vector<double>(100, 0.0)));
    EXPECT_FALSE(silence.clipping_detected);
    EXPECT_EQ(silence.clip_threshold_db, -0.13);
    EXPECT_EQ(silence.candidate_samples, 0);
    EXPECT_EQ(silence.candidate_percent, 0.0);
    const ClipThreshold empty = analyze_clip_threshold(AudioBuffer(2, 0));
    EXPECT_EQ(empty.candidate_percent, 0.0);
}

TEST(ClipThreshold, ToleranceCountsAndLimits) {
    // Tolerance max(2e-7, 1e-4 x peak): at peak 0.5 the window is 5e-5 wide.
    std::vector<double> x(100, 0.1);
    x[10] = 0.5;
    x[20] = -0.49996;  // within 5e-5
    x[30] = 0.49994;   // just outside
    x[40] = 0.49999;
    const ClipThreshold three = analyze_clip_threshold(test::mono(x));
    EXPECT_EQ(three.candidate_samples, 3);
    EXPECT_FALSE(three.clipping_detected);  // fewer than 4
    EXPECT_EQ(three.candidate_percent, 3.0);
    x[50] = -0.5;
    const ClipThreshold four = analyze_clip_threshold(test::mono(x));
    EXPECT_TRUE(four.clipping_detected);
    EXPECT_NEAR(four.clip_threshold_db, 20.0 * std::log10(0.5), 1e-12);  // 0.4975 raised to 0.5
    // A full-scale flat top is limited to 0.999.
    const ClipThreshold full = analyze_clip_threshold(test::mono(square(100, 1.0)));
    EXPECT_NEAR(full.clip_threshold_db, 20.0 * std::log10(0.995), 1e-12);
    const ClipThreshold over = analyze_clip_threshold(test::mono(square(100, 1.2)));
    EXPECT_NEAR(over.clip_threshold_db, 20.0 * std::log10(0.999), 1e-12);
}

TEST(ClipThreshold, MonoReadAsTwoChannelsDoublesTheCountNotThePercentage) {
    auto x = test::gaussian(1000, 0.1, 3);
    for (std::size_t i = 0; i < 10; ++i) x[100 * i] = 0.7;
    const ClipThreshold one = analyze_clip_threshold(test::mono(x));
    const ClipThreshold two = analyze_clip_threshold(test::stereo(x, x));
    EXPECT_EQ(two.candidate_samples, 2 * one.candidate_samples);
    EXPECT_EQ(two.candidate_percent, one.candidate_percent);
    EXPECT_EQ(one.candidate_samples, 10);
}

TEST(ClipThreshold, RegionLimitsTheAnalysedFrames) {
    std::vector<double> x = test::gaussian(1000, 0.05, 8);
    for (std::size_t i = 600; i < 610; ++i) x[i] = 0.8;
    EXPECT_FALSE(analyze_clip_threshold(test::mono(x), 0, 600).clipping_detected);
    const ClipThreshold r = analyze_clip_threshold(test::mono(x), 500, 5000);
    EXPECT_TRUE(r.clipping_detected);
    EXPECT_EQ(r.candidate_percent, 2.0);  // 10 of the 500 frames read
}

}  // namespace
}  // namespace velmar::restore
