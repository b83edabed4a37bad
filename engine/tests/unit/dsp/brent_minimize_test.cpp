#include "dsp/brent_minimize.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmar::dsp {
namespace brent_minimize_test {

TEST(BrentMinimize, FindsAnInteriorMinimumWithinTheTolerance) {
    int calls = 0;
    const auto r = brent_minimize([&](double x) { ++calls; return (x - 2.0) * (x - 2.0) + 1.0; }, 0.0, 5.0, 1e-5, 500);
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(r.x, 2.0, 1e-5);
    EXPECT_NEAR(r.fx, 1.0, 1e-9);
    EXPECT_EQ(r.evaluations, calls);
    // A parabola is found by interpolation in a handful of steps.
    EXPECT_LT(calls, 12);
}

TEST(BrentMinimize, NonSmoothAndBoundaryMinima) {
    const auto v = brent_minimize([](double x) { return std::abs(x - 0.3); }, -1.0, 1.0, 1e-6, 500);
    EXPECT_NEAR(v.x, 0.3, 1e-5);
    // Minimum at the lower bound: the search stops near it and never leaves the interval.
    double lowest = 10.0, highest = -10.0;
    const auto edge = brent_minimize([&](double x) { lowest = std::min(lowest, x); highest = std::max(highest, x); return x; },
                                     1.0, 3.0, 1e-5, 500);
    EXPECT_NEAR(edge.x, 1.0, 1e-4);
    EXPECT_GE(lowest, 1.0);
    EXPECT_LE(highest, 3.0);
}

TEST(BrentMinimize, StopsAtTheEvaluationBudget) {
    int calls = 0;
    const auto r = brent_minimize([&](double x) { ++calls; return std::cos(40.0 * x) + 0.01 * x; }, 0.0, 10.0, 1e-12, 5);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(r.evaluations, 5);
    EXPECT_FALSE(r.converged);
    // The answer is the best point seen.
    EXPECT_EQ(r.fx, std::cos(40.0 * r.x) + 0.01 * r.x);
}

TEST(BrentMinimize, DegenerateIntervalEvaluatesOnce) {
    int calls = 0;
    const auto r = brent_minimize([&](double x) { ++calls; return x * x; }, 4.0, 4.0, 1e-5, 24);
    EXPECT_EQ(r.x, 4.0);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velmar::dsp
