#include "dsp/spectral_balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace spectral_balance_test {

AudioBuffer mono(std::vector<double> x) {
    AudioBuffer b;
    b.channels = {std::move(x)};
    return b;
}

std::vector<double> tone(double freq_hz, double amplitude, double fs, std::size_t n) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = amplitude * std::sin(2.0 * M_PI * freq_hz * static_cast<double>(i) / fs);
    }
    return x;
}

std::size_t band_index(std::string_view name) {
    for (std::size_t b = 0; b < SPECTRAL_BAND_COUNT; ++b) {
        if (SPECTRAL_BANDS[b].name == name) return b;
    }
    return SPECTRAL_BAND_COUNT;
}

TEST(SpectralBalance, IsMeanNormalisedAndFollowsTheTone) {
    const double fs = 44100.0;
    std::mt19937 gen(5);
    auto x = tone(100.0, 0.5, fs, 100000);
    for (double& v : x) v += 1e-4 * (static_cast<double>(gen()) / 4294967295.0 - 0.5);
    const auto balance = spectral_balance(mono(x), fs);
    double sum = 0.0;
    for (const double v : balance) {
        sum += v;
        EXPECT_EQ(v, std::nearbyint(v * 100.0) / 100.0);  // two decimals
    }
    EXPECT_NEAR(sum, 0.0, 0.04);
    const std::size_t low = band_index("low");
    for (std::size_t b = 0; b < SPECTRAL_BAND_COUNT; ++b) {
        if (b != low) {
            EXPECT_GT(balance[low], balance[b] + 20.0) << SPECTRAL_BANDS[b].name;
        }
    }
    EXPECT_THROW(spectral_balance(AudioBuffer(), fs), EngineError);
}

TEST(SpectralBalance, StereoIsMeasuredOnTheMeanOfTheChannels) {
    const double fs = 48000.0;
    const auto a = tone(440.0, 0.3, fs, 30000);
    const auto b = tone(5000.0, 0.3, fs, 30000);
    AudioBuffer stereo;
    stereo.channels = {a, b};
    std::vector<double> mean(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) mean[i] = (a[i] + b[i]) / 2.0;
    EXPECT_EQ(band_power(stereo, fs), band_power(mono(mean), fs));
}

TEST(BandPower, EmptyAndSilentBuffers) {
    const auto empty = band_power(AudioBuffer(), 44100.0);
    for (double v : empty) EXPECT_EQ(v, -120.0);
    const auto silent = band_power(AudioBuffer(2, 5000), 44100.0);
    for (double v : silent) EXPECT_EQ(v, -120.0);
}

TEST(BandPower, SubHoldsTheBinsFrom21To59HzAt44100) {
    const double fs = 44100.0;
    const double bin = fs / 8192.0;  // 5.38 Hz
    const std::size_t sub = band_index("sub"), low = band_index("low");
    const auto at_59 = band_power(mono(tone(11 * bin, 0.5, fs, 100000)), fs);  // 59.2 Hz
    EXPECT_GT(at_59[sub], at_59[low] + 6.0);
    const auto at_64 = band_power(mono(tone(12 * bin, 0.5, fs, 100000)), fs);  // 64.6 Hz
    EXPECT_GT(at_64[low], at_64[sub] + 6.0);
}

TEST(BandPower, ShortSignalIsOneSegmentOfItsOwnLength) {
    // 1000 samples at 8 kHz: one segment, bins 8 Hz apart: "sub" holds 24 .. 56 Hz.
    const double fs = 8000.0;
    const auto x = tone(2000.0, 0.5, fs, 1000);
    const auto levels = band_power(mono(x), fs);
    const std::size_t high_mid = band_index("high_mid");
    // Nearly all of the sine's mean square (0.125) is in "high_mid"; "air" has no bins.
    EXPECT_NEAR(levels[high_mid], 10.0 * std::log10(0.125), 0.5);
    EXPECT_NEAR(levels[band_index("air")], 10.0 * std::log10(2e-12), 0.01);
}

TEST(BandPower, LongSignalsAreReadAsEightExcerpts) {
    // 524289 samples: excerpts start at 0, 65536, ..., 393216 and 458753, so sample 458752 is
    // the one sample no excerpt reads. At 524288 samples the signal is read whole.
    const double fs = 44100.0;
    for (const auto& [length, position, seen] : std::vector<std::tuple<std::size_t, std::size_t, bool>>{
             {524289, 458752, false}, {524289, 458753, true}, {524289, 458751, true}, {524288, 458752, true}}) {
        std::vector<double> x(length, 0.0);
        x[position] = 1.0;
        const auto levels = band_power(mono(x), fs);
        EXPECT_EQ(levels[band_index("mid")] > -100.0, seen) << length << " " << position;
    }
}

TEST(BandContributions, SharesPerBandLargestFirst) {
    BandLevels guitar{}, bass{};
    guitar.fill(-20.0);
    bass.fill(-20.0);
    bass[0] = -10.0;  // sub: bass has ten times the guitar's power
    const std::vector<StemBandPower> stems = {{"guitar", guitar}, {"bass", bass}, {"silent", std::nullopt}};
    const auto result = band_contributions(stems);
    ASSERT_EQ(result.size(), SPECTRAL_BAND_COUNT);
    EXPECT_EQ(result[0].band, "sub");
    ASSERT_EQ(result[0].stems.size(), 3u);
    EXPECT_EQ(result[0].stems[0].name, "bass");
    EXPECT_EQ(result[0].stems[0].share, 90.9);
    EXPECT_EQ(result[0].stems[1].name, "guitar");
    EXPECT_EQ(result[0].stems[1].share, 9.1);
    EXPECT_EQ(result[0].stems[2].share, 0.0);
    // Equal powers: 50.0 each, in input order.
    EXPECT_EQ(result[1].band, "low");
    EXPECT_EQ(result[1].stems[0].name, "guitar");
    EXPECT_EQ(result[1].stems[0].share, 50.0);
    EXPECT_EQ(result[1].stems[1].name, "bass");
    EXPECT_EQ(result[1].stems[1].share, 50.0);
}

TEST(BandContributions, SilentBandsAreListedAndNonFiniteOnesLeftOut) {
    EXPECT_TRUE(band_contributions({}).empty());
    BandLevels quiet{};
    quiet.fill(-120.0);
    BandLevels broken = quiet;
    broken[2] = std::nan("");
    const std::vector<StemBandPower> stems = {{"a", quiet}, {"b", broken}, {"c", quiet}};
    const auto result = band_contributions(stems);
    ASSERT_EQ(result.size(), SPECTRAL_BAND_COUNT - 1);
    EXPECT_EQ(result[2].band, "mid");  // "low_mid" was left out
    for (const auto& s : result[0].stems) EXPECT_EQ(s.share, 33.3);
}

}  // namespace
}  // namespace velmar::dsp
