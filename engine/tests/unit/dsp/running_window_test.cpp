#include "dsp/running_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace velmar::dsp {
namespace running_window_test {

// Direct definition: window of L covering floor(L/2) before and L - 1 - floor(L/2) after,
// edge values repeated.
std::vector<double> direct_average(const std::vector<double>& v, std::size_t window) {
    const auto n = static_cast<std::ptrdiff_t>(v.size());
    const auto before = static_cast<std::ptrdiff_t>(window / 2);
    const auto after = static_cast<std::ptrdiff_t>(window) - 1 - before;
    std::vector<double> out(v.size());
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        double sum = 0.0;
        for (std::ptrdiff_t j = k - before; j <= k + after; ++j) sum += v[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, n - 1))];
        out[static_cast<std::size_t>(k)] = sum / static_cast<double>(window);
    }
    return out;
}

TEST(CentredMovingAverage, MatchesTheCentredDefinitionForOddAndEvenWindows) {
    const std::vector<double> v{3.0, 1.0, 4.0, 1.0, 5.0, 9.0, 2.0, 6.0, 5.0, 3.0, 5.0};
    for (std::size_t window : {1u, 2u, 3u, 4u, 5u, 6u, 11u, 30u}) {
        const auto got = centred_moving_average(v, window);
        const auto want = direct_average(v, window);
        ASSERT_EQ(got.size(), v.size());
        for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "L=" << window << " i=" << i;
    }
    // Hand values for L = 4 (two before, one after): frame 0 averages 3, 3, 3, 1.
    const auto four = centred_moving_average(v, 4);
    EXPECT_DOUBLE_EQ(four[0], 10.0 / 4.0);
    EXPECT_DOUBLE_EQ(four[10], (5.0 + 3.0 + 5.0 + 5.0) / 4.0);
}

TEST(CentredMovingAverage, AWindowOfZerosIsExactlyZeroAfterABurst) {
    std::vector<double> v(200, 0.0);
    for (std::size_t i = 10; i < 20; ++i) v[i] = 0.1 * static_cast<double>(i) + 1e-9;  // values that leave rounding
    const auto avg = centred_moving_average(v, 7);
    for (std::size_t i = 30; i < v.size(); ++i) EXPECT_EQ(avg[i], 0.0) << i;
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(avg[i], 0.0) << i;
    EXPECT_GT(avg[15], 0.0);
    EXPECT_TRUE(centred_moving_average(std::vector<double>{}, 5).empty());
}

}  // namespace
}  // namespace velmar::dsp
