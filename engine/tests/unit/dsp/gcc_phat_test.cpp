#include "dsp/gcc_phat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "unit/dsp/test_signals.h"

namespace velmar::dsp {
namespace gcc_phat_test {

std::vector<double> delayed(const std::vector<double>& a, std::size_t frames) {
    std::vector<double> b(frames, 0.0);
    b.insert(b.end(), a.begin(), a.end());
    return b;
}

// a moved by `shift` samples (positive: later) through a Kaiser-windowed sinc of 2 x 256 taps:
// b[t] = sum over u of a[t - shift + u] sinc(u), u running over the offsets that land on whole
// samples. Samples beyond a's ends count as zero.
std::vector<double> fractional_shift(const std::vector<double>& a, double shift) {
    const double whole = std::ceil(shift);
    const double fraction = whole - shift;  // a[t - whole + m] lies m - fraction from t - shift
    constexpr int HALF = 256;
    std::vector<double> kernel;
    for (int m = -HALF; m < HALF; ++m) {
        const double u = static_cast<double>(m) - fraction;
        const double sinc = u == 0.0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
        const double r = u / (HALF + 1.0);
        kernel.push_back(sinc * std::cyl_bessel_i(0.0, 8.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) /
                         std::cyl_bessel_i(0.0, 8.0));
    }
    std::vector<double> b(a.size(), 0.0);
    for (std::size_t t = 0; t < a.size(); ++t) {
        for (int m = -HALF; m < HALF; ++m) {
            const auto j = static_cast<std::ptrdiff_t>(t) - static_cast<std::ptrdiff_t>(whole) + m;
            if (j < 0 || j >= static_cast<std::ptrdiff_t>(a.size())) continue;
            b[t] += a[static_cast<std::size_t>(j)] * kernel[static_cast<std::size_t>(m + HALF)];
        }
    }
    return b;
}

TEST(GccPhat, ADelayedCopyReadsItsWholeLag) {
    const auto a = test_signals::noise(4000, 1);
    const DelayEstimate late = gcc_phat(a, delayed(a, 10), 50);
    EXPECT_NEAR(late.lag, 10.0, 1e-9);
    EXPECT_GT(late.height, 0.95);
    const DelayEstimate early = gcc_phat(delayed(a, 7), a, 50);
    EXPECT_NEAR(early.lag, -7.0, 1e-9);
}

TEST(GccPhat, ABandLimitedFractionalAdvanceIsRefinedBetweenSamples) {
    const auto a = test_signals::noise(6000, 2);
    const DelayEstimate e = gcc_phat(a, fractional_shift(a, -3.5), 40);
    EXPECT_NEAR(e.lag, -3.5, 0.05);
    EXPECT_GT(e.height, 0.5);
}

TEST(GccPhat, AnInvertedCopyReadsHeightMinusOne) {
    const auto a = test_signals::noise(3000, 3);
    std::vector<double> b(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) b[i] = -a[i];
    const DelayEstimate e = gcc_phat(a, b, 20);
    EXPECT_NEAR(e.lag, 0.0, 1e-9);
    EXPECT_NEAR(e.height, -1.0, 0.05);
    const DelayEstimate inverted_late = gcc_phat(a, delayed(b, 4), 20);
    EXPECT_NEAR(inverted_late.lag, 4.0, 1e-9);
    EXPECT_LT(inverted_late.height, -0.95);
}

TEST(GccPhat, UnrelatedNoiseHasASmallPeak) {
    const DelayEstimate e = gcc_phat(test_signals::noise(8000, 4), test_signals::noise(8000, 5), 200);
    EXPECT_LT(std::abs(e.height), 0.25);
}

TEST(GccPhat, OnlyLagsInsideTheWindowAreSearched) {
    const auto a = test_signals::noise(4000, 6);
    const DelayEstimate e = gcc_phat(a, delayed(a, 50), 20);
    EXPECT_LE(std::abs(e.lag), 20.0);
    EXPECT_LT(std::abs(e.height), 0.25);
}

TEST(GccPhat, APeakAtTheWindowEdgeGetsNoSubSampleOffset) {
    const auto a = test_signals::noise(6000, 7);
    const auto b = fractional_shift(a, 20.4);
    EXPECT_NEAR(gcc_phat(a, b, 30).lag, 20.4, 0.15);  // inside: refined
    EXPECT_EQ(gcc_phat(a, b, 20).lag, 20.0);          // at the edge: whole samples only
}

TEST(GccPhat, ShortAndEmptyInputsStayInsideTheirArrays) {
    // Every combination of tiny lengths with search ranges far beyond them: the result is
    // finite and its lag lies inside what the correlation can hold.
    for (std::size_t la = 0; la < 9; ++la) {
        for (std::size_t lb = 0; lb < 9; ++lb) {
            for (std::size_t max_lag : {0u, 1u, 3u, 100u, 100000u}) {
                const auto a = test_signals::noise(la, static_cast<unsigned>(10 + la));
                const auto b = test_signals::noise(lb, static_cast<unsigned>(20 + lb));
                const DelayEstimate e = gcc_phat(a, b, max_lag);
                ASSERT_TRUE(std::isfinite(e.lag) && std::isfinite(e.height)) << la << " " << lb << " " << max_lag;
                EXPECT_LE(std::abs(e.lag), static_cast<double>(la + lb) / 2.0 + 0.5);
                EXPECT_LE(std::abs(e.height), 1.0 + 1e-9);
            }
        }
    }
    const std::vector<double> one{0.5};
    const DelayEstimate same = gcc_phat(one, one, 5);
    EXPECT_EQ(same.lag, 0.0);
    EXPECT_NEAR(same.height, 1.0, 1e-9);
}

TEST(GccPhat, PrimeLengthsWork) {
    const auto a = test_signals::noise(7919, 8);
    const std::vector<double> b(a.begin(), a.begin() + 7901);  // prime too
    const DelayEstimate e = gcc_phat(a, delayed(b, 13), 64);
    EXPECT_NEAR(e.lag, 13.0, 0.01);
    EXPECT_GT(e.height, 0.5);
}

}  // namespace
}  // namespace velmar::dsp
