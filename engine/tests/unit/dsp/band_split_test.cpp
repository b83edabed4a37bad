#include "dsp/band_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace velmar::dsp {
namespace band_split_test {

// Magnitude in dB of a (long, decayed) impulse response at f_hz.
double response_db(const std::vector<double>& h, double fs, double f_hz) {
    std::complex<double> acc = 0.0;
    const double w = -2.0 * std::numbers::pi * f_hz / fs;
    for (std::size_t n = 0; n < h.size(); ++n) acc += h[n] * std::polar(1.0, w * static_cast<double>(n));
    return 20.0 * std::log10(std::abs(acc));
}

// Magnitude in dB of a cascade of sections at f_hz, from its coefficients.
double sos_response_db(const std::vector<SosSection>& sos, double fs, double f_hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f_hz / fs);
    std::complex<double> h = 1.0;
    for (const auto& s : sos) h *= (s[0] + s[1] * z1 + s[2] * z1 * z1) / (s[3] + s[4] * z1 + s[5] * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

TEST(Lr4, SixDecibelsDownAtTheCrossoverAndTwentyFourPerOctave) {
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        for (double fc : {120.0, 180.0, 3500.0}) {
            const auto lp = lr4(fs, fc, CrossoverSide::low);
            const auto hp = lr4(fs, fc, CrossoverSide::high);
            ASSERT_EQ(lp.size(), 2u);
            EXPECT_NEAR(sos_response_db(lp, fs, fc), -6.0206, 1e-3) << fs << " " << fc;
            EXPECT_NEAR(sos_response_db(hp, fs, fc), -6.0206, 1e-3) << fs << " " << fc;
            // Three octaves into the stop band: about -72 dB (bilinear warping only deepens it).
            EXPECT_LT(sos_response_db(hp, fs, fc / 8.0), -70.0);
        }
    }
}

TEST(Lr4, CornerIsBoundedByTheDesignRate) {
    // 30 kHz at 44.1 kHz is designed at 0.49 x 44.1 kHz; 3 Hz at 10 Hz.
    EXPECT_EQ(lr4(44100.0, 30000.0, CrossoverSide::low), lr4(44100.0, 21609.0, CrossoverSide::low));
    EXPECT_EQ(lr4(44100.0, 3.0, CrossoverSide::high), lr4(44100.0, 10.0, CrossoverSide::high));
    // Below 8 kHz the design rate is 8 kHz.
    EXPECT_EQ(lr4(4000.0, 1000.0, CrossoverSide::low), lr4(8000.0, 1000.0, CrossoverSide::low));
}

TEST(SplitBands, BandsSumToAFlatMagnitudeResponse) {
    for (double fs : {44100.0, 48000.0}) {
        AudioBuffer impulse(2, 1 << 16);
        impulse[0][0] = 1.0;
        impulse[1][0] = -0.5;
        const ThreeBands bands = split_bands(impulse, fs, 180.0, 3500.0);
        for (std::size_t c = 0; c < 2; ++c) {
            std::vector<double> sum(impulse.frames());
            for (std::size_t i = 0; i < sum.size(); ++i) {
                sum[i] = (bands.low[c][i] + bands.mid[c][i] + bands.high[c][i]) / impulse[c][0];
            }
            for (double f = 20.0; f < 20000.0; f *= 1.1) {
                EXPECT_NEAR(response_db(sum, fs, f), 0.0, 0.01) << "fs " << fs << " f " << f;
            }
            // Each band dominates its own region.
            std::vector<double> low(bands.low[c]), high(bands.high[c]);
            EXPECT_GT(response_db(low, fs, 50.0), response_db(high, fs, 50.0) + 60.0);
            EXPECT_GT(response_db(high, fs, 12000.0), response_db(low, fs, 12000.0) + 60.0);
        }
    }
}

TEST(SplitBands, MonoBufferKeepsItsShapeAndInputIsUntouched) {
    AudioBuffer x(1, 1000);
    for (std::size_t i = 0; i < 1000; ++i) x[0][i] = std::sin(0.05 * static_cast<double>(i));
    const AudioBuffer before = x;
    const ThreeBands bands = split_bands(x, 44100.0, 180.0, 3500.0);
    EXPECT_EQ(bands.low.channel_count(), 1u);
    EXPECT_EQ(bands.high.frames(), 1000u);
    EXPECT_EQ(x.channels, before.channels);
}

TEST(SplitBands, HandedOverInputGivesTheSameBandsInItsOwnStorage) {
    AudioBuffer x(2, 3001);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = std::sin(0.05 * static_cast<double>(i)) + 0.3 * std::sin(1.9 * static_cast<double>(i));
        x[1][i] = 0.5 * std::cos(0.4 * static_cast<double>(i));
    }
    const ThreeBands expected = split_bands(x, 44100.0, 180.0, 3500.0);
    AudioBuffer handed = x;
    const double* storage = handed[0].data();
    const ThreeBands got = split_bands(std::move(handed), 44100.0, 180.0, 3500.0);
    EXPECT_EQ(got.low[0].data(), storage);
    EXPECT_EQ(got.low.channels, expected.low.channels);
    EXPECT_EQ(got.mid.channels, expected.mid.channels);
    EXPECT_EQ(got.high.channels, expected.high.channels);
}

}  // namespace
}  // namespace velmar::dsp
