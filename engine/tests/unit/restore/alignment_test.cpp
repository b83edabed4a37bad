// Alignment: the fractional channel shift against exact delays and a band-limited tone, and
// the alignment analysis on channels made identical, inverted, delayed and both.
#include "restore/alignment.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "restore/audio_frames.h"

namespace velmar::restore {
namespace alignment_test {

std::vector<double> noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0.0, 0.1);
    std::vector<double> x(n);
    for (double& v : x) v = normal(gen);
    return x;
}

// b[t] = a[t - delay], zero before the start.
std::vector<double> delayed(const std::vector<double>& a, std::size_t delay) {
    std::vector<double> b(a.size(), 0.0);
    for (std::size_t t = delay; t < a.size(); ++t) b[t] = a[t - delay];
    return b;
}

TEST(ShiftChannel, WholeSampleShiftsMoveSamplesExactly) {
    // The FFT length is length + |shift| + 16: a prime 10007 in the first and last cases.
    struct Case {
        std::size_t length;
        int shift;
    };
    for (const Case c : {Case{9986, 5}, Case{10007, -72}, Case{9691, 300}}) {
        const std::vector<double> x = noise(c.length, 1);
        const std::vector<double> y = shift_channel(x, c.shift);
        ASSERT_EQ(y.size(), x.size());
        for (std::size_t t = 0; t < x.size(); ++t) {
            const auto source = static_cast<std::ptrdiff_t>(t) - c.shift;
            const double expected = source >= 0 && source < static_cast<std::ptrdiff_t>(x.size()) ? x[source] : 0.0;
            ASSERT_NEAR(y[t], expected, 1e-12) << "shift " << c.shift << " at " << t;
        }
    }
}

TEST(ShiftChannel, FractionalShiftOfABandLimitedTone) {
    // A 1 kHz tone at 48 kHz moved by 0.37 samples equals the tone read 0.37 samples earlier,
    // away from the ends where the cut signal rings.
    const double w = 2.0 * std::numbers::pi * 1000.0 / 48000.0;
    std::vector<double> x(9600);
    for (std::size_t t = 0; t < x.size(); ++t) x[t] = 0.5 * std::sin(w * static_cast<double>(t));
    const std::vector<double> y = shift_channel(x, 0.37);
    for (std::size_t t = 2000; t < 7600; ++t) {
        ASSERT_NEAR(y[t], 0.5 * std::sin(w * (static_cast<double>(t) - 0.37)), 2e-3) << t;
    }
}

TEST(ShiftChannel, TinyShiftsChangeNothingAndHugeShiftsLeaveSilence) {
    const std::vector<double> x = noise(1000, 2);
    EXPECT_EQ(shift_channel(x, 5e-10), x);
    EXPECT_EQ(shift_channel(x, 0.0), x);
    EXPECT_EQ(shift_channel(x, 1000.0), std::vector<double>(1000, 0.0));
    EXPECT_EQ(shift_channel(x, -1e15), std::vector<double>(1000, 0.0));
    EXPECT_TRUE(shift_channel(std::vector<double>{}, 3.0).empty());
}

AudioBuffer stereo(std::vector<double> left, std::vector<double> right) {
    AudioBuffer x;
    x.channels = {std::move(left), std::move(right)};
    return x;
}

TEST(ApplyAlignment, MovesTheRightChannelEarlierAndFlipsIt) {
    const std::vector<double> left = noise(4800, 3);
    const std::vector<double> right = noise(4800, 4);
    const AudioBuffer out = apply_alignment(stereo(left, right), 48000, true, 72.0);
    EXPECT_EQ(out[0], left);  // never touched
    for (std::size_t t = 0; t < 4800; ++t) {
        const double expected = t + 72 < 4800 ? -right[t + 72] : 0.0;  // the last 72 samples fall silent
        ASSERT_NEAR(out[1][t], expected, 1e-12) << t;
    }
    const AudioBuffer unchanged = apply_alignment(stereo(left, right), 48000, false, 0.009);
    EXPECT_EQ(unchanged[1], right);
    AudioBuffer mono;
    mono.channels = {left};
    EXPECT_EQ(apply_alignment(mono, 48000, true, 10.0).channels, mono.channels);
}

TEST(AnalyzeAlignment, IdenticalChannels) {
    const std::vector<double> a = noise(48000, 5);
    const AlignmentReport r = analyze_alignment(stereo(a, a), 48000);
    EXPECT_TRUE(r.stereo);
    EXPECT_NEAR(r.correlation, 1.0, 1e-12);
    EXPECT_FALSE(r.polarity_inverted);
    EXPECT_NEAR(r.delay_samples, 0.0, 1e-9);
    EXPECT_NEAR(r.correlation_gain, 0.0, 1e-12);
    EXPECT_GT(r.peak_confidence, 0.95);
}

TEST(AnalyzeAlignment, InvertedRightChannel) {
    const std::vector<double> a = noise(48000, 6);
    std::vector<double> b = a;
    for (double& v : b) v = -v;
    const AlignmentReport r = analyze_alignment(stereo(a, b), 48000);
    EXPECT_TRUE(r.polarity_inverted);
    EXPECT_NEAR(r.delay_samples, 0.0, 1e-9);
    EXPECT_NEAR(r.correlation, -1.0, 1e-12);
    EXPECT_NEAR(r.correlation_if_fixed, 1.0, 1e-12);
    EXPECT_NEAR(r.correlation_gain, 2.0, 1e-12);
    EXPECT_EQ(r.peak_confidence, 0.0);
}

TEST(AnalyzeAlignment, InvertedAndDelayedSevenSamples) {
    const std::vector<double> a = noise(44100 * 3, 7);
    std::vector<double> b = delayed(a, 7);
    for (double& v : b) v = -v;
    const AlignmentReport r = analyze_alignment(stereo(a, b), 44100);
    EXPECT_TRUE(r.polarity_inverted);
    EXPECT_NEAR(r.delay_samples, 7.0, 0.05);
    EXPECT_NEAR(r.delay_ms, 7.0 / 44.1, 0.002);
    EXPECT_GT(r.correlation_if_fixed, 0.99);
    EXPECT_EQ(r.peak_confidence, 0.0);
}

TEST(AnalyzeAlignment, DelayOfOnePointFiveMilliseconds) {
    const std::vector<double> a = noise(48000 * 2, 8);
    const AlignmentReport r = analyze_alignment(stereo(a, delayed(a, 72)), 48000);
    EXPECT_FALSE(r.polarity_inverted);
    EXPECT_NEAR(r.delay_samples, 72.0, 0.05);
    EXPECT_NEAR(r.delay_ms, 1.5, 0.002);
    EXPECT_GT(r.correlation_if_fixed, 0.99);
    EXPECT_GT(r.correlation_gain, 0.9);  // unrelated samples at a 72-sample offset
}

TEST(AnalyzeAlignment, OffsetsBeyondFiveMillisecondsAreNotFound) {
    const std::vector<double> a = noise(48000 * 2, 9);
    const AlignmentReport r = analyze_alignment(stereo(a, delayed(a, 384)), 48000);  // 8 ms
    EXPECT_LE(std::abs(r.delay_samples), 240.0);
    EXPECT_LT(r.peak_confidence, 0.25);
}

TEST(AnalyzeAlignment, MonoShortAndEmptyBuffers) {
    AudioBuffer mono;
    mono.channels = {noise(1000, 10)};
    const AlignmentReport m = analyze_alignment(mono, 44100);
    EXPECT_FALSE(m.stereo);
    EXPECT_EQ(m.correlation, 1.0);
    EXPECT_EQ(m.correlation_if_fixed, 1.0);
    EXPECT_EQ(m.peak_confidence, 0.0);

    // Far shorter than the 220-sample search: measured without reading past the signals.
    for (const std::size_t n : {1u, 2u, 3u, 50u}) {
        const std::vector<double> a = noise(n, 11);
        const AlignmentReport r = analyze_alignment(stereo(a, a), 44100);
        EXPECT_TRUE(std::isfinite(r.delay_samples)) << n;
        EXPECT_LE(std::abs(r.delay_samples), static_cast<double>(n)) << n;
    }
    try {
        analyze_alignment(AudioBuffer(2, 0), 44100);
        FAIL() << "expected a failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "ValueError");
        EXPECT_EQ(error.message(), NO_AUDIO_FRAMES_MESSAGE);
    }
}

}  // namespace
}  // namespace velmar::restore
