#include "dsp/spectral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace spectral_test {

std::vector<double> noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<double> x(n);
    for (double& v : x) {
        v = static_cast<double>(gen()) / 4294967295.0 * 2.0 - 1.0;
    }
    return x;
}

TEST(PeriodicHann, ShapeAndDegenerateLengths) {
    EXPECT_TRUE(periodic_hann(0).empty());
    EXPECT_EQ(periodic_hann(1), std::vector<double>{1.0});
    const auto w = periodic_hann(8);
    EXPECT_EQ(w[0], 0.0);
    EXPECT_NEAR(w[4], 1.0, 1e-15);
    EXPECT_NEAR(w[1], w[7], 1e-15);  // periodic: symmetric about N/2, not (N-1)/2
}

TEST(Stft, FullScaleSineOnABinReadsHalf) {
    const std::size_t n = 4096, win = 1024;
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = std::sin(2.0 * M_PI * 32.0 * static_cast<double>(i) / static_cast<double>(win));
    }
    const Stft z = stft(x, win, 256);
    EXPECT_NEAR(std::abs(z.at(z.frames / 2, 32)), 0.5, 1e-12);
    // Frame k is centred on sample k * H: frame 0 sees half a window of signal.
    EXPECT_NEAR(std::abs(z.at(0, 32)), 0.25, 0.02);
}

TEST(Stft, InverseReconstructsTheInput) {
    struct Case {
        std::size_t length, window, hop, fft;
    };
    for (const auto& c : std::vector<Case>{{1000, 256, 64, 256}, {999, 128, 32, 256}, {3001, 2048, 512, 2048},
                                           {777, 100, 50, 100}, {300, 512, 128, 512}}) {
        const auto x = noise(c.length, static_cast<std::uint32_t>(c.length));
        const Stft z = stft(x, c.window, c.hop, c.fft);
        const auto y = istft(z, x.size());
        ASSERT_EQ(y.size(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_NEAR(y[i], x[i], 1e-12) << c.length << "/" << c.window << " at " << i;
        }
        // A longer request is zero-padded past the last frame.
        const auto longer = istft(z, x.size() + 5000);
        EXPECT_EQ(longer.back(), 0.0);
    }
}

TEST(Stft, UncentredFramingHasNoPadding) {
    const auto x = noise(1000, 3);
    const Stft z = stft(x, 256, 100, 0, StftFraming::uncentred);
    EXPECT_EQ(z.frames, 8u);  // starts 0 .. 700
    EXPECT_EQ(stft(std::vector<double>(100, 0.0), 256, 64, 0, StftFraming::uncentred).frames, 0u);
    // Interior samples (covered by at least two frames' window weight) come back exactly.
    const auto y = istft(z, x.size());
    for (std::size_t i = 100; i < 900; ++i) {
        ASSERT_NEAR(y[i], x[i], 1e-12) << i;
    }
}

TEST(Stft, RejectsInvalidSizes) {
    const auto x = noise(100, 1);
    EXPECT_THROW(stft(x, 0, 1), EngineError);
    EXPECT_THROW(stft(x, 16, 0), EngineError);
    EXPECT_THROW(stft(x, 16, 4, 8), EngineError);
}

TEST(Welch, TotalPowerOfASineAndOfWhiteNoise) {
    const double fs = 8000.0;
    const std::size_t n = 80000;
    std::vector<double> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / fs);
    }
    const auto psd = welch_psd(s, fs, 1024);
    double total = 0.0;
    for (double d : psd.density) total += d * psd.bin_hz;
    // Hann-windowed density integrates to the mean square (within the window's ENBW rounding).
    EXPECT_NEAR(total, 0.125, 0.125 * 0.02);
    EXPECT_EQ(psd.segments, (n - 1024) / 512 + 1);

    const auto white = noise(n, 4);  // uniform in [-1, 1]: variance 1/3, flat density 2/(3 fs)
    const auto wpsd = welch_psd(white, fs, 256);
    double mid = 0.0;
    for (std::size_t b = 10; b < 118; ++b) mid += wpsd.density[b];
    EXPECT_NEAR(mid / 108.0, 2.0 / (3.0 * fs), 0.05 * 2.0 / (3.0 * fs));
    EXPECT_THROW(welch_psd(white, fs, 0), EngineError);
    EXPECT_THROW(welch_psd(std::span<const double>(white).first(10), fs, 11), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
