#include "restore/de_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/natural_spline.h"
#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace de_clip_test {

constexpr double RATE = 44100.0;

std::vector<double> hard_clip(std::vector<double> x, double level) {
    for (double& v : x) v = std::clamp(v, -level, level);
    return x;
}

double max_error(const std::vector<double>& a, const std::vector<double>& b) {
    double e = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) e = std::max(e, std::abs(a[i] - b[i]));
    return e;
}

// Ceiling just under 0.95 (-0.45 dBFS), so samples clipped at 0.95 count as clipped.
DeClipSettings at_095(bool enhanced = false, bool iterative = false) {
    DeClipSettings s;
    s.threshold_db = -0.45;
    s.enhanced = enhanced;
    s.iterative = iterative;
    return s;
}

TEST(DeClip, RebuildsShortFlatTopsOfAToneFromTheSpline) {
    const std::size_t n = 8820;
    const auto clean = test::sine(n, RATE, 1000.0, 1.2);
    const auto clipped = hard_clip(clean, 0.95);
    const AudioBuffer input = test::stereo(clipped, clipped);

    // Basic: rebuilt magnitudes rise above the flat top but never past 0.999.
    const AudioBuffer basic = de_clip(input, RATE, 1.0, at_095());
    for (std::size_t i = 2; i + 2 < n; ++i) {
        if (std::abs(clipped[i]) < 0.9495) {
            ASSERT_EQ(basic[0][i], clipped[i]) << i;
        } else {
            ASSERT_GE(std::abs(basic[0][i]), 0.95) << i;
            ASSERT_LE(std::abs(basic[0][i]), 0.999) << i;
        }
    }
    // Enhanced: may rise to twice the ceiling, and the spline across the 9-frame flat tops of
    // 1 kHz lands within 2.5 % of the true 1.2 peaks (the flat tops were 0.25 off).
    const AudioBuffer enhanced = de_clip(input, RATE, 1.0, at_095(true));
    EXPECT_GT(max_error(clipped, clean), 0.24);
    EXPECT_LT(max_error(enhanced[0], clean), 0.03);
    EXPECT_EQ(enhanced[1], enhanced[0]);
    // Half the amount: halfway between the flat top and the rebuild.
    const AudioBuffer half = de_clip(input, RATE, 0.5, at_095(true));
    for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(half[0][i], 0.5 * (clipped[i] + enhanced[0][i]), 1e-12) << i;
}

TEST(DeClip, RebuildFollowsTheNaturalSplineThroughEveryUnclippedSample) {
    // Enhanced variant (cap 1.9) over 20000 frames and some 900 flat tops: every rebuilt sample
    // is the spline through all unclipped samples, built here directly from its definition.
    const std::size_t n = 20000;
    std::vector<double> clean = test::sine(n, RATE, 1000.0, 1.2);
    const auto wobble = test::sine(n, RATE, 37.0, 0.1);
    for (std::size_t i = 0; i < n; ++i) clean[i] += wobble[i];
    const auto clipped = hard_clip(clean, 0.95);
    std::vector<double> kx, ky;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::abs(clipped[i]) < 0.9495) {
            kx.push_back(static_cast<double>(i));
            ky.push_back(clipped[i]);
        }
    }
    const dsp::NaturalCubicSpline spline(kx, ky);
    const AudioBuffer out = de_clip(test::mono(clipped), RATE, 1.0, at_095(true));
    std::size_t rebuilt = 0;
    for (std::size_t i = 2; i + 2 < n; ++i) {
        if (std::abs(clipped[i]) < 0.9495) continue;
        const double sign = clipped[i] > 0.0 ? 1.0 : -1.0;
        const double expected = sign * std::max(std::abs(clipped[i]), std::min(spline(static_cast<double>(i)) * sign, 1.9));
        ASSERT_NEAR(out[0][i], expected, 1e-12) << i;
        ++rebuilt;
    }
    EXPECT_GT(rebuilt, 8000u);
}

TEST(DeClip, HarmonicRefitRecoversLongFlatTopsOfATone) {
    // 200 Hz at 1.5 clipped at 0.95: runs of about 60 frames, where a cubic across the gap is
    // visibly off; the tone model (constant plus the tone and its 2nd and 3rd harmonics) fits
    // the unclipped samples exactly.
    const std::size_t n = 22050;
    const auto clean = test::sine(n, RATE, 200.0, 1.5, 0.3);
    const auto clipped = hard_clip(clean, 0.95);
    const AudioBuffer input = test::mono(clipped);
    const AudioBuffer spline = de_clip(input, RATE, 1.0, at_095(true));
    const AudioBuffer refit = de_clip(input, RATE, 1.0, at_095(true, true));
    EXPECT_LT(max_error(refit[0], clean), 1e-3);
    EXPECT_GT(max_error(spline[0], clean), 10.0 * max_error(refit[0], clean));
    // Iterative alone (without the enhanced variant) changes nothing.
    DeClipSettings plain_iterative = at_095(false, true);
    EXPECT_EQ(de_clip(input, RATE, 1.0, plain_iterative).channels, de_clip(input, RATE, 1.0, at_095()).channels);
}

// A smooth bump whose top, frames [first, first + length), stands above 0.97 and is cut flat there.
std::vector<double> flat_topped_bump(std::size_t n, std::size_t first, std::size_t length) {
    const double middle = static_cast<double>(first) + (static_cast<double>(length) - 1.0) / 2.0;
    const double half = static_cast<double>(length) / 2.0;
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double u = (static_cast<double>(i) - middle) / half;
        x[i] = std::min(0.97, std::max(-0.9, 0.97 + 0.2 * (1.0 - u * u)));
    }
    return x;
}

TEST(DeClip, RunsItCannotRepairKeepTheirSamples) {
    // A flat top of 441 frames (10 ms at 44.1 kHz) is rebuilt; one of 442 is left alone. The
    // ceiling (0.9695) lies between the flat top and its neighbours (0.9691).
    DeClipSettings near_top;
    near_top.threshold_db = 20.0 * std::log10(0.9695);
    for (const std::size_t length : {441u, 442u}) {
        const std::vector<double> x = flat_topped_bump(6000, 2000, length);
        ASSERT_EQ(std::count(x.begin(), x.end(), 0.97), static_cast<std::ptrdiff_t>(length));
        const AudioBuffer out = de_clip(test::mono(x), RATE, 1.0, near_top);
        EXPECT_EQ(out[0][2000 + length / 2], length == 441u ? 0.999 : 0.97) << length;  // the cap of the plain variant
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (i < 2000 || i >= 2000 + length) {
                ASSERT_EQ(out[0][i], x[i]) << i;
            }
        }
    }
    // Runs touching frame 0 or 1, or the last two frames, and runs that change sign.
    std::vector<double> x(400, 0.1);
    x[0] = x[1] = 0.97;             // starts at frame 0
    x[100] = 0.97, x[101] = -0.97;  // changes sign
    x[398] = 0.97;                  // ends after frames - 2
    EXPECT_EQ(de_clip(test::mono(x), RATE, 1.0, at_095()).channels[0], x);
    // A run whose second neighbour is clipped too (no two clean samples on that side).
    std::vector<double> y(400, 0.1);
    y[200] = 0.97, y[202] = 0.97, y[203] = 0.97;
    EXPECT_EQ(de_clip(test::mono(y), RATE, 1.0, at_095()).channels[0], y);
}

TEST(DeClip, ThresholdIsClampedAndAmountZeroPassesThrough) {
    // -20 dB is clamped to -12 dB, whose factor (0.251) is raised to a ceiling of 0.5: the
    // result equals that of a threshold of 20 log10(0.5) dB. A 0.6 tone clipped at 0.55 is
    // rebuilt there, and left alone with a ceiling above its peak.
    const std::vector<double> x = hard_clip(test::sine(8000, RATE, 100.0, 0.6), 0.55);
    DeClipSettings low, half, high;
    low.threshold_db = -20.0;
    half.threshold_db = 20.0 * std::log10(0.5);
    high.threshold_db = -3.0;
    const AudioBuffer out = de_clip(test::mono(x), RATE, 1.0, low);
    EXPECT_NE(out[0], x);
    EXPECT_EQ(out[0], de_clip(test::mono(x), RATE, 1.0, half).channels[0]);
    EXPECT_EQ(de_clip(test::mono(x), RATE, 1.0, high).channels[0], x);
    EXPECT_EQ(de_clip(test::mono(x), RATE, 0.0, low).channels[0], x);
    EXPECT_EQ(de_clip(test::mono(std::vector<double>(7, 1.0)), RATE, 1.0).channels[0], std::vector<double>(7, 1.0));
}

}  // namespace
}  // namespace velmar::restore
