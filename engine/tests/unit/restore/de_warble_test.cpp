#include "restore/de_warble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace de_warble_test {

constexpr double RATE = 44100.0;

// Eight harmonics of `base_hz` (amplitudes 0.3 / h) whose pitch wobbles by `cents` at `wobble_hz`:
// the phase is the integral of the instantaneous frequency base 2^(cents sin(2 pi f t) / 1200).
std::vector<double> wobbling_tone(std::size_t n, double base_hz, double cents, double wobble_hz) {
    std::vector<double> x(n, 0.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / RATE;
        for (int h = 1; h <= 8; ++h) x[i] += 0.3 / h * std::sin(h * phase);
        const double f = base_hz * std::exp2(cents * std::sin(2.0 * std::numbers::pi * wobble_hz * t) / 1200.0);
        phase += 2.0 * std::numbers::pi * f / RATE;
    }
    return x;
}

// How far the 2nd harmonic is spread into its first wobble sidebands: the mean amplitude at
// 2 base +- wobble over the carrier's, measured by lock-in over whole periods of both.
double sideband_ratio(const std::vector<double>& x, double base_hz, double wobble_hz, std::size_t from, std::size_t to) {
    const double carrier = test::tone_amplitude(x, RATE, 2.0 * base_hz, from, to);
    const double upper = test::tone_amplitude(x, RATE, 2.0 * base_hz + wobble_hz, from, to);
    const double lower = test::tone_amplitude(x, RATE, 2.0 * base_hz - wobble_hz, from, to);
    return 0.5 * (upper + lower) / carrier;
}

TEST(DeWarble, AmountZeroAndShortInputsComeBackUnchanged) {
    const auto tone = wobbling_tone(static_cast<std::size_t>(2.0 * RATE), 220.0, 30.0, 3.0);
    const AudioBuffer x = test::stereo(tone, tone);
    EXPECT_EQ(de_warble(x, RATE, 0.0).channels, x.channels);
    const std::size_t short_frames = static_cast<std::size_t>(std::floor(0.35 * RATE)) - 1;
    const AudioBuffer brief = test::mono(std::vector<double>(tone.begin(), tone.begin() + short_frames));
    EXPECT_EQ(de_warble(brief, RATE, 1.0).channels, brief.channels);
}

TEST(DeWarble, SteadyPitchIsLeftAlone) {
    const AudioBuffer x = test::mono(wobbling_tone(static_cast<std::size_t>(3.0 * RATE), 220.0, 0.0, 3.0));
    EXPECT_EQ(de_warble(x, RATE, 1.0).channels, x.channels);
}

TEST(DeWarble, ReducesAPitchWobble) {
    const std::size_t n = static_cast<std::size_t>(8.0 * RATE);
    const auto tone = wobbling_tone(n, 220.0, 30.0, 3.0);
    const AudioBuffer x = test::stereo(tone, tone);
    const AudioBuffer y = de_warble(x, RATE, 1.0);
    // 3 s in the middle: 9 wobble periods and 1320 periods of the 2nd harmonic.
    const std::size_t from = static_cast<std::size_t>(2.5 * RATE), to = from + static_cast<std::size_t>(3.0 * RATE);
    const double before = sideband_ratio(x[0], 220.0, 3.0, from, to);
    const double after = sideband_ratio(y[0], 220.0, 3.0, from, to);
    EXPECT_GT(before, 0.2);
    EXPECT_LT(after, 0.5 * before) << before << " -> " << after;
}

TEST(DeWarble, KeepsLengthEndsAndOneWarpForBothChannels) {
    const std::size_t n = static_cast<std::size_t>(4.0 * RATE) + 17;
    const auto tone = wobbling_tone(n, 196.0, 40.0, 4.0);
    std::vector<double> half(n);
    for (std::size_t i = 0; i < n; ++i) half[i] = 0.5 * tone[i];
    const AudioBuffer x = test::stereo(tone, half);
    const AudioBuffer y = de_warble(x, RATE, 1.0, 60.0, 0.2);
    ASSERT_EQ(y.frames(), n);
    ASSERT_NE(y.channels, x.channels);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(y[c].front(), x[c].front());
        EXPECT_EQ(y[c].back(), x[c].back());
    }
    // The same read positions for both: halving a channel halves its output exactly.
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(y[1][i], 0.5 * y[0][i]) << i;
}

}  // namespace
}  // namespace velmar::restore
