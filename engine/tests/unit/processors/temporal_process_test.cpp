#include "processors/temporal_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace velmar::dsp {
namespace temporal_process_test {

constexpr double FS = 44100.0;

AudioBuffer constant(std::size_t frames, double left, double right) {
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        x[0][i] = left;
        x[1][i] = right;
    }
    return x;
}

// Stereo material with hits: decaying noise bursts every 0.25 s over a quiet bed.
AudioBuffer hits(std::size_t frames) {
    AudioBuffer x(2, frames);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
        const double t = static_cast<double>(i % 11025) / FS;
        const double bed = 0.05 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / FS);
        x[0][i] = bed + 0.8 * noise * std::exp(-t / 0.03);
        x[1][i] = 0.7 * bed - 0.5 * noise * std::exp(-t / 0.05);
    }
    return x;
}

TemporalSettings busy_settings() {
    TemporalSettings s;
    s.enabled = true;
    s.sensitivity = 0.7;
    s.transient = {.bass_db = 2.0, .treble_db = -1.5, .color = 0.4, .width = 0.6};
    s.sustain = {.bass_db = -1.0, .treble_db = 2.5, .color = 0.2, .width = 1.3};
    return s;
}

TEST(TemporalProcess, NothingToDoReturnsTheInput) {
    const AudioBuffer x = hits(5000);
    TemporalSettings off = busy_settings();
    off.enabled = false;
    EXPECT_EQ(temporal_process(x, FS, off).channels, x.channels);
    TemporalSettings neutral;
    neutral.enabled = true;
    EXPECT_EQ(temporal_process(x, FS, neutral).channels, x.channels);
    EXPECT_TRUE(temporal_process(AudioBuffer(2, 0), FS, busy_settings()).empty());
}

TEST(TemporalProcess, QuietPassagesAreAllSustain) {
    // At or under 3e-5 nothing is transient: transient settings leave the audio untouched...
    AudioBuffer x(2, 4000);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = 2.9e-5 * std::sin(0.05 * static_cast<double>(i));
        x[1][i] = -1.5e-5 * std::cos(0.11 * static_cast<double>(i));
    }
    TemporalSettings s;
    s.enabled = true;
    s.transient = {.bass_db = 3.0, .treble_db = -3.0, .color = 0.5, .width = 0.5};
    EXPECT_EQ(temporal_process(x, FS, s).channels, x.channels);

    // ...and the sustain width acts on all of it: side x 1.5, mid unchanged.
    TemporalSettings w;
    w.enabled = true;
    w.sustain.width = 1.5;
    const AudioBuffer y = temporal_process(x, FS, w);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double mid = (x[0][i] + x[1][i]) / 2.0, side = (x[0][i] - x[1][i]) / 2.0;
        EXPECT_NEAR(y[0][i], mid + 1.5 * side, 1e-18);
        EXPECT_NEAR(y[1][i], mid - 1.5 * side, 1e-18);
    }
}

TEST(TemporalProcess, SustainShelvesReachTheirGainAtTheBandEdges) {
    // A quiet constant is pure sustain; the low shelf's gain at 0 Hz is its full gain.
    TemporalSettings s;
    s.enabled = true;
    s.sustain.bass_db = 3.0;
    const AudioBuffer dc = temporal_process(constant(20000, 1e-5, -2e-5), FS, s);
    EXPECT_NEAR(dc[0].back() / 1e-5, std::pow(10.0, 3.0 / 20.0), 1e-9);
    EXPECT_NEAR(dc[1].back() / -2e-5, std::pow(10.0, 3.0 / 20.0), 1e-9);

    // The high shelf's gain at the Nyquist frequency is its full gain.
    TemporalSettings t;
    t.enabled = true;
    t.sustain.treble_db = -2.0;
    AudioBuffer alternating(1, 20000);
    for (std::size_t i = 0; i < alternating.frames(); ++i) alternating[0][i] = i % 2 ? -1e-5 : 1e-5;
    const AudioBuffer hf = temporal_process(alternating, FS, t);
    EXPECT_NEAR(hf[0].back() / alternating[0].back(), std::pow(10.0, -2.0 / 20.0), 1e-9);
}

TEST(TemporalProcess, SteadyMaskFollowsTheSensitivity) {
    // On a steady level fast = slow, so wanted = 3 (1 - (1.6 - 0.8 s)): 0 at s = 0.5, 0.6 at
    // s = 1 and 0.36 at s = 0.9. A +3 dB transient low shelf then gives a DC gain of
    // mask x 10^(3/20) + (1 - mask).
    const double a2 = std::pow(10.0, 3.0 / 20.0);
    struct Case {
        double sensitivity;
        double mask;
    };
    for (const Case c : {Case{0.5, 0.0}, Case{1.0, 0.6}, Case{0.9, 0.36}}) {
        TemporalSettings s;
        s.enabled = true;
        s.sensitivity = c.sensitivity;
        s.transient.bass_db = 3.0;
        const AudioBuffer y = temporal_process(constant(3 * 44100, 0.25, 0.25), FS, s);
        EXPECT_NEAR(y[0].back() / 0.25, c.mask * a2 + (1.0 - c.mask), 1e-9) << c.sensitivity;
    }
}

TEST(TemporalProcess, ColourBlendsTheFirmCurveOnSteadyMaterial) {
    // Steady 0.25 is all sustain after the start; colour 0.5 gives drive 4 and
    // 0.25 + 0.5 (tanh(4 x 0.25) / 4 - 0.25) once the anti-aliasing sees a constant.
    TemporalSettings s;
    s.enabled = true;
    s.sustain.color = 0.5;
    const AudioBuffer y = temporal_process(constant(2 * 44100, 0.25, -0.25), FS, s);
    const double expected = 0.25 + 0.5 * (std::tanh(1.0) / 4.0 - 0.25);
    EXPECT_NEAR(y[0].back(), expected, 1e-12);
    EXPECT_NEAR(y[1].back(), -expected, 1e-12);
}

TEST(TemporalProcess, BlockSizeDoesNotChangeTheResult) {
    const AudioBuffer x = hits(70000);
    const TemporalSettings s = busy_settings();
    const AudioBuffer whole = temporal_process(x, FS, s);
    EXPECT_NE(whole.channels, x.channels);
    for (std::size_t block : {std::size_t{1000}, std::size_t{777}, std::size_t{1}}) {
        EXPECT_EQ(temporal_process(x, FS, s, block).channels, whole.channels) << block;
    }
    AudioBuffer mono(1, x.frames());
    mono[0] = x[0];
    EXPECT_EQ(temporal_process(mono, FS, s, 4096).channels, temporal_process(mono, FS, s).channels);
}

}  // namespace
}  // namespace velmar::dsp
