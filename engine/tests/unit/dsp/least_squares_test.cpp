#include "dsp/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace least_squares_test {

TEST(LeastSquares, ConstantFitIsTheMean) {
    // Fitting a constant to 1, 2, 3, 4: c = 2.5 and the squared residuals sum to 2.25 + 0.25 + 0.25 + 2.25 = 5.
    const std::vector<double> design(4, 1.0), y = {1.0, 2.0, 3.0, 4.0};
    const auto fit = least_squares(design, 4, 1, y);
    EXPECT_NEAR(fit.coefficients[0], 2.5, 1e-15);
    EXPECT_NEAR(fit.residual_sum_squares, 5.0, 1e-13);
    EXPECT_EQ(fit.rank, 1u);
}

TEST(LeastSquares, RecoversKnownCoefficientsOfASinusoidModel) {
    const std::size_t rows = 200;
    const std::vector<double> truth = {0.1, 0.5, -0.25, 0.05, 0.02};
    std::vector<double> design, y;
    for (std::size_t r = 0; r < rows; ++r) {
        const double t = static_cast<double>(r) * 0.01;
        const double row[] = {1.0, std::sin(7.0 * t), std::cos(7.0 * t), std::sin(14.0 * t), std::cos(14.0 * t)};
        double v = 0.0;
        for (std::size_t c = 0; c < 5; ++c) {
            design.push_back(row[c]);
            v += row[c] * truth[c];
        }
        y.push_back(v);
    }
    const auto fit = least_squares(design, rows, 5, y);
    for (std::size_t c = 0; c < 5; ++c) EXPECT_NEAR(fit.coefficients[c], truth[c], 1e-12) << c;
    EXPECT_LT(fit.residual_sum_squares, 1e-24);
    EXPECT_EQ(fit.rank, 5u);
}

TEST(LeastSquares, RankDeficientDesignStillGivesTheProjection) {
    // Two identical columns: the fitted values (here the line through the points) are those of
    // the one-column fit: the best line through (0,0), (1,2), (2,1), (3,3) is 0.3 + 0.8 x, with
    // residuals -0.3, 0.9, -0.9, 0.3 (squares summing to 1.8).
    const std::vector<double> x = {0.0, 1.0, 2.0, 3.0}, y = {0.0, 2.0, 1.0, 3.0};
    std::vector<double> design;
    for (const double v : x) design.insert(design.end(), {1.0, v, v});
    const auto fit = least_squares(design, 4, 3, y);
    EXPECT_EQ(fit.rank, 2u);
    EXPECT_NEAR(fit.residual_sum_squares, 1.8, 1e-12);
    EXPECT_NEAR(fit.coefficients[1] + fit.coefficients[2], 0.8, 1e-12);
    EXPECT_NEAR(fit.coefficients[0], 0.3, 1e-12);
}

TEST(LeastSquares, RefusesMismatchedSizes) {
    EXPECT_THROW(least_squares(std::vector<double>(6, 1.0), 3, 2, std::vector<double>(2, 0.0)), EngineError);
    EXPECT_THROW(least_squares(std::vector<double>{}, 0, 0, std::vector<double>{}), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
