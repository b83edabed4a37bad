#include "processors/adaptive_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "demo_song.h"
#include "processors/limiter.h"

namespace velmar::dsp {
namespace {

double to_db(double g) { return 20.0 * std::log10(g); }

TEST(CoupleAdaptiveGains, LowBandAtMinusSixPullsLowMidToMinusTwoPointSevenFive) {
    std::array<std::vector<double>, 4> gains{std::vector<double>{std::pow(10.0, -6.0 / 20.0)},
                                             std::vector<double>{1.0}, std::vector<double>{1.0},
                                             std::vector<double>{1.0}};
    const auto coupled = couple_adaptive_gains(gains);
    EXPECT_NEAR(to_db(coupled[0][0]), -6.0, 1e-12);
    EXPECT_NEAR(to_db(coupled[1][0]), -2.75, 1e-12);
    EXPECT_EQ(coupled[2][0], 1.0);
    EXPECT_EQ(coupled[3][0], 1.0);
}

TEST(CoupleAdaptiveGains, NoBandRisesMoreThanAQuarterDecibelAboveItsNeighbours) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::array<std::vector<double>, 4> gains;
    for (auto& g : gains) {
        g.resize(5000);
        for (double& v : g) v = u(rng) < 0.1 ? 0.0 : u(rng);
    }
    const auto coupled = couple_adaptive_gains(gains);
    for (std::size_t i = 0; i < 5000; ++i) {
        for (std::size_t b = 0; b < 4; ++b) ASSERT_LE(coupled[b][i], gains[b][i]);
        const double mean = std::sqrt(std::max(gains[1][i], 1e-12) * std::max(gains[3][i], 1e-12));
        ASSERT_LE(coupled[2][i], mean * ADAPTIVE_COUPLING_MARGIN * (1.0 + 1e-15));
    }
}

TEST(SplitAdaptiveBands, BandsSumToAFlatMagnitudeResponse) {
    const double fs = 48000.0;
    AudioBuffer impulse(1, 1 << 16);
    impulse[0][0] = 1.0;
    const auto bands = split_adaptive_bands(impulse, fs);
    std::vector<double> sum(impulse.frames());
    for (const auto& b : bands) {
        ASSERT_EQ(b.channel_count(), 1u);
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += b[0][i];
    }
    for (double f = 20.0; f < 20000.0; f *= 1.12) {
        std::complex<double> acc = 0.0;
        for (std::size_t n = 0; n < sum.size(); ++n) {
            acc += sum[n] * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(n) / fs);
        }
        EXPECT_NEAR(to_db(std::abs(acc)), 0.0, 0.01) << f;
    }
}

TEST(AdaptiveLimit, EmptyInput) {
    const AdaptiveLimitResult r = adaptive_limit(AudioBuffer(2, 0), 44100.0);
    EXPECT_EQ(r.audio.frames(), 0u);
    EXPECT_EQ(r.audio.channel_count(), 2u);
    EXPECT_EQ(r.reduction_db, 0.0);
    for (double b : r.band_reductions_db) EXPECT_EQ(b, 0.0);
}

TEST(AdaptiveLimit, QuietAudioIsTheAllPassedBandSum) {
    const double fs = 44100.0;
    AudioBuffer x(2, 20000);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = 0.2 * std::sin(0.03 * static_cast<double>(i));
        x[1][i] = 0.1 * std::sin(0.3 * static_cast<double>(i));
    }
    const AdaptiveLimitResult r = adaptive_limit(x, fs);
    const auto bands = split_adaptive_bands(x, fs);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < x.frames(); ++i) {
            const double sum = bands[0][c][i] + bands[1][c][i] + bands[2][c][i] + bands[3][c][i];
            ASSERT_NEAR(r.audio[c][i], sum, 1e-15);
        }
    }
    EXPECT_EQ(r.reduction_db, 0.0);
    for (double b : r.band_reductions_db) EXPECT_EQ(b, 0.0);
}

TEST(AdaptiveLimit, DemoSongDrivenTwelveDecibels) {
    const double fs = 44100.0;
    AudioBuffer song = demo::make_demo_song({12.0, 44100, 1});
    for (auto& ch : song.channels) {
        for (double& v : ch) v *= std::pow(10.0, 12.0 / 20.0);
    }
    for (int revision : {1, 2}) {
        const AdaptiveLimitResult r = adaptive_limit(song, fs, {.processing_revision = revision});
        const double ceiling = std::pow(10.0, -1.0 / 20.0);
        for (const auto& ch : r.audio.channels) {
            for (double v : ch) ASSERT_LE(std::abs(v), ceiling);
        }
        EXPECT_GT(r.reduction_db, 0.0);
        for (double b : r.band_reductions_db) EXPECT_GE(r.reduction_db, b);
    }
}

TEST(AdaptiveLimit, IsTheCoupledBandSumThroughOneFullBandPass) {
    // Bands limited at half the factor (rounded down), envelopes coupled, the gained bands
    // summed and limited once more at the full factor; the overall reduction is the larger
    // of that pass's and the deepest band's.
    const double fs = 44100.0;
    AudioBuffer x(2, 30000);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double t = static_cast<double>(i) / fs;
        const double kick = (i / 5000) % 2 ? 1.4 : 0.3;
        x[0][i] = kick * std::sin(2.0 * std::numbers::pi * 55.0 * t) + 0.5 * std::sin(2.0 * std::numbers::pi * 7000.0 * t);
        x[1][i] = 0.8 * kick * std::sin(2.0 * std::numbers::pi * 55.0 * t) + 0.6 * std::sin(2.0 * std::numbers::pi * 900.0 * t);
    }
    for (int oversample : {7, 8}) {
        const AdaptiveLimiterSettings s{.ceiling_db = -0.5, .lookahead_ms = 2.0, .release_ms = 65.0,
                                        .oversample = oversample, .processing_revision = 2};
        const AdaptiveLimitResult r = adaptive_limit(x, fs, s);

        auto bands = split_adaptive_bands(x, fs);
        std::array<std::vector<double>, 4> gains;
        for (std::size_t b = 0; b < 4; ++b) {
            gains[b] = limit_envelope(bands[b], fs,
                                      {.ceiling_db = -0.5, .lookahead_ms = 2.0, .release_ms = 65.0,
                                       .oversample = oversample / 2, .processing_revision = 2})
                           .gain;
        }
        const auto coupled = couple_adaptive_gains(gains);
        AudioBuffer sum(2, x.frames());
        double deepest_band = 0.0;
        for (std::size_t b = 0; b < 4; ++b) {
            for (std::size_t c = 0; c < 2; ++c) {
                for (std::size_t i = 0; i < x.frames(); ++i) sum[c][i] += bands[b][c][i] * coupled[b][i];
            }
            const double band_db = average_gain_reduction_db(coupled[b]);
            EXPECT_EQ(r.band_reductions_db[b], band_db) << b;
            deepest_band = std::max(deepest_band, band_db);
        }
        const LimitResult full = limit(sum, fs, {.ceiling_db = -0.5, .lookahead_ms = 2.0, .release_ms = 65.0,
                                                 .oversample = oversample, .processing_revision = 2});
        EXPECT_EQ(r.audio.channels, full.audio.channels);
        EXPECT_EQ(r.reduction_db, std::max(full.average_reduction_db, deepest_band));
        EXPECT_GT(r.band_reductions_db[0], 0.0);  // the loud low band was limited on its own
    }
}

}  // namespace
}  // namespace velmar::dsp
