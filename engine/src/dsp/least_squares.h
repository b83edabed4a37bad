#pragma once
// Linear least squares min |A c - y|^2 for small, tall design matrices, by Householder QR with
// column pivoting (Golub & Van Loan, "Matrix Computations", 5.4.1). Columns that are
// numerically dependent on earlier ones (|R_kk| <= n eps |R_00|) get coefficient 0, so a
// rank-deficient design still gives the least-squares fit (the projection of y onto the
// columns' span). Pure function, any thread.
#include <cstddef>
#include <span>
#include <vector>

namespace velmar::dsp {

struct LeastSquaresFit {
    std::vector<double> coefficients;  // one per column
    double residual_sum_squares = 0.0; // sum over rows of (y - A c)^2
    std::size_t rank = 0;
};

// Scratch memory that repeated fits can share (one thread at a time).
struct LeastSquaresWorkspace {
    std::vector<double> columns;
    std::vector<double> values;
};

// `design` holds rows x cols values, row-major; y holds rows values. Throws ValueError when
// the sizes do not match or cols is 0. Non-finite inputs give non-finite results. Sums run in
// a fixed order, so the same inputs always give the same bits.
LeastSquaresFit least_squares(std::span<const double> design, std::size_t rows, std::size_t cols,
                              std::span<const double> y, LeastSquaresWorkspace* workspace = nullptr);

}  // namespace velmar::dsp
