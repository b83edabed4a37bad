#include "processors/single_band_color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "core/engine_error.h"
#include "dsp/fft.h"
#include "dsp/half_band.h"

namespace velmar::dsp {
namespace single_band_color_test {

const char* const CHARACTERS[] = {"tape", "tube", "transformer", "warm", "hot"};

AudioBuffer tones(std::size_t frames, double fs, std::initializer_list<std::pair<double, double>> freq_amp,
                  std::size_t channels = 2) {
    AudioBuffer x(channels, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double v = 0.0;
        for (const auto& [f, a] : freq_amp) v += a * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / fs);
        for (std::size_t c = 0; c < channels; ++c) x[c][i] = c == 0 ? v : 0.8 * v;
    }
    return x;
}

// A wide-band test programme: eight tones from 150 Hz to 6 kHz.
AudioBuffer programme(std::size_t frames, double fs, double level) {
    return tones(frames, fs,
                 {{150.0, level}, {330.0, level}, {710.0, level}, {1230.0, level}, {2210.0, level},
                  {3370.0, level}, {4630.0, level}, {6010.0, level}});
}

// RMS difference between channel 0 of y and x delayed by `lag` frames, over frames from..to.
double rms_difference(const std::vector<double>& y, const std::vector<double>& x, long lag, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double d = y[i] - x[static_cast<std::size_t>(static_cast<long>(i) - lag)];
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(SingleBandColor, NothingToDoReturnsAnExactUndelayedCopy) {
    const double fs = 44100.0;
    const AudioBuffer x = programme(3000, fs, 0.1);
    for (const SingleBandColorSettings& s :
         {SingleBandColorSettings{.drive = 0.0}, SingleBandColorSettings{.drive = -1.0},
          SingleBandColorSettings{.drive = 0.7, .mix = 0.0}, SingleBandColorSettings{.drive = 0.7, .mix = -0.5}}) {
        for (int os : {2, 4}) {
            SingleBandColorSettings t = s;
            t.oversample = os;
            EXPECT_EQ(single_band_color(x, fs, t).channels, x.channels);
        }
    }
    const AudioBuffer silence(2, 500);
    EXPECT_EQ(single_band_color(silence, fs, {.drive = 1.0}).channels, silence.channels);
    EXPECT_TRUE(single_band_color(AudioBuffer(2, 0), fs, {.drive = 1.0}).empty());

    EXPECT_EQ(saturate(x, fs, {.drive = 0.0}).channels, x.channels);
    EXPECT_EQ(saturate(x, fs, {.drive = 0.6, .mix = 0.0}).channels, x.channels);
    EXPECT_EQ(saturate(silence, fs, {.drive = 1.0}).channels, silence.channels);
}

TEST(SingleBandColor, CharacterNamesIgnoreCaseAndUnknownNamesActAsTape) {
    const double fs = 48000.0;
    const AudioBuffer x = programme(4000, fs, 0.2);
    EXPECT_EQ(single_band_color(x, fs, {.drive = 0.8, .character = "HoT"}).channels,
              single_band_color(x, fs, {.drive = 0.8, .character = "hot"}).channels);
    EXPECT_EQ(single_band_color(x, fs, {.drive = 0.8, .character = "shellac"}).channels,
              single_band_color(x, fs, {.drive = 0.8, .character = "tape"}).channels);
    EXPECT_NE(single_band_color(x, fs, {.drive = 0.8, .character = "tube"}).channels,
              single_band_color(x, fs, {.drive = 0.8, .character = "tape"}).channels);
}

TEST(SingleBandColor, OnlyOversampleFourRunsFourX) {
    const double fs = 44100.0;
    const AudioBuffer x = programme(3000, fs, 0.2);
    const auto at = [&](int os) { return single_band_color(x, fs, {.drive = 0.6, .oversample = os}).channels; };
    EXPECT_EQ(at(3), at(2));
    EXPECT_EQ(at(8), at(2));
    EXPECT_EQ(at(1), at(2));
    EXPECT_NE(at(4), at(2));
}

// With a tiny mix the output is the dry path plus a residue some 90 dB down: at 2x it matches
// the input sample for sample, at 4x the input through the half-frame all-pass, and unaligned
// it is the input late by the circuit's whole frames (31/46 standard, 63/94 precision).
TEST(SingleBandColor, TwoXIsSampleAlignedAndFourXLagsHalfAFrame) {
    const double fs = 44100.0;
    const std::size_t n = 20000;
    const AudioBuffer x = programme(n, fs, 0.02);
    std::vector<double> thiran_x(n);
    ThiranHalfFrame allpass;
    for (std::size_t i = 0; i < n; ++i) thiran_x[i] = allpass(x[0][i]);
    const double level = rms_difference(x[0], std::vector<double>(n, 0.0), 0, 2000, n - 200);

    struct Case {
        int revision, oversample;
        long delay;
    };
    for (const Case c : {Case{1, 2, 31}, Case{2, 4, 46}, Case{3, 2, 63}, Case{3, 4, 94}}) {
        SingleBandColorSettings s{.drive = 0.5, .mix = 0.001, .oversample = c.oversample, .processing_revision = c.revision};
        const AudioBuffer y = single_band_color(x, fs, s);
        ASSERT_EQ(y.frames(), n);
        const double aligned = rms_difference(y[0], x[0], 0, 2000, n - 200);
        const double early = rms_difference(y[0], x[0], -1, 2000, n - 200);
        const double late = rms_difference(y[0], x[0], 1, 2000, n - 200);
        if (c.oversample == 2) {
            EXPECT_LT(aligned, 1e-3 * level) << c.revision;
        } else {
            const double half = rms_difference(y[0], thiran_x, 0, 2000, n - 200);
            EXPECT_LT(half, 1e-3 * level) << c.revision;
            EXPECT_GT(aligned, 100.0 * half) << c.revision;
        }
        EXPECT_GT(std::min(early, late), 0.1 * level);

        s.compensate_latency = false;
        const AudioBuffer raw = single_band_color(x, fs, s);
        const std::vector<double>& ref = c.oversample == 2 ? x[0] : thiran_x;
        EXPECT_LT(rms_difference(raw[0], ref, c.delay, 2000, n - 200), 1e-3 * level) << c.revision << " " << c.oversample;
    }
}

TEST(ColorCausalGain, StartsAtOneStaysClampedAndMatchesLevels) {
    const double fs = 44100.0;
    const std::size_t n = 3 * 44100;
    const AudioBuffer dry = programme(n, fs, 0.1);
    for (const auto& [scale, settle] : {std::pair{4.0, 0.5}, std::pair{0.25, 2.0}, std::pair{1.6, 0.625}}) {
        AudioBuffer wet = dry;
        for (auto& ch : wet.channels) {
            for (double& v : ch) v *= scale;
        }
        const auto g = color_causal_gain(dry, wet, fs);
        ASSERT_EQ(g.size(), n);
        for (std::size_t i = 0; i < 63; ++i) ASSERT_EQ(g[i], 1.0) << i;
        for (double v : g) ASSERT_TRUE(v >= 0.5 && v <= 2.0);
        EXPECT_NEAR(g.back(), settle, 1e-3) << scale;
    }
    const AudioBuffer silence(2, 5000);
    for (double v : color_causal_gain(silence, silence, fs)) ASSERT_EQ(v, 1.0);
    EXPECT_THROW(color_causal_gain(silence, AudioBuffer(2, 10), fs), EngineError);
}

// "transformer" at full drive lowers the top octave relative to the midrange by about 1.5 dB
// (the 8 kHz shelf; the loudness compensation moves both alike).
TEST(SingleBandColor, TransformerRollsTheTopOff) {
    const double fs = 44100.0;
    const std::size_t n = 65536 + 8192;
    const AudioBuffer x = tones(n, fs, {{1000.0, 0.003}, {16000.0, 0.003}});
    const AudioBuffer y = single_band_color(x, fs, {.drive = 1.0, .character = "transformer"});
    const auto level_at = [&](const std::vector<double>& v, double f) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = n - 44100; i < n; ++i) {
            re += v[i] * std::cos(2.0 * std::numbers::pi * f * static_cast<double>(i) / fs);
            im += v[i] * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / fs);
        }
        return 20.0 * std::log10(std::hypot(re, im));
    };
    const double change = (level_at(y[0], 16000.0) - level_at(y[0], 1000.0)) -
                          (level_at(x[0], 16000.0) - level_at(x[0], 1000.0));
    EXPECT_LT(change, -1.3);
    EXPECT_GT(change, -1.6);
}

TEST(Saturate, IsAlignedAndLevelMatched) {
    const double fs = 48000.0;
    const std::size_t n = 20000;
    const AudioBuffer x = programme(n, fs, 0.02);
    const double level = rms_difference(x[0], std::vector<double>(n, 0.0), 0, 2000, n - 200);
    const AudioBuffer gentle = saturate(x, fs, {.drive = 0.5, .mix = 0.001});
    EXPECT_LT(rms_difference(gentle[0], x[0], 0, 2000, n - 2000), 1e-3 * level);

    const AudioBuffer loud = programme(n, fs, 0.12);
    for (const char* ch : CHARACTERS) {
        const AudioBuffer y = saturate(loud, fs, {.drive = 0.9, .character = ch});
        double sx = 0.0, sy = 0.0;
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < n; ++i) {
                sx += loud[c][i] * loud[c][i];
                sy += y[c][i] * y[c][i];
            }
        }
        EXPECT_NEAR(std::sqrt(sy / sx), 1.0, 1e-9) << ch;
    }
}

// Strongest component of channel 0 away from f0 (and above 20 Hz), in dB relative to f0:
// a Blackman-Harris window over the last 65536 frames.
double worst_alias_db(const AudioBuffer& y, double fs, double f0) {
    const std::size_t len = 65536;
    const std::size_t off = y.frames() - len;
    std::vector<double> seg(len);
    for (std::size_t i = 0; i < len; ++i) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(len - 1);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        seg[i] = y[0][off + i] * w;
    }
    const auto spectrum = rfft(seg);
    double fundamental = 0.0, worst = 0.0;
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double f = static_cast<double>(k) * fs / static_cast<double>(len);
        const double p = std::norm(spectrum[k]);
        if (std::abs(f - f0) < 60.0) {
            fundamental = std::max(fundamental, p);
        } else if (f > 20.0) {
            worst = std::max(worst, p);
        }
    }
    return 10.0 * std::log10(worst / fundamental);
}

// A 15 kHz sine driven hard: every harmonic lies above Nyquist, so anything else in the band is
// aliasing. 4x keeps it below -60 dB at full drive near full scale, extended drive included;
// 2x does so at -9 dBFS (at full scale and full drive "hot" at 2x reaches about -55 dB).
TEST(SingleBandColor, FifteenKilohertzDrivenHardStaysFreeOfAliases) {
    const double fs = 44100.0;
    const std::size_t n = 2 * 44100;
    const AudioBuffer loud = tones(n, fs, {{15000.0, 0.95}});
    const AudioBuffer moderate = tones(n, fs, {{15000.0, 0.35}});
    for (const char* ch : CHARACTERS) {
        for (int revision : {1, 3}) {
            for (bool drive_2x : {false, true}) {
                const AudioBuffer y = single_band_color(
                    loud, fs, {.drive = 1.0, .character = ch, .drive_2x = drive_2x, .oversample = 4,
                               .processing_revision = revision});
                EXPECT_LT(worst_alias_db(y, fs, 15000.0), -60.0) << ch << " rev " << revision << " 2x " << drive_2x;
            }
            const AudioBuffer y2 =
                single_band_color(moderate, fs, {.drive = 1.0, .character = ch, .processing_revision = revision});
            EXPECT_LT(worst_alias_db(y2, fs, 15000.0), -60.0) << ch << " rev " << revision << " at 2x";
        }
        const AudioBuffer s = saturate(loud, fs, {.drive = 1.0, .character = ch});
        EXPECT_LT(worst_alias_db(s, fs, 15000.0), -60.0) << ch << " full-rate";
    }
}

}  // namespace
}  // namespace velmar::dsp
