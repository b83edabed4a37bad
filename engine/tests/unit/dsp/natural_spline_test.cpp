#include "dsp/natural_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace natural_spline_test {

TEST(NaturalSpline, HandWorkedThreeKnots) {
    // Knots (0, 0), (1, 1), (2, 0): 4 m1 = 6 ((0 - 1) - (1 - 0)) gives m1 = -3, and
    // s(0.5) = 0.5 + (0.125 - 0.5)(-3) / 6 = 0.6875.
    const std::vector<double> x = {0.0, 1.0, 2.0}, y = {0.0, 1.0, 0.0};
    const NaturalCubicSpline s(x, y);
    EXPECT_EQ(s.moments()[0], 0.0);
    EXPECT_NEAR(s.moments()[1], -3.0, 1e-15);
    EXPECT_EQ(s.moments()[2], 0.0);
    EXPECT_NEAR(s(0.5), 0.6875, 1e-15);
    EXPECT_NEAR(s(1.5), 0.6875, 1e-15);
}

TEST(NaturalSpline, StraightLinesStayStraightAndKnotsAreHit) {
    const std::vector<double> x = {0.0, 0.5, 2.0, 3.0, 7.0};
    std::vector<double> line(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) line[i] = 3.0 * x[i] - 1.0;
    const NaturalCubicSpline s(x, line);
    for (const double t : {-1.0, 0.25, 1.0, 2.5, 6.0, 9.0}) EXPECT_NEAR(s(t), 3.0 * t - 1.0, 1e-12) << t;

    std::vector<double> wavy(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) wavy[i] = std::sin(x[i]);
    const NaturalCubicSpline w(x, wavy);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(w(x[i]), wavy[i], 1e-14);
}

TEST(NaturalSpline, SecondDerivativeIsContinuousAndZeroAtTheEnds) {
    // Uneven knots; the second derivative from finite differences on both sides of every
    // interior knot agrees, and vanishes at the end knots.
    std::vector<double> x, y;
    for (double t = 0.0; t < 10.0; t += 0.3 + 0.2 * std::sin(t)) {
        x.push_back(t);
        y.push_back(std::cos(1.3 * t) + 0.1 * t * t);
    }
    const NaturalCubicSpline s(x, y);
    const double d = 1e-4;
    auto second = [&](double t, double dir) { return (s(t) - 2.0 * s(t + dir * d) + s(t + 2.0 * dir * d)) / (d * d); };
    for (std::size_t i = 1; i + 1 < x.size(); ++i) EXPECT_NEAR(second(x[i], -1.0), second(x[i], 1.0), 2e-3) << i;
    EXPECT_NEAR(second(x.front(), 1.0), 0.0, 2e-3);
    EXPECT_NEAR(second(x.back(), -1.0), 0.0, 2e-3);
}

TEST(NaturalSpline, InterpolatesASmoothFunctionClosely) {
    std::vector<double> x, y;
    for (int i = 0; i <= 200; ++i) {
        x.push_back(0.05 * i);
        y.push_back(std::sin(x.back()));
    }
    const NaturalCubicSpline s(x, y);
    for (double t = 1.0; t < 9.0; t += 0.0173) EXPECT_NEAR(s(t), std::sin(t), 1e-6) << t;
}

TEST(NaturalSpline, MomentsAtSelectedKnotsEqualTheFullSolveBitForBit) {
    std::vector<double> x, y;
    double t = 0.0;
    for (int i = 0; i < 1000; ++i) {
        t += 1.0 + (i % 7 == 0 ? 3.0 : 0.0);
        x.push_back(t);
        y.push_back(std::sin(0.05 * t) + 0.01 * (i % 5));
    }
    const auto full = natural_spline_moments(x, y);
    int reads = 0;
    const SplineKnotReader reader = [&](std::size_t i, double& kx, double& ky) {
        ++reads;
        kx = x[i];
        ky = y[i];
    };
    const std::vector<std::size_t> wanted = {999, 0, 1, 500, 37, 998, 500, 64, 63};
    for (const std::size_t block : {1u, 2u, 7u, 64u, 998u, 5000u}) {
        reads = 0;
        const auto some = natural_spline_moments_at(x.size(), reader, wanted, block);
        ASSERT_EQ(some.size(), wanted.size());
        for (std::size_t k = 0; k < wanted.size(); ++k) EXPECT_EQ(some[k], full[wanted[k]]) << block << " " << wanted[k];
        EXPECT_LE(reads, 2 * 1000 + 2 * static_cast<int>(1000 / block + 1));
    }
    EXPECT_EQ(natural_spline_moments_at(2, reader, std::vector<std::size_t>{0, 1}), (std::vector<double>{0.0, 0.0}));
}

TEST(NaturalSpline, RefusesBadKnots) {
    EXPECT_THROW(NaturalCubicSpline(std::vector<double>{0.0, 0.0}, std::vector<double>{1.0, 2.0}), EngineError);
    EXPECT_THROW(NaturalCubicSpline(std::vector<double>{0.0, 1.0}, std::vector<double>{1.0}), EngineError);
    EXPECT_THROW(NaturalCubicSpline(std::vector<double>{}, std::vector<double>{}), EngineError);
    EXPECT_EQ(NaturalCubicSpline(std::vector<double>{2.0}, std::vector<double>{5.0})(7.0), 5.0);
}

}  // namespace
}  // namespace velmar::dsp
