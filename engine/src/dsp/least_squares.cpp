#include "dsp/least_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/engine_error.h"

namespace velmar::dsp {

LeastSquaresFit least_squares(std::span<const double> design, std::size_t rows, std::size_t cols,
                              std::span<const double> y) {
    if (cols == 0 || design.size() != rows * cols || y.size() != rows) {
        throw value_error("Least squares needs a design matrix and values of matching sizes.");
    }
    // Column-major working copy: QR works down columns.
    std::vector<double> a(rows * cols);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) a[c * rows + r] = design[r * cols + c];
    }
    std::vector<double> b(y.begin(), y.end());
    std::vector<std::size_t> order(cols);
    std::iota(order.begin(), order.end(), 0);
    std::vector<double> norms(cols, 0.0);
    for (std::size_t c = 0; c < cols; ++c) {
        double s = 0.0;
        for (std::size_t r = 0; r < rows; ++r) s += a[c * rows + r] * a[c * rows + r];
        norms[c] = s;
    }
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
        double alpha = 0.0;
        for (std::size_t r = k; r < rows; ++r) alpha += col[r] * col[r];
        alpha = std::sqrt(alpha);
        if (k == 0) tolerance = static_cast<double>(std::max(rows, cols)) * std::numeric_limits<double>::epsilon() * alpha;
        if (!(alpha > tolerance)) break;
        if (col[k] > 0.0) alpha = -alpha;
        // Householder vector v = x - alpha e1 stored in place, scaled so that H = I - 2 v v^T / v^T v.
        col[k] -= alpha;
        double vnorm = 0.0;
        for (std::size_t r = k; r < rows; ++r) vnorm += col[r] * col[r];
        for (std::size_t c = k + 1; c < cols; ++c) {
            double* other = a.data() + c * rows;
            double dot = 0.0;
            for (std::size_t r = k; r < rows; ++r) dot += col[r] * other[r];
            const double factor = 2.0 * dot / vnorm;
            for (std::size_t r = k; r < rows; ++r) other[r] -= factor * col[r];
            norms[c] = 0.0;
            for (std::size_t r = k + 1; r < rows; ++r) norms[c] += other[r] * other[r];
        }
        double dot = 0.0;
        for (std::size_t r = k; r < rows; ++r) dot += col[r] * b[r];
        const double factor = 2.0 * dot / vnorm;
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
    // Residual from the original equations (exact for any rank).
    double rss = 0.0;
    for (std::size_t r = 0; r < rows; ++r) {
        double predicted = 0.0;
        for (std::size_t c = 0; c < cols; ++c) predicted += design[r * cols + c] * fit.coefficients[c];
        const double e = y[r] - predicted;
        rss += e * e;
    }
    fit.residual_sum_squares = rss;
    return fit;
}

}  // namespace velmar::dsp
