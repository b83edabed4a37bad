#include "dsp/running_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "unit/dsp/test_signals.h"

namespace velmar::dsp {
namespace running_filters_test {

// Window values of output i with edge repetition, from the definition.
std::vector<double> window_of(const std::vector<double>& x, std::size_t i, std::size_t n) {
    std::vector<double> w;
    const auto before = static_cast<std::ptrdiff_t>(n / 2);
    const auto after = static_cast<std::ptrdiff_t>(n - 1 - n / 2);
    for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) - before; j <= static_cast<std::ptrdiff_t>(i) + after; ++j) {
        w.push_back(x[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, static_cast<std::ptrdiff_t>(x.size()) - 1))]);
    }
    return w;
}

TEST(RunningFilters, HandWorkedShortWindows) {
    const std::vector<double> x = {1.0, 2.0, 3.0, 10.0, 5.0};
    const auto mean = running_mean(x, 3);
    EXPECT_NEAR(mean[0], 4.0 / 3.0, 1e-15);  // 1, 1, 2
    EXPECT_NEAR(mean[2], 5.0, 1e-15);        // 2, 3, 10
    EXPECT_NEAR(mean[4], 20.0 / 3.0, 1e-15);  // 10, 5, 5
    EXPECT_EQ(running_median(x, 3), (std::vector<double>{1.0, 2.0, 3.0, 5.0, 5.0}));
    // Even window of 4: two before, one after; the median averages the middle pair.
    EXPECT_EQ(running_median(x, 4), (std::vector<double>{1.0, 1.5, 2.5, 4.0, 5.0}));
    EXPECT_EQ(running_max(x, 3), (std::vector<double>{2.0, 3.0, 10.0, 10.0, 10.0}));
    EXPECT_EQ(running_max(x, 2), (std::vector<double>{1.0, 2.0, 3.0, 10.0, 10.0}));  // one before
    EXPECT_EQ(running_median(x, 1), x);
    EXPECT_EQ(running_max(x, 0), x);
}

TEST(RunningFilters, LongWindowsMatchTheDefinitionOnALongSignal) {
    const auto x = test_signals::noise(5000, 3);
    for (const std::size_t n : {17u, 101u, 882u}) {
        const auto mean = running_mean(x, n);
        const auto median = running_median(x, n);
        const auto maximum = running_max(x, n);
        for (std::size_t i = 0; i < x.size(); i += 7) {
            auto w = window_of(x, i, n);
            double s = 0.0;
            for (const double v : w) s += v;
            EXPECT_NEAR(mean[i], s / static_cast<double>(n), 1e-13) << n << " " << i;
            EXPECT_EQ(maximum[i], *std::max_element(w.begin(), w.end()));
            std::sort(w.begin(), w.end());
            const double med = n % 2 == 1 ? w[n / 2] : 0.5 * (w[n / 2 - 1] + w[n / 2]);
            EXPECT_EQ(median[i], med) << n << " " << i;
        }
    }
}

TEST(RunningFilters, SlidingMeanDoesNotDriftAfterLoudPassages) {
    // A loud stretch followed by exact silence: the mean over silent windows is exactly 0.
    std::vector<double> x(40000, 0.0);
    const auto loud = test_signals::noise(20000, 5);
    for (std::size_t i = 0; i < loud.size(); ++i) x[i] = 1e6 * loud[i];
    const auto mean = running_mean(x, 501);
    for (std::size_t i = 21504; i < x.size(); i += 1024) EXPECT_EQ(mean[i], 0.0) << i;
    for (std::size_t i = 21000; i < x.size(); ++i) EXPECT_LT(std::abs(mean[i]), 1e-6) << i;
}

TEST(RunningFilters, EmptyInputGivesEmptyOutput) {
    EXPECT_TRUE(running_mean(std::vector<double>{}, 5).empty());
    EXPECT_TRUE(running_median(std::vector<double>{}, 5).empty());
    EXPECT_TRUE(running_max(std::vector<double>{}, 5).empty());
}

}  // namespace
}  // namespace velmar::dsp
