#include "dsp/half_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "unit/dsp/test_signals.h"

namespace velmar::dsp {
namespace half_band_test {

using test_signals::noise;

// The defining rule, evaluated independently in long double with the standard library's
// Bessel function: centre 0.5, zeros at even distances, g sin(pi k / 2) / (pi k) w(k) at odd k.
std::vector<long double> half_band_rule(int c, long double beta) {
    std::vector<long double> h(2 * c + 1, 0.0L);
    long double odd_sum = 0.0L;
    const long double pi = std::numbers::pi_v<long double>;
    for (int k = 1; k <= c; k += 2) {
        const long double r = static_cast<long double>(k) / c;
        const long double w = std::cyl_bessel_il(0.0L, beta * std::sqrt(1.0L - r * r)) / std::cyl_bessel_il(0.0L, beta);
        const long double v = std::sin(pi * k / 2.0L) / (pi * k) * w;
        h[c + k] = h[c - k] = v;
        odd_sum += 2.0L * v;
    }
    for (auto& v : h) v *= 0.5L / odd_sum;
    h[c] = 0.5L;
    return h;
}

double round_to_12_digits(long double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.11Le", v);
    return std::strtod(text, nullptr);
}

TEST(HalfBandTables, CheckValues) {
    const auto& h = COLOR_HALF_BAND;
    EXPECT_EQ(h[31], 0.5);
    EXPECT_EQ(h[30], 0.31707285133);
    EXPECT_EQ(h[32], 0.31707285133);
    EXPECT_EQ(h[28], -0.102442502071);
    EXPECT_EQ(h[26], 0.0577240406128);
    EXPECT_EQ(h[0], -2.40152508636e-05);
    EXPECT_EQ(h[62], -2.40152508636e-05);

    const auto& p = COLOR_PRECISION_HALF_BAND;
    EXPECT_EQ(p[63], 0.5);
    EXPECT_NEAR(p[62], 0.31792995596203405, 6e-17);
    EXPECT_NEAR(p[64], 0.31792995596203405, 6e-17);
    EXPECT_NEAR(p[60], -0.10496773581536867, 6e-17);
    EXPECT_NEAR(p[0], -1.794407072983598e-06, 6e-17);
    EXPECT_NEAR(p[126], -1.794407072983598e-06, 6e-17);
}

TEST(HalfBandTables, TheRuleReproducesBothTables) {
    const auto standard = half_band_rule(31, 8.0L);
    for (std::size_t i = 0; i < COLOR_HALF_BAND.size(); ++i) {
        EXPECT_EQ(COLOR_HALF_BAND[i], round_to_12_digits(standard[i])) << i;
    }
    const auto precision = half_band_rule(63, 10.0L);
    for (std::size_t i = 0; i < COLOR_PRECISION_HALF_BAND.size(); ++i) {
        EXPECT_NEAR(COLOR_PRECISION_HALF_BAND[i], static_cast<double>(precision[i]), 6e-17) << i;
    }
}

TEST(HalfBandTables, HalfBandStructureAndUnityDcGain) {
    for (std::span<const double> h : {std::span<const double>(COLOR_HALF_BAND),
                                      std::span<const double>(COLOR_PRECISION_HALF_BAND)}) {
        const std::size_t c = h.size() / 2;
        double sum = 0.0;
        for (std::size_t i = 0; i < h.size(); ++i) {
            EXPECT_EQ(h[i], h[h.size() - 1 - i]);
            if (i != c && (c - i) % 2 == 0) {
                EXPECT_EQ(h[i], 0.0) << i;
            }
            sum += h[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-10);
    }
}

// Zero insertion and the whole causal FIR, written out directly.
std::vector<double> naive_upsample(const std::vector<double>& x, std::span<const double> h) {
    std::vector<double> stuffed(2 * x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) stuffed[2 * i] = x[i];
    std::vector<double> y(stuffed.size(), 0.0);
    for (std::size_t n = 0; n < y.size(); ++n) {
        for (std::size_t k = 0; k < h.size() && k <= n; ++k) y[n] += 2.0 * h[k] * stuffed[n - k];
    }
    return y;
}

std::vector<double> naive_downsample(const std::vector<double>& x, std::span<const double> h) {
    std::vector<double> y(x.size() / 2, 0.0);
    for (std::size_t m = 0; m < y.size(); ++m) {
        for (std::size_t k = 0; k < h.size() && k <= 2 * m; ++k) y[m] += h[k] * x[2 * m - k];
    }
    return y;
}

// Fed in blocks of uneven sizes (state carried), the polyphase forms give the direct result.
TEST(HalfBandResampling, PolyphaseEqualsZeroStuffedFilteringInAnyBlocks) {
    const auto x = noise(3001, 11);
    const std::size_t blocks[] = {1, 7, 64, 1000, 1029, 900};
    for (std::span<const double> h : {std::span<const double>(COLOR_HALF_BAND),
                                      std::span<const double>(COLOR_PRECISION_HALF_BAND)}) {
        const auto want_up = naive_upsample(x, h);
        HalfBandUpsampler up(h);
        std::vector<double> got_up(2 * x.size());
        for (std::size_t start = 0, b = 0; start < x.size(); ++b) {
            const std::size_t len = std::min(blocks[b % 6], x.size() - start);
            up.process(std::span<const double>(x).subspan(start, len), std::span<double>(got_up).subspan(2 * start, 2 * len));
            start += len;
        }
        for (std::size_t i = 0; i < want_up.size(); ++i) ASSERT_NEAR(got_up[i], want_up[i], 1e-15) << i;

        const auto r = noise(6002, 12);
        const auto want_down = naive_downsample(r, h);
        HalfBandDownsampler down(h);
        std::vector<double> got_down(r.size() / 2);
        for (std::size_t start = 0, b = 0; start < got_down.size(); ++b) {
            const std::size_t len = std::min(blocks[(b + 3) % 6], got_down.size() - start);
            down.process(std::span<const double>(r).subspan(2 * start, 2 * len), std::span<double>(got_down).subspan(start, len));
            start += len;
        }
        for (std::size_t i = 0; i < want_down.size(); ++i) ASSERT_NEAR(got_down[i], want_down[i], 4e-15) << i;
    }
}

// Each 2x stage delays by c samples of its faster rate: up and down again by c base frames.
TEST(HalfBandResampling, UpAndDownDelaysByTheCentreIndex) {
    for (std::span<const double> h : {std::span<const double>(COLOR_HALF_BAND),
                                      std::span<const double>(COLOR_PRECISION_HALF_BAND)}) {
        const std::size_t c = h.size() / 2;
        const std::size_t n = 4000;
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(2.0 * std::numbers::pi * 0.013 * static_cast<double>(i));
        HalfBandUpsampler up(h);
        HalfBandDownsampler down(h);
        std::vector<double> os(2 * n), y(n);
        up.process(x, os);
        down.process(os, y);
        for (std::size_t i = 500; i < n; ++i) ASSERT_NEAR(y[i], x[i - c], 1e-5) << i;
    }
}

// H(z) = (1/3 + z^-1) / (1 + z^-1 / 3): h[0] = 1/3, h[n] = (8/9) (-1/3)^(n-1).
TEST(ThiranHalfFrame, ImpulseResponseAndHalfSampleDelay) {
    ThiranHalfFrame allpass;
    EXPECT_NEAR(allpass(1.0), 1.0 / 3.0, 1e-16);
    for (int n = 1; n < 30; ++n) EXPECT_NEAR(allpass(0.0), 8.0 / 9.0 * std::pow(-1.0 / 3.0, n - 1), 1e-15) << n;

    // A slow sine comes out half a sample late.
    const double w = 2.0 * std::numbers::pi * 0.002;
    ThiranHalfFrame slow;
    double y = 0.0;
    for (int i = 0; i < 5000; ++i) y = slow(std::sin(w * i));
    EXPECT_NEAR(y, std::sin(w * (4999 - 0.5)), 1e-6);
}

TEST(ColorDryPath, PureDelayThenAllPass) {
    const auto x = noise(500, 13);
    ColorDryPath delay(63, false);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(delay(x[i]), i < 63 ? 0.0 : x[i - 63]);
    ColorDryPath none(0, false);
    EXPECT_EQ(none(0.25), 0.25);
    ColorDryPath four_x(94, true);
    ThiranHalfFrame allpass;
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(four_x(x[i]), allpass(i < 94 ? 0.0 : x[i - 94]));
}

}  // namespace
}  // namespace velmar::dsp
