#include "processors/compressor.h"

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "dsp/biquad.h"
#include "dsp/iir_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace velmar::dsp {
namespace compressor_test {

AudioBuffer sine(std::size_t channels, std::size_t frames, double fs, double f_hz, double amplitude) {
    AudioBuffer x(channels, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * f_hz * static_cast<double>(i) / fs);
        for (auto& ch : x.channels) ch[i] = v;
    }
    return x;
}

struct KneeCase {
    double over_db, ratio, knee_db, expected_db;
};

TEST(CompressorGain, KneeAndRatioTable) {
    const KneeCase cases[] = {
        {0.0, 4.0, 6.0, -0.5625}, {3.0, 4.0, 6.0, -2.25},  {10.0, 4.0, 6.0, -7.5},
        {-3.0, 4.0, 6.0, 0.0},    {-1.0, 4.0, 6.0, -0.25}, {-10.0, 4.0, 6.0, 0.0},
        {0.0, 4.0, 0.0, 0.0},     {6.0, 4.0, 0.0, -4.5},   {6.0, 2.0, 0.0, -3.0},
        {12.0, 1.0, 6.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(compressor_gain_db(c.over_db, c.ratio, c.knee_db), c.expected_db, 1e-12)
            << "over " << c.over_db << " ratio " << c.ratio << " knee " << c.knee_db;
    }
}

TEST(CompressorGain, RatioBelowOneZeroOrNanClampsToOne) {
    for (double ratio : {0.5, 0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        for (double over : {-3.0, 0.0, 2.0, 40.0}) {
            const double g = compressor_gain_db(over, ratio, 6.0);
            EXPECT_TRUE(std::isfinite(g));
            EXPECT_EQ(g, 0.0) << ratio;
        }
        const AudioBuffer x = sine(2, 4000, 44100.0, 440.0, 0.9);
        const CompressResult r = compress(x, 44100.0, -30.0, ratio, {.makeup_db = 3.0});
        EXPECT_EQ(r.max_reduction_db, 0.0);
        for (std::size_t i = 0; i < x.frames(); ++i) {
            ASSERT_DOUBLE_EQ(r.audio[0][i], x[0][i] * std::pow(10.0, 3.0 / 20.0));
        }
    }
}

TEST(Compress, RatioOneAppliesOnlyMakeup) {
    const AudioBuffer x = sine(2, 2000, 48000.0, 1000.0, 0.8);
    const CompressResult r = compress(x, 48000.0, -40.0, 1.0, {.makeup_db = -6.0});
    EXPECT_EQ(r.max_reduction_db, 0.0);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < x.frames(); ++i) ASSERT_DOUBLE_EQ(r.audio[c][i], x[c][i] * std::pow(10.0, -0.3));
    }
}

TEST(Compress, SteadyStateFollowsTheStaticCurveForBothDetectors) {
    const double fs = 48000.0;
    // A 1 kHz sine at -6 dBFS peak; the RMS detector reads -9.01 dB, the peak detector the
    // slowly smoothed |x| (its mean, 2/pi of the peak, for an attack far longer than a period).
    const AudioBuffer x = sine(2, 96000, fs, 1000.0, 0.5);
    const double threshold = -20.0, ratio = 3.0;
    const CompressorSettings rms{.attack_ms = 20.0, .release_ms = 50.0, .knee_db = 0.0,
                                 .detector = CompressorDetector::rms};
    const CompressResult r = compress(x, fs, threshold, ratio, rms);
    const double level_db = 20.0 * std::log10(0.5 / std::sqrt(2.0));
    const double expected = compressor_gain_db(level_db - threshold, ratio, 0.0);
    const std::size_t i = 90000 + 12;  // a sample near the sine's crest
    EXPECT_NEAR(20.0 * std::log10(r.audio[0][i] / x[0][i]), expected, 0.05);
    EXPECT_NEAR(r.max_reduction_db, -expected, 0.1);

    const CompressorSettings peak{.attack_ms = 20.0, .release_ms = 50.0, .knee_db = 0.0};
    const CompressResult p = compress(x, fs, threshold, ratio, peak);
    const double mean_abs_db = 20.0 * std::log10(0.5 * 2.0 / std::numbers::pi);
    EXPECT_NEAR(20.0 * std::log10(p.audio[1][i] / x[1][i]), compressor_gain_db(mean_abs_db - threshold, ratio, 0.0),
                0.05);
}

TEST(Compress, StereoLinkedGainUsesTheLouderChannel) {
    const double fs = 44100.0;
    AudioBuffer x = sine(2, 20000, fs, 200.0, 0.9);
    for (double& v : x[1]) v *= 0.1;
    const CompressResult r = compress(x, fs, -20.0, 4.0);
    for (std::size_t i = 100; i < x.frames(); i += 97) {
        if (std::abs(x[0][i]) < 1e-3) continue;
        ASSERT_NEAR(r.audio[0][i] / x[0][i], r.audio[1][i] / x[1][i], 1e-12);
    }
    EXPECT_GT(r.max_reduction_db, 5.0);
}

TEST(CompressorRelease, SingleSampleDecaysExponentially) {
    std::vector<double> gr(20000, 0.0);
    gr[0] = -6.0;
    const std::vector<double> out = compressor_release(gr, 48000.0, 100.0);
    for (std::size_t n : {0u, 1u, 100u, 4800u, 19999u}) {
        EXPECT_NEAR(out[n], -6.0 * std::exp(-static_cast<double>(n) / 4800.0), 1e-12) << n;
    }
    EXPECT_TRUE(compressor_release({}, 48000.0, 100.0).empty());
    EXPECT_TRUE(program_compressor_release({}, 48000.0, 100.0).empty());
}

TEST(CompressorRelease, ProgramReleaseIsNeverShallowerThanDemandAndSlowerAfterLongReduction) {
    const double fs = 48000.0;
    // Brief 10 ms reduction versus a sustained 2 s one, both -6 dB.
    std::vector<double> brief(4 * 48000, 0.0), sustained(4 * 48000, 0.0);
    for (std::size_t i = 0; i < 480; ++i) brief[i] = -6.0;
    for (std::size_t i = 0; i < 96000; ++i) sustained[i] = -6.0;
    const auto b = program_compressor_release(brief, fs, 100.0);
    const auto s = program_compressor_release(sustained, fs, 100.0);
    for (std::size_t i = 0; i < b.size(); ++i) {
        ASSERT_LE(b[i], brief[i] + 1e-12);
        ASSERT_LE(s[i], sustained[i] + 1e-12);
    }
    // 200 ms after the end: the brief event has recovered further than the sustained one.
    const std::size_t later = 9600;
    EXPECT_GT(b[480 + later], s[96000 + later] + 1.0);
}

TEST(Compress, LookaheadMovesTheReductionEarlierByRoundedFrames) {
    const double fs = 44100.0;
    AudioBuffer x(2, 20000);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double v = i < 8000 ? 0.05 : 0.9;
        x[0][i] = v;
        x[1][i] = -v;
    }
    const CompressResult plain = compress(x, fs, -20.0, 4.0);
    // 3 ms is 132.3 frames; 25 ms is 1102.5 frames, a tie that rounds to the even 1102.
    for (const auto& [ms, L] : {std::pair<double, std::size_t>{3.0, 132}, {25.0, 1102}}) {
        const CompressResult ahead = compress(x, fs, -20.0, 4.0, {.lookahead_ms = ms});
        for (std::size_t i = 0; i + L < x.frames(); ++i) {
            ASSERT_NEAR(ahead.audio[0][i] / x[0][i], plain.audio[0][i + L] / x[0][i + L], 1e-15) << ms << " " << i;
        }
        const double last = plain.audio[0].back() / x[0].back();
        for (std::size_t i = x.frames() - L; i < x.frames(); ++i) {
            ASSERT_NEAR(ahead.audio[0][i] / x[0][i], last, 1e-15) << ms << " " << i;
        }
    }

    // A lookahead longer than the song is ignored.
    AudioBuffer shorty(1, 100);
    for (std::size_t i = 0; i < 100; ++i) shorty[0][i] = i < 50 ? 0.01 : 1.0;
    EXPECT_EQ(compress(shorty, fs, -30.0, 4.0, {.lookahead_ms = 10.0}).audio.channels,
              compress(shorty, fs, -30.0, 4.0).audio.channels);
}

// Direct whole-array form of the compressor, step by step from its definition (side-chain
// high-pass on whole channels, stereo-linked detector, attack-only smoothing, static curve,
// release law, lookahead shift, makeup): the streaming implementation must agree with it.
CompressResult naive_compress(const AudioBuffer& x, double fs, const std::vector<double>& threshold_db,
                              double ratio, const CompressorSettings& s) {
    const std::size_t n = x.frames();
    std::vector<double> det(n, 0.0);
    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        std::vector<double> sc = x[c];
        if (s.sidechain_hpf_hz > 1.0 && s.sidechain_hpf_hz < 0.45 * fs) {
            const BiquadCoefficients hp = biquad("highpass", fs, s.sidechain_hpf_hz, 0.0, 0.707);
            sc = lfilter(hp.b, hp.a, x[c]);
        }
        for (std::size_t i = 0; i < n; ++i) det[i] = std::max(det[i], std::abs(sc[i]));
    }
    const double a = std::exp(-1.0 / (std::max(s.attack_ms, 0.01) / 1000.0 * fs));
    std::vector<double> gr(n);
    double y = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double env;
        if (s.detector == CompressorDetector::rms) {
            y = (1.0 - a) * det[i] * det[i] + a * y;
            env = std::sqrt(std::max(0.0, y));
        } else {
            y = (1.0 - a) * det[i] + a * y;
            env = y;
        }
        const double over = 20.0 * std::log10(std::max(env, 1e-12)) - threshold_db[i];
        const double h = s.knee_db / 2.0;
        if (s.knee_db > 0.0 && -h < over && over < h) {
            gr[i] = (1.0 / ratio - 1.0) * (over + h) * (over + h) / (2.0 * s.knee_db);
        } else if (over >= h) {
            gr[i] = over * (1.0 / ratio - 1.0);
        } else {
            gr[i] = 0.0;
        }
    }
    std::vector<double> smoothed = s.processing_revision >= 2 ? program_compressor_release(gr, fs, s.release_ms)
                                                              : compressor_release(gr, fs, s.release_ms);
    const double la = std::max(0.0, std::nearbyint(s.lookahead_ms * 0.001 * fs));
    const auto L = static_cast<std::size_t>(la);
    if (L > 0 && n > L) {
        const double last = smoothed.back();
        smoothed.erase(smoothed.begin(), smoothed.begin() + static_cast<std::ptrdiff_t>(L));
        smoothed.resize(n, last);
    }
    CompressResult out{x, 0.0};
    double smallest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        smallest = std::min(smallest, smoothed[i]);
        const double g = std::pow(10.0, (smoothed[i] + s.makeup_db) / 20.0);
        for (auto& ch : out.audio.channels) ch[i] *= g;
    }
    out.max_reduction_db = -smallest;
    return out;
}

TEST(Compress, MatchesTheDirectWholeArrayForm) {
    const double fs = 44100.0;
    // Bursts of a two-tone mix with a per-frame threshold that drifts, long enough for the
    // compressor to work through several runs with the lookahead reaching across their ends.
    const std::size_t frames = 600001;
    AudioBuffer x(2, frames);
    std::vector<double> threshold(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / fs;
        const double burst = (i / 4000) % 2 ? 0.9 : 0.08;
        x[0][i] = burst * (0.7 * std::sin(2.0 * std::numbers::pi * 60.0 * t) + 0.3 * std::sin(2.0 * std::numbers::pi * 3000.0 * t));
        x[1][i] = burst * 0.6 * std::sin(2.0 * std::numbers::pi * 250.0 * t + 0.4);
        threshold[i] = -24.0 + 6.0 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
    }
    const CompressorSettings cases[] = {
        {},
        {.attack_ms = 3.0, .release_ms = 80.0, .knee_db = 0.0, .makeup_db = 2.0},
        {.attack_ms = 25.0, .release_ms = 200.0, .knee_db = 9.0, .detector = CompressorDetector::rms,
         .lookahead_ms = 25.0, .processing_revision = 2},
        {.attack_ms = 0.0, .release_ms = 50.0, .lookahead_ms = 3.0, .sidechain_hpf_hz = 120.0,
         .processing_revision = 3},
    };
    for (const CompressorSettings& s : cases) {
        const CompressResult r = compress(x, fs, threshold, 3.5, s);
        const CompressResult expected = naive_compress(x, fs, threshold, 3.5, s);
        EXPECT_NEAR(r.max_reduction_db, expected.max_reduction_db, 1e-9);
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < frames; ++i) {
                ASSERT_NEAR(r.audio[c][i], expected.audio[c][i], 1e-12) << "channel " << c << " frame " << i;
            }
        }
    }
}

TEST(Compress, SidechainFilterOnlyInsideItsRange) {
    const double fs = 44100.0;
    const AudioBuffer x = sine(2, 30000, fs, 40.0, 0.9);
    const CompressResult open = compress(x, fs, -20.0, 4.0);
    for (double hz : {1.0, 0.5, 0.45 * fs, 30000.0}) {
        EXPECT_EQ(compress(x, fs, -20.0, 4.0, {.sidechain_hpf_hz = hz}).audio.channels, open.audio.channels) << hz;
    }
    // An 80 Hz side-chain high-pass hears less of a 40 Hz tone, so it reduces less.
    const CompressResult filtered = compress(x, fs, -20.0, 4.0, {.sidechain_hpf_hz = 80.0});
    EXPECT_LT(filtered.max_reduction_db, open.max_reduction_db - 3.0);
}

TEST(Compress, PerFrameThresholdMatchesScalarAndRejectsWrongLength) {
    const double fs = 44100.0;
    const AudioBuffer x = sine(2, 5000, fs, 300.0, 0.7);
    const std::vector<double> thr(x.frames(), -18.0);
    EXPECT_EQ(compress(x, fs, thr, 3.0).audio.channels, compress(x, fs, -18.0, 3.0).audio.channels);
    const std::vector<double> wrong(10, -18.0);
    EXPECT_THROW(compress(x, fs, wrong, 3.0), EngineError);
}

TEST(Compress, EmptyBufferGivesEmptyResult) {
    const CompressResult r = compress(AudioBuffer(2, 0), 44100.0, -20.0, 4.0);
    EXPECT_EQ(r.audio.channel_count(), 2u);
    EXPECT_EQ(r.audio.frames(), 0u);
    EXPECT_EQ(r.max_reduction_db, 0.0);
}

TEST(CompressorReference, SilenceFallsWithThreeSecondConstantToTheFloor) {
    const double fs = 1000.0;
    const AudioBuffer silence(2, 60000);
    const std::vector<double> ref = compressor_reference_db(silence, fs, -20.0);
    const double a = std::exp(-1.0 / 3000.0);
    for (std::size_t n : {0u, 999u, 5000u}) {
        EXPECT_NEAR(ref[n], -20.0 + 10.0 * std::log10(std::pow(a, static_cast<double>(n + 1))), 1e-9) << n;
    }
    for (double v : ref) ASSERT_GE(v, -60.0);
    EXPECT_EQ(ref.back(), -60.0);
    // The seed is clipped to [-60, 0].
    EXPECT_NEAR(compressor_reference_db(silence, fs, 12.0)[0], 10.0 * std::log10(a), 1e-9);
}

TEST(CompressorReference, AntiphaseIsMeasuredAtFullPower) {
    AudioBuffer x(2, 200000);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = 0.5 * ((i / 20) % 2 ? 1.0 : -1.0);
        x[1][i] = -x[0][i];
    }
    const std::vector<double> ref = compressor_reference_db(x, 8000.0, -6.0206);
    EXPECT_NEAR(ref.back(), -6.0206, 1e-3);
}

TEST(CompressorGain, IsExactlyWhatCompressMultipliesBy) {
    const double fs = 44100.0;
    AudioBuffer x(2, 30000);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = 0.8 * std::sin(0.01 * static_cast<double>(i)) * (i > 10000 ? 1.0 : 0.1);
        x[1][i] = 0.5 * std::cos(0.013 * static_cast<double>(i));
    }
    std::vector<double> threshold(x.frames());
    for (std::size_t i = 0; i < threshold.size(); ++i) threshold[i] = -20.0 + 1e-4 * static_cast<double>(i);
    for (const int revision : {1, 2}) {
        const CompressorSettings settings{.attack_ms = 5.0, .release_ms = 80.0, .knee_db = 6.0, .makeup_db = 1.5,
                                          .detector = CompressorDetector::rms, .lookahead_ms = 3.0,
                                          .sidechain_hpf_hz = 80.0, .processing_revision = revision};
        const CompressResult compressed = compress(x, fs, threshold, 3.0, settings);
        std::vector<double> gain(5, 9.0);  // whatever the vector held before is replaced
        compressor_gain(x, fs, [&](std::size_t i) { return threshold[i]; }, 3.0, settings, gain);
        ASSERT_EQ(gain.size(), x.frames());
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < x.frames(); ++i) ASSERT_EQ(x[c][i] * gain[i], compressed.audio[c][i]) << i;
        }
    }
    std::vector<double> none(3, 1.0);
    compressor_gain(AudioBuffer(2, 0), fs, [](std::size_t) { return 0.0; }, 2.0, {}, none);
    EXPECT_TRUE(none.empty());
}

TEST(CompressorReference, OfPartsIsTheReferenceOfTheirSum) {
    // Expected: the reference of the sum built sample by sample in part order; different
    // shapes are refused.
    AudioBuffer a(2, 5000), b(2, 5000), c(2, 5000);
    for (std::size_t i = 0; i < 5000; ++i) {
        const double t = static_cast<double>(i);
        a[0][i] = 0.3 * std::sin(0.01 * t), a[1][i] = 0.2 * std::cos(0.013 * t);
        b[0][i] = 0.1 * std::sin(0.2 * t + 1.0), b[1][i] = -0.25 * std::sin(0.05 * t);
        c[0][i] = 1e-3 * t / 5000.0, c[1][i] = 0.4 * std::sin(0.7 * t);
    }
    AudioBuffer sum(2, 5000);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        for (std::size_t i = 0; i < 5000; ++i) sum[ch][i] = (a[ch][i] + b[ch][i]) + c[ch][i];
    }
    const std::array<const AudioBuffer*, 3> parts = {&a, &b, &c};
    EXPECT_EQ(compressor_reference_db(parts, 44100.0, -18.0), compressor_reference_db(sum, 44100.0, -18.0));
    AudioBuffer short_part(2, 4999);
    const std::array<const AudioBuffer*, 2> mismatched = {&a, &short_part};
    EXPECT_THROW(compressor_reference_db(mismatched, 44100.0, -18.0), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
