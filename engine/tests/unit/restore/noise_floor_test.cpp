#include "restore/noise_floor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace noise_floor_test {

TEST(NoiseFloor, WhiteNoiseFloorFollowsTheRayleighPercentile) {
    // White noise of variance s2 gives STFT bins (periodic Hann, divided by the window sum) of
    // mean power s2 sum(w^2) / sum(w)^2 = 1.5 s2 / N; the magnitude is Rayleigh distributed,
    // so its 8th percentile is sqrt(-ln(0.92) x 1.5 s2 / N).
    const double sigma = 0.1;
    const AudioBuffer x = test::stereo(test::gaussian(10 * 44100, sigma, 1), test::gaussian(10 * 44100, sigma, 2));
    const auto floors = estimate_noise_floor(x, 44100.0);
    ASSERT_EQ(floors.size(), 2u);
    const double expected = std::sqrt(-std::log(0.92) * 1.5 * sigma * sigma / 2048.0);
    for (const auto& floor : floors) {
        ASSERT_EQ(floor.size(), 1025u);
        std::vector<double> inner(floor.begin() + 10, floor.end() - 10);
        std::nth_element(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(inner.size() / 2), inner.end());
        EXPECT_NEAR(inner[inner.size() / 2] / expected, 1.0, 0.03);
    }
}

TEST(NoiseFloor, SteadyToneOnABinReadsHalfItsAmplitude) {
    // 100 bins of 44100 / 2048 Hz: a tone there reads amplitude / 2 in every inner frame.
    const double hz = 100.0 * 44100.0 / 2048.0;
    const AudioBuffer x = test::mono(test::sine(44100, 44100.0, hz, 0.8));
    const auto floors = estimate_noise_floor(x, 44100.0);
    EXPECT_NEAR(floors[0][100], 0.4, 1e-6);
    EXPECT_LT(floors[0][300], 1e-6);
}

TEST(NoiseFloor, ShortAndEmptyStretchesArePaddedWithZeros) {
    const auto short_floor = estimate_noise_floor(test::mono(test::gaussian(1000, 0.1, 3)), 44100.0);
    ASSERT_EQ(short_floor[0].size(), 1025u);
    const auto empty = estimate_noise_floor(AudioBuffer(2, 0), 44100.0);
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[1], std::vector<double>(1025, 0.0));
}

}  // namespace
}  // namespace velmar::restore
