#include "processors/analog_depth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "unit/dsp/test_signals.h"

namespace velmar::dsp {
namespace analog_depth_test {

AudioBuffer music(std::size_t frames, double fs, unsigned seed) {
    AudioBuffer x(2, frames);
    const auto noise = test_signals::noise(frames, seed);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / fs;
        const double kick = (i % 11025 < 2000) ? std::exp(-static_cast<double>(i % 11025) / 600.0) : 0.0;
        const double v = 0.4 * kick * std::sin(2.0 * std::numbers::pi * 55.0 * t) +
                         0.15 * std::sin(2.0 * std::numbers::pi * 440.0 * t) + 0.05 * noise[i];
        x[0][i] = v;
        x[1][i] = 0.6 * v + 0.03 * std::sin(2.0 * std::numbers::pi * 3000.0 * t);
    }
    return x;
}

TEST(AnalogDepth, NothingToDoReturnsAnExactCopy) {
    const double fs = 44100.0;
    const AudioBuffer x = music(5000, fs, 1);
    EXPECT_EQ(analog_depth(x, fs, {.amount = 0.0}).channels, x.channels);
    EXPECT_EQ(analog_depth(x, fs, {.amount = -0.4}).channels, x.channels);
    EXPECT_EQ(analog_depth(AudioBuffer(2, 300), fs, {.amount = 1.0}).channels, AudioBuffer(2, 300).channels);
    EXPECT_TRUE(analog_depth(AudioBuffer(2, 0), fs, {.amount = 1.0}).empty());
}

TEST(AnalogDepth, EffectiveAmountAndShareLimits) {
    EXPECT_EQ(analog_depth_coefficients({.amount = 0.2}).effective_amount, 0.2);
    EXPECT_EQ(analog_depth_coefficients({.amount = 0.35}).effective_amount, 0.35);
    EXPECT_DOUBLE_EQ(analog_depth_coefficients({.amount = 1.0}).effective_amount, 1.55);
    EXPECT_DOUBLE_EQ(analog_depth_coefficients({.amount = 7.0}).effective_amount, 1.55);
    // t = 0.5: smoothstep 0.5, e = 0.675 (1 + 0.275)
    EXPECT_DOUBLE_EQ(analog_depth_coefficients({.amount = 0.675}).effective_amount, 0.675 * 1.275);
    double widest_wet = 0.0, widest_coupling = 0.0;
    for (double amount : {0.1, 0.5, 0.9, 1.0}) {
        for (double weight : {0.0, 0.55, 1.0}) {
            for (bool x2 : {false, true}) {
                for (const char* era : {"modern", "console", "tape", "vintage"}) {
                    const auto k = analog_depth_coefficients(
                        {.amount = amount, .weight = weight, .dimension = 1.0, .era = era, .drive_2x = x2});
                    widest_wet = std::max(widest_wet, k.wet);
                    widest_coupling = std::max(widest_coupling, k.coupling);
                }
            }
        }
    }
    EXPECT_EQ(widest_wet, 0.18);
    EXPECT_EQ(widest_coupling, 0.025);
    // Below the limits: e (0.03 + 0.06 w) and e d scale 0.018 ("console" scale 0.72).
    const auto k = analog_depth_coefficients({.amount = 0.3, .weight = 0.5, .dimension = 0.5});
    EXPECT_DOUBLE_EQ(k.wet, 0.3 * 0.06);
    EXPECT_DOUBLE_EQ(k.coupling, 0.3 * 0.5 * 0.72 * 0.018);
    EXPECT_EQ(analog_depth_coefficients({.amount = 0.8, .motion = 0.0}).max_cut_db, 0.0);
}

TEST(AnalogDepth, IdenticalChannelsStayIdentical) {
    const double fs = 48000.0;
    AudioBuffer x = music(20000, fs, 2);
    x[1] = x[0];
    for (const char* era : {"modern", "console", "tape", "vintage"}) {
        const AudioBuffer y = analog_depth(x, fs, {.amount = 1.0, .dimension = 1.0, .motion = 1.0, .era = era, .drive_2x = true});
        EXPECT_EQ(y[0], y[1]) << era;
        EXPECT_NE(y[0], x[0]) << era;
    }
}

// The channels' shaping and the transient measure run side by side on the band pool, or on the
// channel pool when called from a band task: the same bits either way, over several blocks
// (16,384 frames each, the last one short) with transients cut by the motion.
TEST(AnalogDepth, SameBitsWhereverItRuns) {
    const double fs = 44100.0;
    const AudioBuffer x = music(40000, fs, 3);
    const AnalogDepthSettings settings{.amount = 0.9, .weight = 0.7, .dimension = 0.8, .motion = 1.0, .era = "console"};
    const AudioBuffer here = analog_depth(x, fs, settings);
    AudioBuffer in_band_task;
    const std::function<void()> task[1] = {[&] { in_band_task = analog_depth(x, fs, settings); }};
    band_pool().run_all(task);
    EXPECT_EQ(in_band_task.channels, here.channels);
    EXPECT_NE(here[0], x[0]);
}

// Left-only low tone: the right channel receives the low-passed left at the coupling share k
// (and the left loses the same), so right / left = k / (1 - k) to within the 950 Hz low-pass;
// with dimension 0 the right channel stays silent.
TEST(AnalogDepth, CouplingShare) {
    const double fs = 44100.0;
    const std::size_t n = 44100;
    AudioBuffer x(2, n);
    for (std::size_t i = 0; i < n; ++i) x[0][i] = 0.2 * std::sin(2.0 * std::numbers::pi * 60.0 * static_cast<double>(i) / fs);
    struct Case {
        AnalogDepthSettings s;
        double k;
    };
    const Case cases[] = {{{.amount = 1.0, .dimension = 1.0, .era = "vintage"}, 0.025},
                          {{.amount = 0.3, .dimension = 0.5}, 0.3 * 0.5 * 0.72 * 0.018},
                          {{.amount = 0.6, .dimension = 0.8, .era = "modern"}, -1.0}};
    for (const Case& c : cases) {
        const double k = c.k > 0 ? c.k : analog_depth_coefficients(c.s).coupling;
        const AudioBuffer y = analog_depth(x, fs, c.s);
        double l = 0.0, r = 0.0;
        for (std::size_t i = n / 2; i < n; ++i) {
            l += y[0][i] * y[0][i];
            r += y[1][i] * y[1][i];
        }
        EXPECT_NEAR(std::sqrt(r / l) / (k / (1.0 - k)), 1.0, 0.01) << c.s.era;
    }
    AnalogDepthSettings none{.amount = 1.0, .dimension = 0.0};
    const AudioBuffer y = analog_depth(x, fs, none);
    for (double v : y[1]) ASSERT_EQ(v, 0.0);
}

TEST(AnalogDepth, EraNamesIgnoreCaseAndUnknownNamesActAsConsole) {
    const double fs = 44100.0;
    const AudioBuffer x = music(8000, fs, 3);
    EXPECT_EQ(analog_depth(x, fs, {.amount = 0.7, .era = "VinTage"}).channels,
              analog_depth(x, fs, {.amount = 0.7, .era = "vintage"}).channels);
    EXPECT_EQ(analog_depth(x, fs, {.amount = 0.7, .era = "future"}).channels,
              analog_depth(x, fs, {.amount = 0.7, .era = "console"}).channels);
    EXPECT_NE(analog_depth(x, fs, {.amount = 0.7, .era = "tape"}).channels,
              analog_depth(x, fs, {.amount = 0.7, .era = "console"}).channels);
}

TEST(AnalogDepth, OneChannelKeepsItsShape) {
    const double fs = 44100.0;
    const AudioBuffer stereo = music(6000, fs, 4);
    AudioBuffer mono(1, stereo.frames());
    mono[0] = stereo[0];
    const AudioBuffer y = analog_depth(mono, fs, {.amount = 0.8});
    ASSERT_EQ(y.channel_count(), 1u);
    EXPECT_NE(y[0], mono[0]);
}

TEST(AnalogDepthGain, StartsAtOneAndStaysWithinItsLimits) {
    const double fs = 44100.0;
    const AudioBuffer dry = music(3 * 44100, fs, 5);
    for (const auto& [scale, settle] : {std::pair{10.0, 0.72}, std::pair{0.1, 1.35}, std::pair{1.25, 0.8}}) {
        AudioBuffer wet = dry;
        for (auto& ch : wet.channels) {
            for (double& v : ch) v *= scale;
        }
        const auto g = analog_depth_gain(dry, wet, fs);
        for (std::size_t i = 0; i < 63; ++i) ASSERT_EQ(g[i], 1.0);
        for (double v : g) ASSERT_TRUE(v >= 0.72 && v <= 1.35) << v;
        EXPECT_NEAR(g.back(), settle, 2e-3) << scale;
    }
    EXPECT_TRUE(analog_depth_gain(AudioBuffer(2, 0), AudioBuffer(2, 0), fs).empty());
    EXPECT_THROW(analog_depth_gain(dry, AudioBuffer(2, 5), fs), EngineError);
}

// The whole processor's level match keeps every gain within 0.72..1.35: even at the deepest
// setting the output level stays near the input level.
TEST(AnalogDepth, OutputLevelFollowsTheInput) {
    const double fs = 44100.0;
    const AudioBuffer x = music(4 * 44100, fs, 6);
    const AudioBuffer y = analog_depth(x, fs, {.amount = 1.0, .weight = 1.0, .dimension = 1.0, .motion = 1.0,
                                               .era = "vintage", .drive_2x = true});
    double px = 0.0, py = 0.0;
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = x.frames() / 2; i < x.frames(); ++i) {
            px += x[c][i] * x[c][i];
            py += y[c][i] * y[c][i];
        }
    }
    EXPECT_NEAR(10.0 * std::log10(py / px), 0.0, 0.5);
}

TEST(AnalogMotionTransient, MeasuresOnsetsWithinZeroToOne) {
    const double fs = 44100.0;
    const AudioBuffer x = music(44100, fs, 7);
    std::vector<double> env(x.frames(), 0.3);
    const auto tau = analog_motion_transient(x, fs, env);
    double top = 0.0;
    for (double v : tau) {
        ASSERT_TRUE(v >= 0.0 && v <= 1.0);
        top = std::max(top, v);
    }
    EXPECT_GT(top, 0.1);
    EXPECT_THROW(analog_motion_transient(x, fs, std::vector<double>(3, 1.0)), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
