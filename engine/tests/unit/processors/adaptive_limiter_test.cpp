#include "processors/adaptive_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "core/engine_error.h"
#include "demo_song.h"
#include "dsp/loudness_meter.h"
#include "dsp/true_peak.h"
#include "processors/limiter.h"

namespace velmar::dsp {
namespace adaptive_limiter_test {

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

TEST(AdaptiveLimit, QuietAudioOnlyPassesTheAllPassBandSum) {
    // Nothing reaches the ceiling, so every gain is 1 and the result is the band sum: an
    // all-pass of the input. Steady sines keep their level (RMS over the second half, after
    // the filters have settled); the phase shift makes the result differ from the input.
    const double fs = 44100.0;
    AudioBuffer x(2, 20000);  // periods of 200 and 20 frames: whole periods in each half
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = 0.2 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 200.0);
        x[1][i] = 0.1 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 20.0);
    }
    const AdaptiveLimitResult r = adaptive_limit(x, fs);
    const auto rms = [](const std::vector<double>& v) {
        double sum = 0.0;
        for (std::size_t i = v.size() / 2; i < v.size(); ++i) sum += v[i] * v[i];
        return std::sqrt(sum / static_cast<double>(v.size() - v.size() / 2));
    };
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_NEAR(to_db(rms(r.audio[c]) / rms(x[c])), 0.0, 0.01) << c;
        double difference = 0.0;
        for (std::size_t i = 0; i < x.frames(); ++i) difference = std::max(difference, std::abs(r.audio[c][i] - x[c][i]));
        EXPECT_GT(difference, 1e-3) << c;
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

TEST(AdaptiveLimit, SteadyLowToneIsLimitedInItsBandAndPullsOnlyItsNeighbour) {
    // A steady 55 Hz tone of amplitude 2 on both channels. Expected figures from the band
    // magnitudes alone: an LR4 crossover at fc passes |H_low| = 1 / (1 + r^4) and
    // |H_high| = r^4 / (1 + r^4) with r = tan(pi f / fs) / tan(pi fc / fs) (bilinear warping),
    // and all bands stay in phase. The 10 ms hold outlasts the 9.1 ms between the tone's
    // peaks, so each band limiter settles at one steady gain.
    const double fs = 44100.0, f = 55.0, amplitude = 2.0;
    AudioBuffer x(2, 88200);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = x[1][i] = amplitude * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / fs);
    }
    const auto r4 = [&](double fc) {
        return std::pow(std::tan(std::numbers::pi * f / fs) / std::tan(std::numbers::pi * fc / fs), 4.0);
    };
    const double low_peak = amplitude / (1.0 + r4(120.0));
    const double low_mid_peak = amplitude * r4(120.0) / (1.0 + r4(120.0)) / (1.0 + r4(600.0));
    const double ceiling = std::pow(10.0, -0.5 / 20.0);
    // Low band: limited to the ceiling. Low-mid band: under the ceiling itself, but coupled to
    // 0.25 dB above the geometric mean of its neighbours (the low band's gain and 1).
    const double low_gain = ceiling / low_peak;
    const double low_mid_gain = std::sqrt(low_gain) * ADAPTIVE_COUPLING_MARGIN;
    ASSERT_GT(ceiling, low_mid_peak);
    const double low_db = -to_db(low_gain);          // 6.15 dB
    const double low_mid_db = -to_db(low_mid_gain);  // 2.82 dB
    // The summed bands peak at low_peak * low_gain + low_mid_peak * low_mid_gain (1.005), just
    // over the ceiling: the full-band pass takes the last 0.54 dB.
    const double sum_peak = low_peak * low_gain + low_mid_peak * low_mid_gain;
    ASSERT_GT(sum_peak, ceiling);

    const AdaptiveLimitResult r =
        adaptive_limit(x, fs, {.ceiling_db = -0.5, .lookahead_ms = 2.0, .release_ms = 65.0});
    // Tolerance: the first lookahead ramp (about 0.1 % of the frames) and the detector's
    // interpolation error.
    EXPECT_NEAR(r.band_reductions_db[0], low_db, 0.03);
    EXPECT_NEAR(r.band_reductions_db[1], low_mid_db, 0.03);
    EXPECT_EQ(r.band_reductions_db[2], 0.0);  // neighbours at unity: untouched
    EXPECT_EQ(r.band_reductions_db[3], 0.0);
    EXPECT_NEAR(r.reduction_db, low_db, 0.03);  // the deepest band, not the full-band pass
    EXPECT_GT(low_db, to_db(sum_peak / ceiling) + 1.0);
    // The output holds the ceiling and, once settled, reaches it on every period.
    double settled_peak = 0.0;
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < x.frames(); ++i) {
            ASSERT_LE(std::abs(r.audio[c][i]), ceiling);
            if (i >= 44100) settled_peak = std::max(settled_peak, std::abs(r.audio[c][i]));
        }
    }
    EXPECT_NEAR(to_db(settled_peak), -0.5, 0.02);
}

// The limiter assembled from its whole-signal parts: the four bands, one envelope per band
// (with its own sample-peak trim), the coupling, the band sum in band order, then the
// full-band pass.
AdaptiveLimitResult whole_signal_adaptive_limit(const AudioBuffer& x, double fs, const AdaptiveLimiterSettings& s) {
    LimiterSettings band;
    band.ceiling_db = s.ceiling_db;
    band.lookahead_ms = s.lookahead_ms;
    band.release_ms = s.release_ms;
    band.oversample = std::max(1, s.oversample / 2);
    band.processing_revision = s.processing_revision;
    const auto bands = split_adaptive_bands(x, fs);
    std::array<std::vector<double>, ADAPTIVE_BAND_COUNT> gains;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) gains[b] = limit_envelope_gain(bands[b], fs, band);
    const auto coupled = couple_adaptive_gains(gains);
    AdaptiveLimitResult r;
    r.audio = AudioBuffer(x.channel_count(), x.frames());
    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        for (std::size_t i = 0; i < x.frames(); ++i) {
            double v = bands[0][c][i] * coupled[0][i];
            for (std::size_t b = 1; b < ADAPTIVE_BAND_COUNT; ++b) v += bands[b][c][i] * coupled[b][i];
            r.audio[c][i] = v;
        }
    }
    double largest = 0.0;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        r.band_reductions_db[b] = average_gain_reduction_db(coupled[b]);
        largest = std::max(largest, r.band_reductions_db[b]);
    }
    band.oversample = s.oversample;
    r.reduction_db = std::max(limit_in_place(r.audio, fs, band), largest);
    return r;
}

TEST(AdaptiveLimit, EqualsTheWholeSignalFormBitForBit) {
    // Several blocks of the streamed pass and a partial last one, on the driven demo song
    // and on loud steady tones in every band, each given as a copy and handed over.
    const double fs = 44100.0;
    AudioBuffer song = demo::make_demo_song({5.0, 44100, 1});
    for (auto& ch : song.channels) {
        for (double& v : ch) v *= std::pow(10.0, 12.0 / 20.0);
    }
    AudioBuffer air(2, 150001);
    for (std::size_t i = 0; i < air.frames(); ++i) {
        const double t = static_cast<double>(i) / fs;
        air[0][i] = 1.6e6 * std::sin(2.0 * std::numbers::pi * 20000.0 * t) + 0.8e6 * std::sin(2.0 * std::numbers::pi * 70.0 * t);
        air[1][i] = 1.4e6 * std::sin(2.0 * std::numbers::pi * 19500.0 * t) + 0.9e6 * std::sin(2.0 * std::numbers::pi * 900.0 * t);
    }
    // One channel over several blocks, and a stereo piece shorter than one block.
    AudioBuffer mono(1, 150001);
    std::copy_n(song[0].begin(), mono.frames(), mono[0].begin());
    AudioBuffer short_piece(2, 1000);
    for (std::size_t c = 0; c < 2; ++c) std::copy_n(air[c].begin() + 5000, 1000, short_piece[c].begin());
    for (const AudioBuffer* x : {&song, &air, &mono, &short_piece}) {
        for (int revision : {1, 2}) {
            const AdaptiveLimiterSettings s{.processing_revision = revision};
            const AdaptiveLimitResult expected = whole_signal_adaptive_limit(*x, fs, s);
            for (const bool handed_over : {false, true}) {
                const AdaptiveLimitResult r = handed_over ? adaptive_limit(AudioBuffer(*x), fs, s) : adaptive_limit(*x, fs, s);
                EXPECT_EQ(r.reduction_db, expected.reduction_db);
                EXPECT_EQ(r.band_reductions_db, expected.band_reductions_db);
                ASSERT_EQ(r.audio.channels, expected.audio.channels) << revision << " " << handed_over;
            }
        }
    }
}

TEST(AdaptiveLimit, LongSongMeasuredInASlidingWindowThenWrittenOverItsInput) {
    // Longer than the measuring passes' window of the band sum (ten blocks of 65536 frames),
    // so the window slides along: the figures the measuring passes find, the written
    // song and the loudness measured on the way are those of the whole-signal form.
    const double fs = 44100.0;
    const AudioBuffer song = demo::make_demo_song({17.0, 44100, 3});
    AudioBuffer driven(1, song.frames());
    for (std::size_t i = 0; i < song.frames(); ++i) driven[0][i] = song[0][i] * std::pow(10.0, 14.0 / 20.0);
    ASSERT_GT(driven.frames(), 11u * 65536u);
    const AdaptiveLimiterSettings s{.processing_revision = 2};
    const AdaptiveLimitResult expected = whole_signal_adaptive_limit(driven, fs, s);

    {
        const std::size_t from = 300001;  // the loudness of the song's last 10 s
        const AdaptiveLimitPlan plan = plan_adaptive_limit(driven, fs, s, from, 8);
        ASSERT_FALSE(plan.whole_song_trim);
        ASSERT_TRUE(plan.loudness_lufs.has_value());
        EXPECT_EQ(*plan.loudness_lufs, integrated_loudness(expected.audio, fs, from));
        ASSERT_TRUE(plan.true_peak_db.has_value());
        EXPECT_EQ(*plan.true_peak_db, true_peak_db(expected.audio, fs, 8, "export"));
        // The reconstruction reaches further than the export reading: the window keeps enough.
        ASSERT_TRUE(plan.ceiling_true_peak_db.has_value());
        EXPECT_EQ(*plan.ceiling_true_peak_db, ceiling_true_peak_db(expected.audio, fs, 8));
        EXPECT_EQ(plan.reduction_db, expected.reduction_db);
        const AdaptiveLimitResult r = adaptive_limit(AudioBuffer(driven), fs, plan);
        EXPECT_EQ(r.reduction_db, expected.reduction_db);
        EXPECT_EQ(r.band_reductions_db, expected.band_reductions_db);
        ASSERT_EQ(r.audio.channels, expected.audio.channels);
    }
    // Songs of one, two and three blocks, the last shorter than the interpolation's halo: the
    // true peak of the whole song, its end included.
    for (const std::size_t frames : {std::size_t{20000}, std::size_t{65536 + 10}, std::size_t{2 * 65536 + 5}}) {
        AudioBuffer piece(1, frames);
        std::copy_n(driven[0].begin() + 1000, frames, piece[0].begin());
        const AdaptiveLimitPlan plan = plan_adaptive_limit(piece, fs, s, 0, 4);
        ASSERT_TRUE(plan.true_peak_db.has_value()) << frames;
        const AudioBuffer limited = whole_signal_adaptive_limit(piece, fs, s).audio;
        EXPECT_EQ(*plan.true_peak_db, true_peak_db(limited, fs, 4, "export")) << frames;
        EXPECT_EQ(*plan.ceiling_true_peak_db, ceiling_true_peak_db(limited, fs, 8)) << frames;
    }
    // No loudness when not asked for, or with less than one 400 ms block after its start; a
    // plan is for the signal it was made for.
    EXPECT_FALSE(plan_adaptive_limit(driven, fs, s).loudness_lufs);
    EXPECT_FALSE(plan_adaptive_limit(driven, fs, s, driven.frames() - 17000).loudness_lufs);
    const AdaptiveLimitPlan plan = plan_adaptive_limit(driven, fs, s);
    EXPECT_THROW(adaptive_limit(AudioBuffer(1, 1000), fs, plan), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
