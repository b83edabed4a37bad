#include "dsp/resample.h"

#include <gtest/gtest.h>

#include "unit/dsp/test_signals.h"

#include <cmath>
#include <numbers>
#include <random>

#include "core/engine_error.h"
#include "dsp/db.h"

namespace velmar::dsp {
namespace resample_test {

using test_signals::noise;

TEST(Resample, OutputLengthIsCeilOfNTimesUpOverDown) {
    struct Case { std::size_t n; long up, down; std::size_t want; };
    for (const Case c : {Case{10, 3, 2, 15}, Case{10, 2, 3, 7}, Case{0, 3, 2, 0}, Case{1, 1, 4, 1},
                         Case{441, 160, 147, 480}, Case{442, 160, 147, 482}, Case{5, 6, 4, 8}}) {
        EXPECT_EQ(resampled_length(c.n, c.up, c.down), c.want);
        EXPECT_EQ(resample_poly_stereo(noise(c.n, 1), c.up, c.down).size(), c.want);
        EXPECT_EQ(resample_saturation(noise(c.n, 1), c.up, c.down).size(), c.want);
    }
}

TEST(Resample, ReducedFactorsGiveIdenticalResultsAndEqualFactorsCopy) {
    const auto x = noise(1000, 2);
    EXPECT_EQ(resample_poly_stereo(x, 4, 2), resample_poly_stereo(x, 2, 1));
    EXPECT_EQ(resample_poly_stereo(x, 6, 9), resample_poly_stereo(x, 2, 3));
    EXPECT_EQ(resample_poly_stereo(x, 3, 3), x);
    EXPECT_EQ(resample_saturation(x, 2, 2), x);
}

TEST(Resample, StereoIsBitIdenticalToChannelByChannelAndMonoKeepsShape) {
    AudioBuffer x(2, 5000);
    x[0] = noise(5000, 3);
    x[1] = noise(5000, 4);
    const AudioBuffer y = resample_poly_stereo(x, 160, 147);
    ASSERT_EQ(y.channel_count(), 2u);
    EXPECT_EQ(y[0], resample_poly_stereo(x[0], 160, 147));
    EXPECT_EQ(y[1], resample_poly_stereo(x[1], 160, 147));
    const AudioBuffer s = resample_saturation(x, 1, 4);
    EXPECT_EQ(s[1], resample_saturation(x[1], 1, 4));

    AudioBuffer mono(1, 100);
    mono[0] = noise(100, 5);
    const AudioBuffer m = resample_poly_stereo(mono, 2, 1);
    EXPECT_EQ(m.channel_count(), 1u);
    EXPECT_EQ(m.frames(), 200u);
    EXPECT_EQ(resample_poly_stereo(AudioBuffer(2, 0), 3, 2).frames(), 0u);
}

TEST(Resample, SineKeepsItsLevelFrom441To48kHz) {
    const std::size_t n = 44100;
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 44100.0);
    const auto y = resample_poly_stereo(x, 48000, 44100);
    ASSERT_EQ(y.size(), 48000u);
    // RMS over whole periods away from the edges; output sample k is at time k / 48000 s.
    double sum = 0.0, err = 0.0;
    for (std::size_t k = 4800; k < 43200; ++k) {
        sum += y[k] * y[k];
        const double want = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(k) / 48000.0);
        err = std::max(err, std::abs(y[k] - want));
    }
    const double rms = std::sqrt(sum / 38400.0);
    EXPECT_NEAR(lin_to_db(rms / (0.5 / std::sqrt(2.0))), 0.0, 0.01);
    EXPECT_LT(err, 1e-3);  // no delay: the output sits on the input's time grid
}

TEST(Resample, DownsamplingRemovesContentAboveTheNewNyquist) {
    // 20 kHz at 44.1 kHz resampled to 22.05 kHz (limit 11.025 kHz) must nearly vanish.
    std::vector<double> x(20000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(2.0 * std::numbers::pi * 20000.0 * static_cast<double>(i) / 44100.0);
    const auto plain = resample_poly_stereo(x, 1, 2);
    const auto sharp = resample_saturation(x, 1, 2);
    double peak_plain = 0.0, peak_sharp = 0.0;
    for (std::size_t k = 1000; k < 9000; ++k) {
        peak_plain = std::max(peak_plain, std::abs(plain[k]));
        peak_sharp = std::max(peak_sharp, std::abs(sharp[k]));
    }
    EXPECT_LT(lin_to_db(peak_plain), -40.0);
    EXPECT_LT(lin_to_db(peak_sharp), -90.0);
}

TEST(Resample, RejectsFactorsBelowOne) {
    EXPECT_THROW(resample_poly_stereo(noise(10, 1), 0, 2), EngineError);
    EXPECT_THROW(resample_saturation(noise(10, 1), 2, -1), EngineError);
}

TEST(Resample, InPlaceEqualsTheCopyingFormAcrossPieceBoundaries) {
    // 70001 frames: outputs of more than one 65536-sample piece, the last one partial.
    struct Case { long up, down; };
    for (const Case c : {Case{160, 147}, Case{147, 160}, Case{2, 1}, Case{1, 3}, Case{4, 4}}) {
        for (const std::size_t channels : {std::size_t{2}, std::size_t{1}}) {
            AudioBuffer x;
            for (std::size_t ch = 0; ch < channels; ++ch) x.channels.push_back(noise(70001, 5 + static_cast<unsigned>(ch)));
            const AudioBuffer expected = resample_poly_stereo(x, c.up, c.down);
            resample_poly_in_place(x, c.up, c.down);
            ASSERT_EQ(x.channel_count(), channels);
            EXPECT_EQ(x.frames(), resampled_length(70001, c.up, c.down));
            EXPECT_TRUE(x.channels == expected.channels) << c.up << "/" << c.down << ", " << channels << " channels";
        }
    }
    AudioBuffer bad(2, 10);
    EXPECT_THROW(resample_poly_in_place(bad, 0, 1), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
