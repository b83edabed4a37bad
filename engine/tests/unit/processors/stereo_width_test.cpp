#include "processors/stereo_width.h"

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "dsp/biquad.h"
#include "dsp/iir_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <span>

namespace velmar::dsp {
namespace stereo_width_test {

// Stereo noise with independent mid and side content.
AudioBuffer noise(std::size_t frames, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, 0.1);
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double m = d(rng), s = d(rng);
        x[0][i] = m + s;
        x[1][i] = m - s;
    }
    return x;
}

double rms(const std::vector<double>& v, std::size_t from = 0) {
    double acc = 0.0;
    for (std::size_t i = from; i < v.size(); ++i) acc += v[i] * v[i];
    return std::sqrt(acc / static_cast<double>(v.size() - from));
}

TEST(MidSide, RoundTripAndRejectsMono) {
    const AudioBuffer x = noise(1000, 1);
    const MidSide ms = ms_encode(x);
    EXPECT_DOUBLE_EQ(ms.mid[5], (x[0][5] + x[1][5]) / 2.0);
    EXPECT_DOUBLE_EQ(ms.side[5], (x[0][5] - x[1][5]) / 2.0);
    const AudioBuffer back = ms_decode(ms.mid, ms.side);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        ASSERT_NEAR(back[0][i], x[0][i], 1e-15);
        ASSERT_NEAR(back[1][i], x[1][i], 1e-15);
    }
    EXPECT_THROW(ms_encode(AudioBuffer(1, 10)), EngineError);
}

TEST(MultibandWiden, UnityFactorsReturnTheInputUnchanged) {
    const AudioBuffer x = noise(5000, 2);
    for (int revision : {1, 2}) {
        EXPECT_EQ(multiband_widen(x, 1.0, 44100.0, {}, revision).channels, x.channels);
        EXPECT_EQ(multiband_widen(x, 1.0015, 44100.0, {.low = 0.9981, .high = 1.0019}, revision).channels, x.channels);
    }
    const AudioBuffer mono(1, 100);
    EXPECT_EQ(multiband_widen(mono, 0.0, 44100.0).channels, mono.channels);
    EXPECT_EQ(widen(mono, 1.5).channels, mono.channels);
}

TEST(MultibandWiden, WidthZeroIsMonoWithoutCompensation) {
    const AudioBuffer x = noise(20000, 3);
    const MidSide ms = ms_encode(x);
    for (int revision : {1, 2}) {
        const AudioBuffer y = multiband_widen(x, 0.0, 44100.0, {}, revision);
        for (std::size_t i = 0; i < x.frames(); ++i) {
            ASSERT_EQ(y[0][i], y[1][i]);
            ASSERT_EQ(y[0][i], ms.mid[i]);
        }
    }
    const AudioBuffer w = widen(x, 0.0);
    EXPECT_EQ(w[0], w[1]);
}

TEST(MultibandWiden, RevisionOneTrimsAWideImage) {
    const AudioBuffer x = noise(4000, 4);
    const MidSide ms = ms_encode(x);
    const AudioBuffer y = multiband_widen(x, 1.5, 44100.0, {}, 1);
    const double trim = 1.0 / std::sqrt(1.09);  // -0.37 dB
    for (std::size_t i = 0; i < x.frames(); ++i) {
        ASSERT_NEAR(y[0][i], (ms.mid[i] + 1.5 * ms.side[i]) * trim, 1e-12);
        ASSERT_NEAR(y[1][i], (ms.mid[i] - 1.5 * ms.side[i]) * trim, 1e-12);
    }
    // A band factor of 2 counts as 1.5, a negative one as 0.
    EXPECT_EQ(multiband_widen(x, 1.0, 44100.0, {.low = 2.0, .high = -1.0}).channels,
              multiband_widen(x, 1.0, 44100.0, {.low = 1.5, .high = 0.0}).channels);
    EXPECT_EQ(multiband_widen(x, 3.0, 44100.0).channels, multiband_widen(x, 1.5, 44100.0).channels);
}

TEST(MultibandWiden, LowBandFactorLeavesHighSideAndMidAlone) {
    const double fs = 48000.0;
    const auto side_tone = [&](double f_hz) {
        AudioBuffer x(2, 48000);
        for (std::size_t i = 0; i < x.frames(); ++i) {
            const double t = static_cast<double>(i) / fs;
            const double m = 0.2 * std::sin(2 * std::numbers::pi * 440 * t);
            const double s = 0.3 * std::sin(2 * std::numbers::pi * f_hz * t);
            x[0][i] = m + s;
            x[1][i] = m - s;
        }
        return x;
    };
    const AudioBuffer high = side_tone(10000.0);
    const MidSide high_out = ms_encode(multiband_widen(high, 1.0, fs, {.low = 0.0}));
    EXPECT_NEAR(rms(high_out.side, 24000), rms(ms_encode(high).side, 24000), 0.003);
    const AudioBuffer low = side_tone(30.0);
    const MidSide low_out = ms_encode(multiband_widen(low, 1.0, fs, {.low = 0.0}));
    EXPECT_LT(rms(low_out.side, 24000), 0.3 * rms(ms_encode(low).side, 24000));
    const MidSide low_in = ms_encode(low);
    for (std::size_t i = 0; i < low.frames(); ++i) ASSERT_NEAR(low_out.mid[i], low_in.mid[i], 1e-15);
}

// Direct whole-array form of the four-band width and its compensation, from their
// definitions: the streaming implementation must agree with it.
std::vector<double> naive_compensation(const std::vector<double>& mid, const std::vector<double>& side,
                                       const std::vector<double>& shaped, double fs) {
    const std::size_t n = mid.size();
    const double c = std::exp(-1.0 / (0.4 * fs));
    std::vector<double> before(n), after(n);
    double b = 0.0, a = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        b = (1.0 - c) * (mid[i] * mid[i] + side[i] * side[i]) + c * b;
        a = (1.0 - c) * (mid[i] * mid[i] + shaped[i] * shaped[i]) + c * a;
        before[i] = b;
        after[i] = a;
    }
    std::vector<double> demand(n);
    for (std::size_t k = 0; k < n; k += 32) {
        double target = 1.0;
        if (before[k] > 1e-14 && after[k] > before[k]) target = std::max(0.7079457843841379, std::sqrt(before[k] / after[k]));
        for (std::size_t i = k; i < std::min(n, k + 32); ++i) demand[i] = target;
    }
    const double g = std::exp(-1.0 / (0.3 * fs));
    std::vector<double> gain(n);
    double y = 1.0;
    for (std::size_t i = 0; i < n; ++i) gain[i] = y = (1.0 - g) * demand[i] + g * y;
    return gain;
}

TEST(MultibandWiden, MatchesTheDirectWholeArrayForm) {
    const double fs = 44100.0;
    const AudioBuffer x = noise(30000, 9);
    const MidSide ms = ms_encode(x);
    const auto lowpass = [&](double hz) {
        const BiquadCoefficients c = biquad("lowpass", fs, hz, 0.0, 0.707);
        return lfilter(c.b, c.a, ms.side);
    };
    const auto s180 = lowpass(180.0), s1k = lowpass(1000.0), s5k = lowpass(5000.0);
    const double amount = 1.3;
    const BandWidths w{.low = 0.2, .low_mid = 1.4, .high_mid = 1.5, .high = 0.9};
    std::vector<double> shaped(x.frames());
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        shaped[i] = amount * (w.low * s180[i] + w.low_mid * (s1k[i] - s180[i]) + w.high_mid * (s5k[i] - s1k[i]) +
                              w.high * (ms.side[i] - s5k[i]));
    }
    const std::vector<double> compensation = naive_compensation(ms.mid, ms.side, shaped, fs);
    const double effective = amount * std::sqrt((0.04 + 1.96 + 2.25 + 0.81) / 4.0);
    const double trim = 1.0 / std::sqrt(1.0 + 0.18 * (effective - 1.0));
    const AudioBuffer r1 = multiband_widen(x, amount, fs, w, 1);
    const AudioBuffer r2 = multiband_widen(x, amount, fs, w, 2);
    const std::vector<double> gain = signal_width_compensation(ms.mid, ms.side, shaped, fs);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        ASSERT_NEAR(gain[i], compensation[i], 1e-12) << i;
        ASSERT_NEAR(r1[0][i], (ms.mid[i] + shaped[i]) * trim, 1e-12) << i;
        ASSERT_NEAR(r1[1][i], (ms.mid[i] - shaped[i]) * trim, 1e-12) << i;
        ASSERT_NEAR(r2[0][i], (ms.mid[i] + shaped[i]) * compensation[i], 1e-12) << i;
        ASSERT_NEAR(r2[1][i], (ms.mid[i] - shaped[i]) * compensation[i], 1e-12) << i;
    }
    EXPECT_LT(compensation.back(), 0.999);  // the image got wider: revision 2 trims it
}

TEST(MultibandWidener, PiecesInPlaceGiveTheWholeBufferResult) {
    const double fs = 44100.0;
    const AudioBuffer x = noise(30000, 11);
    const BandWidths w{.low = 0.3, .low_mid = 1.2, .high_mid = 1.5, .high = 0.8};
    for (int revision : {1, 2}) {
        const AudioBuffer whole = multiband_widen(x, 1.25, fs, w, revision);
        for (std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{8192}, std::size_t{8193}, std::size_t{29999}}) {
            AudioBuffer y = x;
            MultibandWidener widener(1.25, fs, w, revision);
            ASSERT_FALSE(widener.identity());
            for (std::size_t start = 0; start < y.frames(); start += piece) {
                const std::size_t len = std::min(piece, y.frames() - start);
                widener.process(std::span(y[0]).subspan(start, len), std::span(y[1]).subspan(start, len));
            }
            ASSERT_EQ(y.channels, whole.channels) << "revision " << revision << " piece " << piece;
        }
    }
    EXPECT_TRUE(MultibandWidener(1.001, fs, {.low = 0.999}).identity());
}

TEST(SignalWidthCompensation, AttenuatesAWiderImageByAtMostThreeDecibels) {
    const double fs = 44100.0;
    const AudioBuffer x = noise(88200, 5);
    const MidSide ms = ms_encode(x);
    std::vector<double> shaped = ms.side;
    for (double& v : shaped) v *= 2.25;
    const std::vector<double> gain = signal_width_compensation(ms.mid, ms.side, shaped, fs);
    for (double g : gain) {
        ASSERT_LE(g, 1.0);
        ASSERT_GE(g, 0.7079457843841379);
    }
    EXPECT_LT(gain.back(), 0.75);  // energy doubled and more: the 3 dB limit is reached
    // A narrower image is never boosted.
    std::vector<double> narrow = ms.side;
    for (double& v : narrow) v *= 0.5;
    for (double g : signal_width_compensation(ms.mid, ms.side, narrow, fs)) ASSERT_EQ(g, 1.0);
    EXPECT_TRUE(signal_width_compensation({}, {}, {}, fs).empty());

    // Revision 2 applies it: a 2.25x side triples the energy, so the result settles at -3 dB
    // of the untrimmed image.
    const BandWidths wide{.low = 1.5, .low_mid = 1.5, .high_mid = 1.5, .high = 1.5};
    const AudioBuffer y = multiband_widen(x, 1.5, fs, wide, 2);
    std::vector<double> untrimmed(x.frames());
    for (std::size_t i = 0; i < x.frames(); ++i) untrimmed[i] = ms.mid[i] + 2.25 * ms.side[i];
    EXPECT_NEAR(rms(y[0], 66150) / rms(untrimmed, 66150), 0.7079, 0.005);
}

TEST(MonoBelow, KeepsTheMidAndRemovesLowSide) {
    const double fs = 44100.0;
    AudioBuffer x(2, 44100);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double t = static_cast<double>(i) / fs;
        const double mid = 0.4 * std::sin(2 * std::numbers::pi * 50 * t);
        const double side = 0.2 * std::sin(2 * std::numbers::pi * 30 * t) + 0.2 * std::sin(2 * std::numbers::pi * 3000 * t);
        x[0][i] = mid + side;
        x[1][i] = mid - side;
    }
    const AudioBuffer y = mono_below(x, fs, 120.0);
    const MidSide in = ms_encode(x);
    const MidSide out = ms_encode(y);
    for (std::size_t i = 0; i < x.frames(); ++i) ASSERT_NEAR(out.mid[i], in.mid[i], 1e-15);
    // 30 Hz is two octaves below the corner: about -24 dB; the 3 kHz side tone stays.
    EXPECT_NEAR(rms(out.side, 22050), std::sqrt(0.02 + 0.02 * std::pow(10.0, -24.0 / 10.0)), 0.004);
    EXPECT_LT(rms(out.side, 22050), 0.2 / std::sqrt(2.0) * 1.01);

    EXPECT_EQ(mono_below(x, fs, 0.0).channels, x.channels);
    EXPECT_EQ(mono_below(x, fs, -10.0).channels, x.channels);
}

TEST(Correlation, KnownValues) {
    AudioBuffer x = noise(1000, 6);
    x[1] = x[0];
    double sum_sq = 0.0;
    for (double v : x[0]) sum_sq += v * v;
    EXPECT_DOUBLE_EQ(correlation(x), sum_sq / (sum_sq + 1e-12));
    for (double& v : x[1]) v = -v;
    EXPECT_NEAR(correlation(x), -1.0, 1e-12);
    EXPECT_EQ(correlation(AudioBuffer(1, 10)), 1.0);
    EXPECT_EQ(correlation(AudioBuffer(2, 10)), 0.0);
}

TEST(BandCorrelations, EachBandSeesItsOwnContent) {
    const double fs = 44100.0;
    AudioBuffer x(2, 88200);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double t = static_cast<double>(i) / fs;
        const double low = 0.5 * std::sin(2 * std::numbers::pi * 60 * t);
        const double mid = 0.3 * std::sin(2 * std::numbers::pi * 450 * t);
        const double high = 0.3 * std::sin(2 * std::numbers::pi * 10000 * t);
        x[0][i] = low + mid + high;
        x[1][i] = low + high - mid;  // mid content in antiphase
    }
    const BandCorrelations c = band_correlations(x, fs);
    EXPECT_GT(c.low, 0.99);
    EXPECT_LT(c.low_mid, -0.9);
    EXPECT_GT(c.high, 0.99);
    const BandCorrelations mono = band_correlations(AudioBuffer(1, 100), fs);
    EXPECT_EQ(mono.low, 1.0);
    EXPECT_EQ(mono.high, 1.0);
}

// Where the 1-5 kHz width factor acts: its side-only sine at a frequency, through the widener with
// only that factor changed, against the same sine with no change. The band between the 1 kHz and
// 5 kHz side low-passes is their difference, whose phase takes it off well before 5 kHz: at
// 800 Hz and 3 kHz it still does at least 40 % of what it does at its strongest, near 1.6 kHz;
// at 5 kHz (and at 300 Hz) under a seventh. That is the band the control's label names.
TEST(MultibandWiden, TheHighMidFactorActsFrom800HzTo3kHz) {
    constexpr double FS = 44100.0;
    const auto side_change = [&](double hz, double factor) {
        const std::size_t frames = 22050;
        AudioBuffer x(2, frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const double s = 0.1 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / FS);
            x[0][i] = s;
            x[1][i] = -s;
        }
        BandWidths widths;
        widths.high_mid = factor;
        const AudioBuffer y = multiband_widen(x, 1.0, FS, widths, 1);
        std::vector<double> side_in(frames), side_out(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            side_in[i] = (x[0][i] - x[1][i]) / 2.0;
            side_out[i] = (y[0][i] - y[1][i]) / 2.0;
        }
        // Past the filters' settling, with the fixed trim of a wide setting (revision 1) taken out.
        const double effective = std::sqrt((3.0 + factor * factor) / 4.0);
        const double trim = effective > 1.0 ? 1.0 / std::sqrt(1.0 + 0.18 * (effective - 1.0)) : 1.0;
        return std::abs(rms(side_out, 4410) / trim / rms(side_in, 4410) - 1.0);
    };
    for (const double factor : {0.5, 1.5}) {
        double peak = 0.0;
        for (const double hz : {1250.0, 1600.0, 2000.0}) peak = std::max(peak, side_change(hz, factor));
        EXPECT_GT(side_change(800.0, factor), 0.4 * peak) << factor;
        EXPECT_GT(side_change(3000.0, factor), 0.4 * peak) << factor;
        EXPECT_LT(side_change(5000.0, factor), 0.15 * peak) << factor;
        EXPECT_LT(side_change(300.0, factor), 0.15 * peak) << factor;
    }
}

}  // namespace
}  // namespace velmar::dsp
