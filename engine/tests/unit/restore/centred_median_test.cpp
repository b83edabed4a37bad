// Centred running median against its definition (a sort of each window with the edge values
// repeated), for odd and even windows and for windows longer than the signal.
#include "restore/centred_median.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::restore {
namespace {

std::vector<double> by_definition(const std::vector<double>& x, std::size_t w) {
    const auto n = static_cast<std::ptrdiff_t>(x.size());
    std::vector<double> y(x.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        std::vector<double> window;
        for (std::ptrdiff_t j = i - static_cast<std::ptrdiff_t>(w / 2); window.size() < w; ++j) {
            window.push_back(x[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, n - 1))]);
        }
        std::sort(window.begin(), window.end());
        y[static_cast<std::size_t>(i)] = w % 2 ? window[w / 2] : 0.5 * (window[w / 2 - 1] + window[w / 2]);
    }
    return y;
}

TEST(CentredRunningMedian, HandExample) {
    // Window 3 over {5, 1, 9, 2, 2}: edges repeat, so the first window is {5, 5, 1}.
    EXPECT_EQ(centred_running_median(std::vector<double>{5, 1, 9, 2, 2}, 3), (std::vector<double>{5, 5, 2, 2, 2}));
}

TEST(CentredRunningMedian, MatchesTheDefinition) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> level(-20, 20);  // many ties
    std::vector<double> x(400);
    for (double& v : x) v = level(gen) * 0.25;
    for (const std::size_t w : {1u, 2u, 4u, 5u, 17u, 133u, 600u}) {
        EXPECT_EQ(centred_running_median(x, w), by_definition(x, w)) << "window " << w;
    }
}

TEST(CentredRunningMedian, EmptyInputAndZeroWindow) {
    EXPECT_TRUE(centred_running_median(std::vector<double>{}, 5).empty());
    EXPECT_EQ(centred_running_median(std::vector<double>{3, 1}, 0), (std::vector<double>{3, 1}));
}

}  // namespace
}  // namespace velmar::restore
