#include "dsp/least_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace {

// Dot product with four interleaved partial sums (a fixed order the compiler can vectorise).
double dot(const double* x, const double* y, std::size_t n) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += x[i] * y[i];
        s1 += x[i + 1] * y[i + 1];
        s2 += x[i + 2] * y[i + 2];
        s3 += x[i + 3] * y[i + 3];
    }
    for (; i < n; ++i) s0 += x[i] * y[i];
    return (s0 + s1) + (s2 + s3);
}

}  // namespace

LeastSquaresFit least_squares(std::span<const double> design, std::size_t rows, std::size_t cols,
                              std::span<const double> y, LeastSquaresWorkspace* workspace) {
    if (cols == 0 || design.size() != rows * cols || y.size() != rows) {
        throw value_error("Least squares needs a design matrix and values of matching sizes.");
    }
    LeastSquaresWorkspace local;
    LeastSquaresWorkspace& ws = workspace != nullptr ? *workspace : local;
    // Column-major working copy: QR works down columns.
    ws.columns.resize(rows * cols);
    std::vector<double>& a = ws.columns;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) a[c * rows + r] = design[r * cols + c];
    }
    ws.values.assign(y.begin(), y.end());
    std::vector<double>& b = ws.values;
    std::vector<std::size_t> order(cols);
    std::iota(order.begin(), order.end(), 0);
    std::vector<double> norms(cols, 0.0);
    for (std::size_t c = 0; c < cols; ++c) norms[c] = dot(a.data() + c * rows, a.data() + c * rows, rows);
    const std::vector<double> full_norms = norms;
    const std::size_t steps = std::min(rows, cols);
    std::vector<double> diag(cols, 0.0);
    double tolerance = 0.0;
    std::size_t rank = 0;
    for (std::size_t k = 0; k < steps; ++k) {
        // Pivot: the remaining column with the largest norm below row k.
        std::size_t best = k;
        for (std::size_t c = k + 1; c < cols; ++c) {
            if (norms[c] > norms[best]) best = c;
        }
        if (best != k) {
            std::swap_ranges(a.begin() + static_cast<std::ptrdiff_t>(k * rows),
                             a.begin() + static_cast<std::ptrdiff_t>((k + 1) * rows),
                             a.begin() + static_cast<std::ptrdiff_t>(best * rows));
            std::swap(norms[k], norms[best]);
            std::swap(order[k], order[best]);
        }
        double* col = a.data() + k * rows;
        double alpha = std::sqrt(dot(col + k, col + k, rows - k));
        if (k == 0) tolerance = static_cast<double>(std::max(rows, cols)) * std::numeric_limits<double>::epsilon() * alpha;
        if (!(alpha > tolerance)) break;
        if (col[k] > 0.0) alpha = -alpha;
        // Householder vector v = x - alpha e1 stored in place, scaled so that H = I - 2 v v^T / v^T v.
        col[k] -= alpha;
        const double vnorm = dot(col + k, col + k, rows - k);
        for (std::size_t c = k + 1; c < cols; ++c) {
            double* other = a.data() + c * rows;
            const double factor = 2.0 * dot(col + k, other + k, rows - k) / vnorm;
            for (std::size_t r = k; r < rows; ++r) other[r] -= factor * col[r];
            // Downdate the remaining norm; recompute it when cancellation has eaten its digits.
            norms[c] -= other[k] * other[k];
            if (norms[c] <= 1e-6 * full_norms[order[c]]) {
                norms[c] = dot(other + k + 1, other + k + 1, rows - k - 1);
            }
        }
        const double factor = 2.0 * dot(col + k, b.data() + k, rows - k) / vnorm;
        for (std::size_t r = k; r < rows; ++r) b[r] -= factor * col[r];
        diag[k] = alpha;
        rank = k + 1;
    }
    // Back substitution on the leading rank x rank triangle; R's off-diagonal entries sit
    // above the diagonal of the transformed columns.
    std::vector<double> solution(cols, 0.0);
    for (std::size_t k = rank; k-- > 0;) {
        double s = b[k];
        for (std::size_t c = k + 1; c < rank; ++c) s -= a[c * rows + k] * solution[c];
        solution[k] = s / diag[k];
    }
    LeastSquaresFit fit;
    fit.coefficients.assign(cols, 0.0);
    for (std::size_t c = 0; c < cols; ++c) fit.coefficients[order[c]] = solution[c];
    fit.rank = rank;
    // The residual is the part of Q^T y beyond the fitted columns.
    fit.residual_sum_squares = dot(b.data() + rank, b.data() + rank, rows - rank);
    return fit;
}

}  // namespace velmar::dsp
