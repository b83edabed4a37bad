#include "processors/stereo_detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace stereo_detail_test {

constexpr double FS = 44100.0;
constexpr double PI = std::numbers::pi;

AudioBuffer stereo(std::size_t frames, double mid_hz, double mid_amp, double side_hz, double side_amp) {
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / FS;
        const double m = mid_amp * std::sin(2.0 * PI * mid_hz * t);
        const double s = side_amp * std::sin(2.0 * PI * side_hz * t + 0.3);
        x[0][i] = m + s;
        x[1][i] = m - s;
    }
    return x;
}

AudioBuffer noise(std::size_t frames, std::uint32_t seed) {
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            x[c][i] = 0.5 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
        }
    }
    return x;
}

// Amplitude of a steady sinusoid of frequency f in v[from .. from + count): least-squares fit.
double amplitude(const std::vector<double>& v, double f, std::size_t from, std::size_t count) {
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const double w = 2.0 * PI * f * static_cast<double>(i) / FS;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s, cc += c * c, sc += s * c, ys += v[i] * s, yc += v[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

// |H| of the second-order Butterworth high-pass made by the bilinear transform (the RBJ
// high-pass at Q 1/sqrt 2), at f for corner f0.
double butterworth_highpass_gain(double f, double f0) {
    const double r = std::tan(PI * f0 / FS) / std::tan(PI * f / FS);
    return 1.0 / std::sqrt(1.0 + r * r * r * r);
}

// (a + z^-1) / (1 + a z^-1) at f, a = (t - 1) / (t + 1), t = tan(pi fc / fs).
std::complex<double> allpass(double f, double fc) {
    const double t = std::tan(PI * fc / FS);
    const double a = (t - 1.0) / (t + 1.0);
    const std::complex<double> zi = std::polar(1.0, -2.0 * PI * f / FS);
    return (a + zi) / (1.0 + a * zi);
}

TEST(StereoDetail, NothingToDoReturnsTheInput) {
    const AudioBuffer x = noise(3000, 7);
    const StereoWidths narrowed{0.5, 1.0, 1.0, 1.0, 1.0};
    const StereoWidths unity{1.0, 1.0, 1.0, 1.0, 1.0};
    const StereoDetailSettings on{.recover_enabled = true, .stereoize_enabled = true, .recover = 0.3, .stereoize = 0.3};

    AudioBuffer mono(1, 3000);
    mono[0] = x[0];
    EXPECT_EQ(stereo_detail(mono, mono, FS, narrowed, on).channels, mono.channels);
    // Recovery without any lost width, stereoize off.
    const StereoDetailSettings recover_only{.recover_enabled = true, .recover = 0.5};
    EXPECT_EQ(stereo_detail(x, x, FS, unity, recover_only).channels, x.channels);
    // Widened bands lose nothing: losses are floored at 0.
    EXPECT_EQ(stereo_detail(x, x, FS, {1.5, 1.0, 2.0, 1.0, 1.0}, recover_only).channels, x.channels);
    // Both switches off, or both amounts 0.
    EXPECT_EQ(stereo_detail(x, x, FS, narrowed, {.recover = 0.5, .stereoize = 0.5}).channels, x.channels);
    EXPECT_EQ(stereo_detail(x, x, FS, narrowed,
                            {.recover_enabled = true, .stereoize_enabled = true, .recover = 0.0, .stereoize = -1.0})
                  .channels,
              x.channels);
}

TEST(StereoDetail, RecoveryReturnsLostSideToTheCentre) {
    // The width stage made the song mono (overall width 0: every band lost all its side).
    // A 2 kHz side tone of 0.5 comes back in the centre as recovery x 0.5 x |HP250(2 kHz)|
    // (the all-pass keeps the magnitude), identically in both channels.
    const std::size_t n = 44100;
    const AudioBuffer original = stereo(n, 300.0, 0.3, 2000.0, 0.5);
    AudioBuffer narrowed(2, n);
    for (std::size_t i = 0; i < n; ++i) narrowed[0][i] = narrowed[1][i] = (original[0][i] + original[1][i]) / 2.0;
    const StereoDetailSettings s{.recover_enabled = true, .recover = 0.4};
    const AudioBuffer y = stereo_detail(narrowed, original, FS, {0.0, 1.0, 1.0, 1.0, 1.0}, s);
    std::vector<double> added(n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(y[0][i], y[1][i]);
        added[i] = y[0][i] - narrowed[0][i];
    }
    EXPECT_NEAR(amplitude(added, 2000.0, 22050, 22050), 0.4 * 0.5 * butterworth_highpass_gain(2000.0, 250.0), 2e-4);
    // The recovery amount is clamped to 0.5.
    const AudioBuffer most = stereo_detail(narrowed, original, FS, {0.0, 1.0, 1.0, 1.0, 1.0},
                                           {.recover_enabled = true, .recover = 3.0});
    const AudioBuffer half = stereo_detail(narrowed, original, FS, {0.0, 1.0, 1.0, 1.0, 1.0},
                                           {.recover_enabled = true, .recover = 0.5});
    EXPECT_EQ(most.channels, half.channels);
}

TEST(StereoDetail, StereoizeAddsAnAllpassedMidToTheSide) {
    // A mono 3 kHz tone of 0.5: the mid stays, and the side becomes
    // 0.5 x stereoize x |HP250| x |AP700 AP2300 - 1| x 0.5 at 3 kHz.
    const std::size_t n = 44100;
    const AudioBuffer x = stereo(n, 3000.0, 0.5, 100.0, 0.0);
    const StereoDetailSettings s{.stereoize_enabled = true, .stereoize = 0.5};
    const AudioBuffer y = stereo_detail(x, x, FS, {1.0, 1.0, 1.0, 1.0, 1.0}, s);
    std::vector<double> side(n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_NEAR((y[0][i] + y[1][i]) / 2.0, x[0][i], 1e-15);
        side[i] = (y[0][i] - y[1][i]) / 2.0;
    }
    const double expected =
        0.5 * 0.5 * 0.5 * butterworth_highpass_gain(3000.0, 250.0) * std::abs(allpass(3000.0, 700.0) * allpass(3000.0, 2300.0) - 1.0);
    EXPECT_NEAR(amplitude(side, 3000.0, 22050, 22050), expected, 2e-4);
}

TEST(StereoDetail, BlockSizeDoesNotChangeTheResult) {
    const AudioBuffer original = noise(80000, 99);
    AudioBuffer narrowed = original;
    for (std::size_t i = 0; i < narrowed.frames(); ++i) {
        const double m = (original[0][i] + original[1][i]) / 2.0, s = (original[0][i] - original[1][i]) / 2.0;
        narrowed[0][i] = m + 0.3 * s;
        narrowed[1][i] = m - 0.3 * s;
    }
    const StereoWidths widths{0.8, 0.2, 0.6, 1.1, 0.9};
    const StereoDetailSettings s{.recover_enabled = true, .stereoize_enabled = true, .recover = 0.35, .stereoize = 0.25};
    const AudioBuffer whole = stereo_detail(narrowed, original, FS, widths, s);
    EXPECT_NE(whole.channels, narrowed.channels);
    for (std::size_t block : {std::size_t{1000}, std::size_t{4097}, std::size_t{1}}) {
        EXPECT_EQ(stereo_detail(narrowed, original, FS, widths, s, block).channels, whole.channels) << block;
    }
}

TEST(StereoDetail, OriginalOfAnotherLengthIsRefused) {
    const AudioBuffer x = noise(1000, 3);
    const AudioBuffer shorter = noise(999, 3);
    EXPECT_THROW(stereo_detail(x, shorter, FS, {0.5, 1.0, 1.0, 1.0, 1.0}, {.recover_enabled = true}), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
