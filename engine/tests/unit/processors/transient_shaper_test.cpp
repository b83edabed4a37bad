#include "processors/transient_shaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace velmar::dsp {
namespace transient_shaper_test {

// Silence, then a 300 Hz tone burst from `on` to `off` frames, both channels (right at 0.7).
AudioBuffer burst(double fs, std::size_t n, std::size_t on, std::size_t off) {
    AudioBuffer x(2, n);
    for (std::size_t i = on; i < off; ++i) {
        const double v = 0.5 * std::sin(2.0 * std::numbers::pi * 300.0 * static_cast<double>(i) / fs);
        x[0][i] = v;
        x[1][i] = 0.7 * v;
    }
    return x;
}

// Gain in dB applied at frame i (channel 0), where the input is not too small.
double gain_db(const AudioBuffer& x, const AudioBuffer& y, std::size_t i) { return 20.0 * std::log10(y[0][i] / x[0][i]); }

TEST(TransientShape, ZeroAmountsReturnTheInputAndAmountsAreClamped) {
    const double fs = 44100.0;
    const AudioBuffer x = burst(fs, 20000, 5000, 15000);
    EXPECT_EQ(transient_shape(x, fs, {}).channels, x.channels);
    EXPECT_EQ(transient_shape(x, fs, {.attack_amt = 3.0, .sustain_amt = -3.0}).channels,
              transient_shape(x, fs, {.attack_amt = 1.0, .sustain_amt = -1.0}).channels);
}

TEST(TransientShape, SmoothingSpan) {
    EXPECT_EQ(transient_smoothing_frames(44100.0), 132u);
    EXPECT_EQ(transient_smoothing_frames(48000.0), 144u);
    EXPECT_EQ(transient_smoothing_frames(96000.0), 288u);
    EXPECT_EQ(transient_smoothing_frames(500.0), 3u);
}

// Attack boost lifts the onset by up to max_gain_db, sustain boost lifts the decay after it; a
// steady tone is left near 0 dB; every channel gets the same gain.
TEST(TransientShape, AttackAndSustainPortions) {
    const double fs = 44100.0;
    const std::size_t on = 10000, off = 40000;
    AudioBuffer x = burst(fs, 60000, on, off);
    // A quiet floor so that the tail after the burst has something to scale.
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double floor = 0.01 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / fs);
        x[0][i] += floor;
        x[1][i] += 0.7 * floor;
    }
    const AudioBuffer attack = transient_shape(x, fs, {.attack_amt = 1.0});
    double onset = -100.0;
    for (std::size_t i = on + 20; i < on + 400; ++i) {
        if (std::abs(x[0][i]) > 0.05) onset = std::max(onset, gain_db(x, attack, i));
    }
    EXPECT_GT(onset, 3.0);
    EXPECT_LE(onset, 6.0 + 1e-9);

    // Steady part of the burst (fast and slow envelopes agree): close to 0 dB.
    for (std::size_t i = on + 20000; i < off - 1000; i += 37) {
        if (std::abs(x[0][i]) > 0.1) {
            ASSERT_LT(std::abs(gain_db(x, attack, i)), 0.5) << i;
        }
    }

    const AudioBuffer sustain = transient_shape(x, fs, {.sustain_amt = 1.0});
    double tail = -100.0;
    for (std::size_t i = off + 200; i < off + 4000; ++i) tail = std::max(tail, gain_db(x, sustain, i));
    EXPECT_GT(tail, 3.0);
    EXPECT_LE(tail, 6.0 + 1e-9);

    const AudioBuffer cut = transient_shape(x, fs, {.attack_amt = -1.0, .sustain_amt = 0.5, .max_gain_db = 9.0});
    for (std::size_t i = 0; i < x.frames(); ++i) {
        if (std::abs(x[0][i]) < 1e-3) continue;
        const double g0 = cut[0][i] / x[0][i], g1 = cut[1][i] / x[1][i];
        ASSERT_NEAR(g0, g1, 1e-12 * g0);
        ASSERT_LE(std::abs(20.0 * std::log10(g0)), 9.0 + 1e-9);
    }
}

// The moving average is centred: a click at frame m first changes the gain floor(K / 2) - 1
// frames before it (K = 132 at 44.1 kHz, so from m - 65 on).
TEST(TransientShape, GainSmoothingIsCentred) {
    const double fs = 44100.0;
    const std::size_t n = 100000, m = 90000;
    AudioBuffer x(1, n);
    for (std::size_t i = 0; i < n; ++i) x[0][i] = 0.001;
    x[0][m] = 0.9;
    const AudioBuffer y = transient_shape(x, fs, {.attack_amt = 1.0});
    EXPECT_LT(std::abs(gain_db(x, y, m - 66) - gain_db(x, y, m - 67)), 1e-6);
    EXPECT_GT(gain_db(x, y, m - 65) - gain_db(x, y, m - 66), 0.01);
}

}  // namespace
}  // namespace velmar::dsp
