#include "dsp/levinson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "unit/dsp/test_signals.h"

namespace velmar::dsp {
namespace levinson_test {

// Dense Gaussian elimination with partial pivoting: the independent form.
std::vector<double> dense_solve(std::vector<std::vector<double>> m, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t r = k + 1; r < n; ++r) {
            if (std::abs(m[r][k]) > std::abs(m[p][k])) p = r;
        }
        std::swap(m[k], m[p]);
        std::swap(b[k], b[p]);
        for (std::size_t r = k + 1; r < n; ++r) {
            const double f = m[r][k] / m[k][k];
            for (std::size_t c = k; c < n; ++c) m[r][c] -= f * m[k][c];
            b[r] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    for (std::size_t k = n; k-- > 0;) {
        double s = b[k];
        for (std::size_t c = k + 1; c < n; ++c) s -= m[k][c] * x[c];
        x[k] = s / m[k][k];
    }
    return x;
}

std::vector<std::vector<double>> toeplitz(const std::vector<double>& column) {
    const std::size_t n = column.size();
    std::vector<std::vector<double>> m(n, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) m[i][j] = column[i > j ? i - j : j - i];
    }
    return m;
}

TEST(Levinson, HandWorkedTwoByTwo) {
    // [[2, 1], [1, 2]] x = [1, 2] -> x = [0, 1].
    const auto x = solve_symmetric_toeplitz(std::vector<double>{2.0, 1.0}, std::vector<double>{1.0, 2.0});
    ASSERT_TRUE(x.has_value());
    EXPECT_NEAR((*x)[0], 0.0, 1e-15);
    EXPECT_NEAR((*x)[1], 1.0, 1e-15);
}

TEST(Levinson, MatchesDenseEliminationOnAutocorrelationAndIndefiniteMatrices) {
    // An autocorrelation sequence (positive definite) and an indefinite symmetric Toeplitz
    // matrix whose leading minors are all non-singular.
    const auto noise = test_signals::noise(4000, 7);
    std::vector<double> r(24, 0.0);
    for (std::size_t k = 0; k < r.size(); ++k) {
        for (std::size_t i = 0; i + k < noise.size(); ++i) r[k] += noise[i] * noise[i + k] * (i % 3 == 0 ? 2.0 : 1.0);
    }
    const std::vector<double> indefinite = {1.0, 2.0, 0.5, -1.0, 0.25};
    for (const auto& column : {r, indefinite}) {
        std::vector<double> rhs(column.size());
        for (std::size_t i = 0; i < rhs.size(); ++i) rhs[i] = std::sin(0.7 * static_cast<double>(i)) + 0.1;
        const auto x = solve_symmetric_toeplitz(column, rhs);
        ASSERT_TRUE(x.has_value());
        const auto expected = dense_solve(toeplitz(column), rhs);
        for (std::size_t i = 0; i < rhs.size(); ++i) EXPECT_NEAR((*x)[i], expected[i], 1e-9 * (1.0 + std::abs(expected[i])));
    }
}

TEST(Levinson, SingularLeadingMinorsAndBadSizesGiveNothing) {
    EXPECT_FALSE(solve_symmetric_toeplitz(std::vector<double>{0.0, 1.0}, std::vector<double>{1.0, 1.0}).has_value());
    // [[1, 1], [1, 1]]: the 2 x 2 minor is singular.
    EXPECT_FALSE(solve_symmetric_toeplitz(std::vector<double>{1.0, 1.0}, std::vector<double>{1.0, 2.0}).has_value());
    EXPECT_FALSE(solve_symmetric_toeplitz(std::vector<double>{}, std::vector<double>{}).has_value());
    EXPECT_FALSE(solve_symmetric_toeplitz(std::vector<double>{1.0}, std::vector<double>{1.0, 2.0}).has_value());
}

}  // namespace
}  // namespace velmar::dsp
