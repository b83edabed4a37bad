#include "processors/multiband_saturator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>
#include <cmath>
#include <numbers>

#include "dsp/half_band.h"
#include "unit/dsp/test_signals.h"

namespace velmar::dsp {
namespace multiband_saturator_test {

AudioBuffer noise_buffer(std::size_t frames, unsigned seed, double level = 0.3) {
    AudioBuffer x(2, frames);
    x[0] = test_signals::noise(frames, seed);
    x[1] = test_signals::noise(frames, seed + 1);
    for (auto& ch : x.channels) {
        for (double& v : ch) v *= level;
    }
    return x;
}

AudioBuffer sine(std::size_t frames, double fs, double f, double amplitude) {
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / fs);
        x[0][i] = v;
        x[1][i] = -0.5 * v;
    }
    return x;
}

double max_abs_difference(const AudioBuffer& a, const AudioBuffer& b) {
    double worst = 0.0;
    for (std::size_t c = 0; c < a.channel_count(); ++c) {
        for (std::size_t i = 0; i < a.frames(); ++i) worst = std::max(worst, std::abs(a[c][i] - b[c][i]));
    }
    return worst;
}

double peak_after(const std::vector<double>& v, std::size_t from) {
    double p = 0.0;
    for (std::size_t i = from; i < v.size(); ++i) p = std::max(p, std::abs(v[i]));
    return p;
}

AudioBuffer sum_bands(const ThreeBands& b, double low_gain = 1.0, double mid_gain = 1.0, double high_gain = 1.0) {
    AudioBuffer s(b.low.channel_count(), b.low.frames());
    for (std::size_t c = 0; c < s.channel_count(); ++c) {
        for (std::size_t i = 0; i < s.frames(); ++i) {
            s[c][i] = low_gain * b.low[c][i] + mid_gain * b.mid[c][i] + high_gain * b.high[c][i];
        }
    }
    return s;
}

TEST(SaturatorCrossover, LinearPhaseBandsSumToTheInput) {
    const AudioBuffer x = noise_buffer(20000, 1);
    for (int revision : {1, 2, 3}) {
        for (double fs : {44100.0, 96000.0}) {
            const ThreeBands b = split_saturator_bands(x, fs, 250.0, 4000.0, true, revision);
            EXPECT_LT(max_abs_difference(sum_bands(b), x), 1e-15) << revision << " " << fs;
        }
    }
}

// Low + mid + high of the minimum-phase split is an all-pass: every tone keeps its amplitude.
TEST(SaturatorCrossover, MinimumPhaseBandsSumToAnAllPass) {
    const double fs = 44100.0;
    for (double f : {40.0, 200.0, 900.0, 3000.0, 9000.0}) {
        const AudioBuffer x = sine(40000, fs, f, 0.5);
        const ThreeBands b = split_saturator_bands(x, fs, 200.0, 3000.0);
        const AudioBuffer s = sum_bands(b);
        EXPECT_NEAR(peak_after(s[0], 20000), 0.5, 2e-3) << f;
    }
}

// Crossovers are clamped to 60..800 and 800..12000 Hz, the upper one to at least 1.5 x the lower.
TEST(SaturatorCrossover, ClampsHold) {
    const double fs = 44100.0;
    const AudioBuffer x = noise_buffer(6000, 3);
    for (bool linear : {false, true}) {
        const auto same = [&](double a1, double a2, double b1, double b2) {
            const ThreeBands p = split_saturator_bands(x, fs, a1, a2, linear, 2);
            const ThreeBands q = split_saturator_bands(x, fs, b1, b2, linear, 2);
            return p.low.channels == q.low.channels && p.mid.channels == q.mid.channels &&
                   p.high.channels == q.high.channels;
        };
        EXPECT_TRUE(same(700.0, 800.0, 700.0, 1050.0));
        EXPECT_TRUE(same(30.0, 20000.0, 60.0, 12000.0));
        EXPECT_TRUE(same(5000.0, 100.0, 800.0, 1200.0));
        EXPECT_FALSE(same(700.0, 1100.0, 700.0, 1050.0));
    }
}

// Each Linkwitz-Riley filter is 6.02 dB down at its corner; the two sum to an all-pass.
TEST(SaturatorCrossover, Lr4PairCornerAndAllPass) {
    const double fs = 48000.0;
    const AudioBuffer x = sine(48000, fs, 1000.0, 1.0);
    const auto [low, high] = lr4_pair(x, fs, 1000.0);
    EXPECT_NEAR(20.0 * std::log10(peak_after(low[0], 24000)), -6.0206, 5e-3);
    EXPECT_NEAR(20.0 * std::log10(peak_after(high[0], 24000)), -6.0206, 5e-3);
    std::vector<double> sum(x.frames());
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = low[0][i] + high[0][i];
    EXPECT_NEAR(peak_after(sum, 24000), 1.0, 1e-3);
}

// A windowed-sinc low-pass: symmetric, unity at DC, half amplitude at its corner.
TEST(SaturatorFir, LowpassShape) {
    const double fs = 44100.0;
    const auto h = saturator_fir_lowpass(fs, 3000.0);
    ASSERT_EQ(h.size(), SATURATOR_FIR_TAPS);
    double dc = 0.0, re = 0.0, im = 0.0;
    const double w = 2.0 * std::numbers::pi * 3000.0 / fs;
    for (std::size_t i = 0; i < h.size(); ++i) {
        EXPECT_NEAR(h[i], h[h.size() - 1 - i], 1e-16);
        dc += h[i];
        re += h[i] * std::cos(w * static_cast<double>(i));
        im += h[i] * std::sin(w * static_cast<double>(i));
    }
    EXPECT_NEAR(dc, 1.0, 1e-14);
    EXPECT_NEAR(std::hypot(re, im), 0.5, 1e-3);
}

// The precision kernel's support sits in the middle of precision_saturator_taps(fs) taps:
// 2049 taps at 200 Hz and 513 at 3 kHz inside 8193 at 44.1 kHz.
TEST(SaturatorFir, PrecisionLowpassSupport) {
    const double fs = 44100.0;
    for (const auto& [freq, support] : {std::pair{200.0, std::size_t{2049}}, std::pair{3000.0, std::size_t{513}}}) {
        const auto h = precision_saturator_lowpass(fs, freq);
        ASSERT_EQ(h.size(), 8193u);
        const std::size_t first = (8193 - support) / 2;
        for (std::size_t i = 0; i < first; ++i) ASSERT_EQ(h[i], 0.0);
        for (std::size_t i = first + support; i < h.size(); ++i) ASSERT_EQ(h[i], 0.0);
        EXPECT_NE(h[first + 1], 0.0);
        EXPECT_NE(h[first + support - 2], 0.0);
    }
    EXPECT_EQ(precision_saturator_lowpass(192000.0, 60.0).size(), 32769u);
}

TEST(SaturateMultiband, IdleRequestsReturnTheInputUntouched) {
    const double fs = 44100.0;
    const AudioBuffer x = noise_buffer(5000, 5);
    EXPECT_EQ(saturate_multiband(x, fs, {}).channels, x.channels);
    const std::vector<SaturatorBand> idle = {{.drive = 0.0}, {.drive = 0.5, .mix = 0.0}, {.drive = 0.9, .bypass = true}};
    for (int revision : {1, 2, 3}) {
        for (int os : {1, 2, 4}) {
            EXPECT_EQ(saturate_multiband(x, fs, idle, {.oversample = os, .processing_revision = revision}).channels,
                      x.channels);
        }
    }
    // Revision 3 does not count the trim of a bypassed band.
    const std::vector<SaturatorBand> bypassed_trim = {{}, {.trim_db = 4.0, .bypass = true}, {}};
    EXPECT_EQ(saturate_multiband(x, fs, bypassed_trim, {.processing_revision = 3}).channels, x.channels);
    EXPECT_NE(saturate_multiband(x, fs, bypassed_trim, {.processing_revision = 2}).channels, x.channels);
}

// Revision 3, mid trimmed by -6 dB at drive 0: the mid band comes out at half level, aligned;
// revisions 1 and 2 split and re-sum without the trim.
TEST(SaturateMultiband, TrimOnlyRequest) {
    const double fs = 44100.0;
    const AudioBuffer x = noise_buffer(12000, 7);
    const double half = std::pow(10.0, -6.0 / 20.0);
    const std::vector<SaturatorBand> bands = {{}, {.trim_db = -6.0}, {}};
    for (bool linear : {false, true}) {
        const ThreeBands split = split_saturator_bands(x, fs, 200.0, 3000.0, linear, 3);
        const AudioBuffer want = sum_bands(split, 1.0, half, 1.0);
        for (int os : {1, 2}) {
            const AudioBuffer y = saturate_multiband(
                x, fs, bands, {.linear_phase = linear, .oversample = os, .auto_gain = false, .processing_revision = 3});
            EXPECT_LT(max_abs_difference(y, want), 1e-13) << linear << " " << os;
        }
        for (int revision : {1, 2}) {
            const AudioBuffer y = saturate_multiband(
                x, fs, bands, {.linear_phase = linear, .auto_gain = false, .processing_revision = revision});
            const AudioBuffer resum = sum_bands(split_saturator_bands(x, fs, 200.0, 3000.0, linear, revision));
            EXPECT_LT(max_abs_difference(y, resum), 1e-15) << linear << " " << revision;
            if (linear) {
                EXPECT_LT(max_abs_difference(y, x), 1e-15);
            }
        }
    }
}

// Revision 3's linear-phase split streams its convolutions block by block beside the circuit,
// which writes its output over the song behind the split's reads: over many transform blocks
// (70001 frames, 8193 taps) the trimmed mid band comes out as the whole-song split gives it.
TEST(SaturateMultiband, RevisionThreeStreamedLinearSplitEqualsTheWholeSplit) {
    const double fs = 44100.0;
    const AudioBuffer x = noise_buffer(70001, 9);
    const std::vector<SaturatorBand> bands = {{}, {.trim_db = -6.0}, {}};
    const AudioBuffer want = sum_bands(split_saturator_bands(x, fs, 200.0, 3000.0, true, 3), 1.0,
                                       std::pow(10.0, -6.0 / 20.0), 1.0);
    const AudioBuffer y =
        saturate_multiband(x, fs, bands, {.linear_phase = true, .oversample = 2, .auto_gain = false, .processing_revision = 3});
    EXPECT_LT(max_abs_difference(y, want), 1e-13);
}

// Revision 3 at 4x lags by the half frame of the Thiran all-pass: with every band trimmed alike
// and a linear-phase split, the output is the trimmed input through that all-pass.
TEST(SaturateMultiband, RevisionThreeAtFourXLagsHalfAFrame) {
    const double fs = 44100.0;
    const AudioBuffer x = noise_buffer(8000, 9);
    const std::vector<SaturatorBand> bands = {{.trim_db = -3.0}, {.trim_db = -3.0}, {.trim_db = -3.0}};
    const double g = std::pow(10.0, -3.0 / 20.0);
    const AudioBuffer y = saturate_multiband(
        x, fs, bands, {.linear_phase = true, .oversample = 4, .auto_gain = false, .processing_revision = 3});
    AudioBuffer want = x;
    for (auto& ch : want.channels) {
        ThiranHalfFrame allpass;
        for (double& v : ch) v = g * allpass(v);
    }
    EXPECT_LT(max_abs_difference(y, want), 1e-13);
}

// Oversample 3 runs at 2x in revision 3 and at 3x with the resampler in revisions 1 and 2.
TEST(SaturateMultiband, OversampleThree) {
    const double fs = 44100.0;
    const AudioBuffer x = noise_buffer(6000, 11);
    const std::vector<SaturatorBand> bands = {{.drive = 0.5}, {.drive = 0.7, .character = "tube"}, {.drive = 0.3}};
    const auto run = [&](int os, int revision) {
        return saturate_multiband(x, fs, bands, {.oversample = os, .processing_revision = revision}).channels;
    };
    EXPECT_EQ(run(3, 3), run(2, 3));
    EXPECT_NE(run(3, 3), run(4, 3));
    EXPECT_NE(run(3, 1), run(2, 1));
    EXPECT_NE(run(3, 1), run(4, 1));
}

// A band that saturates changes only its own part of the spectrum: the high band's tone gains
// harmonics while the low band's tone passes as it was.
TEST(SaturateMultiband, ShapedBandStaysInItsBand) {
    const double fs = 44100.0;
    const std::size_t n = 20000;
    AudioBuffer x(2, n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / fs;
        x[0][i] = x[1][i] = 0.3 * std::sin(2.0 * std::numbers::pi * 100.0 * t) +
                            0.3 * std::sin(2.0 * std::numbers::pi * 7000.0 * t);
    }
    const std::vector<SaturatorBand> bands = {{}, {}, {.drive = 1.0, .character = "hot"}};
    for (int revision : {1, 3}) {
        const AudioBuffer y = saturate_multiband(
            x, fs, bands, {.linear_phase = true, .auto_gain = false, .processing_revision = revision});
        const ThreeBands before = split_saturator_bands(x, fs, 200.0, 3000.0, true, revision);
        const ThreeBands after = split_saturator_bands(y, fs, 200.0, 3000.0, true, revision);
        double low_change = 0.0, high_change = 0.0;
        for (std::size_t i = 12000; i < 16000; ++i) {
            low_change = std::max(low_change, std::abs(after.low[0][i] - before.low[0][i]));
            high_change = std::max(high_change, std::abs(after.high[0][i] - before.high[0][i]));
        }
        EXPECT_GT(high_change, 0.01) << revision;
        EXPECT_LT(low_change, 1e-3 * 0.3) << revision;
    }
}

// Before revision 3 the minimum-phase form streams the song in place; it must give exactly the
// whole-band form: the bands of split_saturator_bands, each active band shaped whole by
// saturate_band, summed in band order (the level match off). The song spans several streaming
// blocks and starts with digital silence.
// Before revision 3 the in-place form (split, shaped and summed block by block) gives the bits of
// the whole-band form: the split of the whole song, each band shaped whole, the bands summed.
void expect_streamed_form_equals_whole_band_form(bool linear_phase, std::size_t frames) {
    const double fs = 44100.0;
    AudioBuffer x = noise_buffer(frames, 11, 0.4);
    for (auto& ch : x.channels) std::fill(ch.begin(), ch.begin() + std::min<std::size_t>(5000, frames / 4), 0.0);
    struct Case {
        std::array<SaturatorBand, 3> bands;
        int oversample;
        int revision;
    };
    const std::vector<Case> cases = {
        {{SaturatorBand{0.6, 1.0, "tape", 0.0, false, std::nullopt}, SaturatorBand{0.4, 0.7, "tube", 2.0, false, true},
          SaturatorBand{0.8, 1.0, "transformer", -3.0, false, std::nullopt}},
         2, 1},
        {{SaturatorBand{0.9, 1.0, "hot", 0.0, false, std::nullopt}, SaturatorBand{0.0, 1.0, "tape", 0.0, false, std::nullopt},
          SaturatorBand{0.5, 0.5, "warm", 1.0, true, std::nullopt}},
         4, 2},
        {{SaturatorBand{0.3, 1.0, "tape", 0.0, false, std::nullopt}, SaturatorBand{0.3, 1.0, "tape", 0.0, false, std::nullopt},
          SaturatorBand{0.3, 1.0, "tape", 0.0, false, std::nullopt}},
         1, 1},
    };
    for (const Case& c : cases) {
        MultibandSaturatorSettings settings;
        settings.oversample = c.oversample;
        settings.processing_revision = c.revision;
        settings.auto_gain = false;
        settings.linear_phase = linear_phase;
        const ThreeBands split =
            split_saturator_bands(x, fs, settings.xover1_hz, settings.xover2_hz, linear_phase, c.revision);
        const AudioBuffer* parts[3] = {&split.low, &split.mid, &split.high};
        AudioBuffer want(2, x.frames());
        for (std::size_t b = 0; b < 3; ++b) {
            SaturateBandSettings band;
            band.drive = c.bands[b].drive;
            band.mix = c.bands[b].mix;
            band.character = c.bands[b].character;
            band.trim_db = c.bands[b].trim_db;
            band.oversample = c.oversample;
            band.drive_2x = c.bands[b].drive_2x.value_or(false);
            band.processing_revision = c.revision;
            const AudioBuffer shaped = c.bands[b].bypass ? *parts[b] : saturate_band(*parts[b], fs, band);
            for (std::size_t ch = 0; ch < 2; ++ch) {
                for (std::size_t i = 0; i < x.frames(); ++i) want[ch][i] += shaped[ch][i];
            }
        }
        const AudioBuffer got = saturate_multiband(x, fs, c.bands, settings);
        ASSERT_EQ(got.frames(), x.frames());
        EXPECT_TRUE(got.channels == want.channels) << "oversample " << c.oversample << ", " << frames << " frames";
    }
}

TEST(SaturateMultiband, StreamedMinimumPhaseFormEqualsTheWholeBandForm) {
    expect_streamed_form_equals_whole_band_form(false, 70001);
}

// The linear-phase crossover's convolutions streamed too: over many transform blocks (70001
// frames, 8193 taps from revision 2, 513 in revision 1), and a song one transform holds.
TEST(SaturateMultiband, StreamedLinearPhaseFormEqualsTheWholeBandForm) {
    expect_streamed_form_equals_whole_band_form(true, 70001);
    expect_streamed_form_equals_whole_band_form(true, 9000);
}

TEST(SaturateBand, IdleBandsBeforeRevisionThreeIgnoreTheTrim) {
    const double fs = 44100.0;
    const AudioBuffer x = noise_buffer(3000, 15);
    for (int revision : {1, 2}) {
        EXPECT_EQ(saturate_band(x, fs, {.drive = 0.0, .trim_db = 6.0, .processing_revision = revision}).channels,
                  x.channels);
        EXPECT_EQ(saturate_band(x, fs, {.drive = 0.4, .mix = 0.0, .trim_db = 6.0, .processing_revision = revision})
                      .channels,
                  x.channels);
    }
    // From revision 3 an idle band keeps its trim, aligned; with no trim it is the input.
    EXPECT_EQ(saturate_band(x, fs, {.drive = 0.0, .oversample = 4, .processing_revision = 3}).channels, x.channels);
    const AudioBuffer trimmed = saturate_band(x, fs, {.drive = 0.0, .trim_db = 6.0, .oversample = 2, .processing_revision = 3});
    for (std::size_t i = 0; i < x.frames(); ++i) ASSERT_NEAR(trimmed[0][i], x[0][i] * std::pow(10.0, 0.3), 1e-15);
    const AudioBuffer limited = saturate_band(x, fs, {.drive = 0.0, .trim_db = 30.0, .oversample = 1, .processing_revision = 3});
    for (std::size_t i = 0; i < x.frames(); ++i) ASSERT_NEAR(limited[1][i], x[1][i] * std::pow(10.0, 0.6), 1e-15);
}

TEST(ColorCausalDry, DelaysByTheCircuitLatency) {
    const AudioBuffer x = noise_buffer(400, 17);
    const AudioBuffer d2 = color_causal_dry(x, 2);
    const AudioBuffer d4 = color_causal_dry(x, 4);
    ThiranHalfFrame allpass;
    for (std::size_t i = 0; i < x.frames(); ++i) {
        EXPECT_EQ(d2[0][i], i < 63 ? 0.0 : x[0][i - 63]);
        EXPECT_EQ(d4[0][i], allpass(i < 94 ? 0.0 : x[0][i - 94]));
    }
    EXPECT_EQ(color_causal_dry(x, 1).channels, x.channels);
    EXPECT_EQ(color_causal_dry(x, 3).channels, x.channels);
}

}  // namespace
}  // namespace velmar::dsp
