#include "dsp/steady_windows.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace velmar::dsp {
namespace steady_windows_test {

// Gains 0, 1, 2, 3 over a window of four: the 10th percentile sits at 0.3 and the 90th at 2.7.
constexpr double RAMP_SPREAD = 2.4;

TEST(SteadyWindowGainSpreads, SpanRulesAtTheLimit) {
    // Reference 0, 0, 0, 3 (span exactly 3 dB); processed adds 0, 1, 2, 3.
    const std::vector<double> reference = {0.0, 0.0, 0.0, 3.0};
    const std::vector<double> processed = {0.0, 1.0, 2.0, 6.0};
    const std::vector<char> usable(4, 1);
    struct Case { SteadySpan rule; double limit; std::size_t windows; };
    for (const Case& c : {Case{SteadySpan::AT_MOST, 3.0, 1}, Case{SteadySpan::BELOW, 3.0, 0},
                          Case{SteadySpan::BELOW, 3.0001, 1}, Case{SteadySpan::AT_MOST, 2.9999, 0}}) {
        const auto spreads = steady_window_gain_spreads(reference, processed, usable, {4, 2, c.limit, c.rule});
        ASSERT_EQ(spreads.size(), c.windows) << c.limit;
        if (c.windows == 1) {
            EXPECT_NEAR(spreads[0], RAMP_SPREAD, 1e-12);
        }
    }
}

TEST(SteadyWindowGainSpreads, WindowsStepInsideTheShortestSeries) {
    // Eleven reference frames but ten processed ones: windows of four at 0, 3, 6 (9 would not fit).
    const std::vector<double> reference(11, -20.0);
    std::vector<double> processed(10);
    for (std::size_t i = 0; i < processed.size(); ++i) processed[i] = -20.0 + static_cast<double>(i % 3);
    std::vector<char> usable(11, 1);
    auto spreads = steady_window_gain_spreads(reference, processed, usable, {4, 3, 3.0, SteadySpan::AT_MOST});
    // Each window holds the gains 0, 1, 2, 0: sorted 0, 0, 1, 2, so 1.7 - 0.0.
    ASSERT_EQ(spreads.size(), 3u);
    for (const double s : spreads) EXPECT_NEAR(s, 1.7, 1e-12);
    // A frame that is not usable drops the window holding it (the one at 3).
    usable[4] = 0;
    spreads = steady_window_gain_spreads(reference, processed, usable, {4, 3, 3.0, SteadySpan::AT_MOST});
    EXPECT_EQ(spreads.size(), 2u);
}

TEST(SteadyWindowGainSpreads, NaNReferenceIsNeverSteadyUnderTheStrictRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> reference = {nan, 0.0, 0.0, 0.0};
    const std::vector<double> processed(4, 0.0);
    const std::vector<char> usable(4, 1);
    EXPECT_TRUE(steady_window_gain_spreads(reference, processed, usable, {4, 1, 3.0, SteadySpan::BELOW}).empty());
    EXPECT_TRUE(steady_window_gain_spreads({}, {}, {}, {4, 1, 3.0, SteadySpan::AT_MOST}).empty());
}

}  // namespace
}  // namespace velmar::dsp
