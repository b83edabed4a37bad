#include "processors/bass_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmar::dsp {
namespace bass_control_test {

// A bass tone at `freq` whose level steps from quiet_db to loud_db halfway, plus a soft 2 kHz tone.
AudioBuffer bass_step(double fs, double seconds, double freq, double quiet, double loud) {
    const auto n = static_cast<std::size_t>(seconds * fs);
    AudioBuffer x(2, n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / fs;
        const double a = i < n / 2 ? quiet : loud;
        const double v = a * std::sin(2.0 * std::numbers::pi * freq * t) + 0.05 * std::sin(2.0 * std::numbers::pi * 2000.0 * t);
        x[0][i] = v;
        x[1][i] = 0.9 * v;
    }
    return x;
}

TEST(BassControl, AmountZeroReturnsTheInputAndNoReduction) {
    const double fs = 44100.0;
    const AudioBuffer x = bass_step(fs, 1.0, 60.0, 0.1, 0.8);
    for (double amount : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        const BassControlResult r = bass_control(x, fs, {.amount = amount});
        EXPECT_EQ(r.audio.channels, x.channels);
        EXPECT_EQ(r.reduction_db, 0.0);
    }
    const BassControlResult empty = bass_control(AudioBuffer(2, 0), fs, {.amount = 1.0});
    EXPECT_TRUE(empty.audio.empty());
    EXPECT_EQ(empty.reduction_db, 0.0);
}

TEST(BassControl, FrequencyIsClampedTo30To500Hz) {
    const double fs = 44100.0;
    const AudioBuffer x = bass_step(fs, 1.0, 60.0, 0.1, 0.8);
    const auto run = [&](double f) { return bass_control(x, fs, {.amount = 0.8, .freq_hz = f}).audio.channels; };
    EXPECT_EQ(run(20.0), run(30.0));
    EXPECT_EQ(run(1000.0), run(500.0));
    EXPECT_NE(run(120.0), run(500.0));
    // ... and to 0.45 fs at low rates.
    const AudioBuffer low_rate = bass_step(1000.0, 4.0, 60.0, 0.1, 0.8);
    EXPECT_EQ(bass_control(low_rate, 1000.0, {.amount = 0.8, .freq_hz = 480.0}).audio.channels,
              bass_control(low_rate, 1000.0, {.amount = 0.8, .freq_hz = 450.0}).audio.channels);
}

// The cut never exceeds its cap (8 dB, 8 x amount, or the given cap up to 8 dB), neither as
// reported nor as the level the bass tone actually loses.
TEST(BassControl, NeverCutsMoreThanItsCap) {
    const double fs = 44100.0;
    const AudioBuffer x = bass_step(fs, 4.0, 50.0, 0.02, 0.95);
    struct Case {
        double amount;
        std::optional<double> cap;
        double limit_db;
    };
    for (const Case c : {Case{1.0, std::nullopt, 8.0}, Case{0.5, std::nullopt, 4.0}, Case{1.0, 12.0, 8.0},
                         Case{1.0, 2.5, 2.5}, Case{0.25, 6.0, 6.0}}) {
        const BassControlResult r = bass_control(x, fs, {.amount = c.amount, .max_reduction_db = c.cap});
        EXPECT_GT(r.reduction_db, 0.5 * c.limit_db) << c.amount;
        EXPECT_LE(r.reduction_db, c.limit_db + 1e-12) << c.amount;
        // Level lost by the bass tone, 10 ms windows over the loud half.
        const std::size_t win = 441;
        for (std::size_t start = x.frames() / 2 + 2 * win; start + win < x.frames(); start += win) {
            double px = 0.0, py = 0.0;
            for (std::size_t i = start; i < start + win; ++i) {
                px = std::max(px, std::abs(x[0][i]));
                py = std::max(py, std::abs(r.audio[0][i]));
            }
            ASSERT_GE(20.0 * std::log10(py / px), -c.limit_db - 0.2) << c.amount << " at " << start;
        }
    }
}

TEST(BassControl, NegativeCapGivesNoReductionAtAll) {
    const double fs = 44100.0;
    const AudioBuffer x = bass_step(fs, 2.0, 50.0, 0.02, 0.95);
    const BassControlResult r = bass_control(x, fs, {.amount = 1.0, .max_reduction_db = -3.0});
    EXPECT_EQ(r.reduction_db, 0.0);
    EXPECT_FALSE(std::signbit(r.reduction_db));  // reported as 0.0, never -0.0
    // A reduction of 0 is an exact identity.
    EXPECT_EQ(r.audio.channels, x.channels);
}

// A perfectly steady low band (here a constant) sits 1 dB below the threshold, inside the 6 dB
// knee: the cut is (1/ratio - 1) (3 - 1)^2 / 12 dB, 0.2667 dB at amount 1 (ratio 5), and the shelf
// passes DC at exactly its cut.
TEST(BassControl, SteadyBandIsCutInsideTheKnee) {
    const double fs = 44100.0;
    const std::size_t n = 12 * 44100;
    for (const double amount : {1.0, 0.5, 0.25}) {
        const double ratio = 1.0 + 4.0 * amount;
        const double want_db = (1.0 / ratio - 1.0) * 4.0 / 12.0;
        AudioBuffer x(1, n);
        std::fill(x[0].begin(), x[0].end(), 0.4);
        const BassControlResult r = bass_control(x, fs, {.amount = amount});
        ASSERT_EQ(r.audio.channel_count(), 1u);
        EXPECT_NEAR(20.0 * std::log10(r.audio[0].back() / 0.4), want_db, 1e-4) << amount;
    }
}

TEST(BassControl, ResponsesDiffer) {
    const double fs = 44100.0;
    const AudioBuffer x = bass_step(fs, 2.0, 50.0, 0.02, 0.95);
    const auto run = [&](const char* r) { return bass_control(x, fs, {.amount = 1.0, .response = r}).audio.channels; };
    EXPECT_NE(run("tight"), run("natural"));
    EXPECT_NE(run("smooth"), run("natural"));
    EXPECT_EQ(run("bouncy"), run("natural"));
}

}  // namespace
}  // namespace velmar::dsp
