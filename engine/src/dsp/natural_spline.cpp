#include "dsp/natural_spline.h"

#include <algorithm>
#include <numeric>

#include "core/engine_error.h"

namespace velmar::dsp {

// Moment equations for the interior knots i = 1 .. n-2 (m0 = m_{n-1} = 0):
//   h_{i-1} m_{i-1} + 2 (h_{i-1} + h_i) m_i + h_i m_{i+1} = 6 (d_i - d_{i-1}),
// with h_i = x_{i+1} - x_i and d_i = (y_{i+1} - y_i) / h_i. The matrix is diagonally dominant,
// so elimination without pivoting is stable.
std::vector<double> natural_spline_moments(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = std::min(x.size(), y.size());
    std::vector<double> m(n, 0.0);
    if (n < 3) return m;
    // Forward sweep: c' in `upper`, d' in m (interior rows only).
    std::vector<double> upper(n, 0.0);
    double previous_upper = 0.0;
    double previous_rhs = 0.0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double h0 = x[i] - x[i - 1];
        const double h1 = x[i + 1] - x[i];
        const double rhs = 6.0 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
        const double lower = i == 1 ? 0.0 : h0;
        const double denom = 2.0 * (h0 + h1) - lower * previous_upper;
        upper[i] = (i + 2 < n ? h1 : 0.0) / denom;
        m[i] = (rhs - lower * previous_rhs) / denom;
        previous_upper = upper[i];
        previous_rhs = m[i];
    }
    for (std::size_t i = n - 2; i >= 2; --i) m[i - 1] -= upper[i - 1] * m[i];
    return m;
}

std::vector<double> natural_spline_moments_at(std::size_t knot_count, const SplineKnotReader& knot,
                                              std::span<const std::size_t> wanted, std::size_t block) {
    const std::size_t n = knot_count;
    std::vector<double> result(wanted.size(), 0.0);
    if (n < 3 || wanted.empty()) return result;
    block = std::max<std::size_t>(block, 1);
    // Rows 1 .. n - 2 carry the equations; block b holds rows [1 + b block, 1 + (b + 1) block).
    const std::size_t rows = n - 2;
    const std::size_t blocks = (rows + block - 1) / block;
    struct State {
        double upper = 0.0;
        double rhs = 0.0;
    };
    std::vector<State> checkpoints(blocks);
    std::vector<double> upper(block), rhs(block);
    // Eliminates rows [first, last) from `state`, storing each row's c' and d' when `keep`.
    auto sweep = [&](std::size_t first, std::size_t last, State state, bool keep) {
        double x0, y0, x1, y1, x2, y2;
        knot(first - 1, x0, y0);
        knot(first, x1, y1);
        for (std::size_t i = first; i < last; ++i) {
            if (!keep && (i - 1) % block == 0) checkpoints[(i - 1) / block] = state;
            knot(i + 1, x2, y2);
            const double h0 = x1 - x0;
            const double h1 = x2 - x1;
            const double row_rhs = 6.0 * ((y2 - y1) / h1 - (y1 - y0) / h0);
            const double lower = i == 1 ? 0.0 : h0;
            const double denom = 2.0 * (h0 + h1) - lower * state.upper;
            state.upper = (i + 2 < n ? h1 : 0.0) / denom;
            state.rhs = (row_rhs - lower * state.rhs) / denom;
            if (keep) {
                upper[i - first] = state.upper;
                rhs[i - first] = state.rhs;
            }
            x0 = x1, y0 = y1, x1 = x2, y1 = y2;
        }
    };
    sweep(1, n - 1, State{}, false);

    // Wanted knots from the last to the first.
    std::vector<std::size_t> order(wanted.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return wanted[a] > wanted[b]; });
    std::size_t next = 0;
    while (next < order.size() && wanted[order[next]] >= n - 1) ++next;  // the last knot's moment is 0
    double following = 0.0;  // moment of the row after the current one
    for (std::size_t b = blocks; b-- > 0 && next < order.size();) {
        const std::size_t first = 1 + b * block;
        const std::size_t last = std::min(first + block, n - 1);
        sweep(first, last, checkpoints[b], true);
        for (std::size_t i = last; i-- > first;) {
            const double m = i == n - 2 ? rhs[i - first] : rhs[i - first] - upper[i - first] * following;
            following = m;
            while (next < order.size() && wanted[order[next]] == i) result[order[next++]] = m;
        }
    }
    return result;
}

double natural_spline_piece(double x0, double x1, double y0, double y1, double m0, double m1, double t) {
    const double h = x1 - x0;
    const double a = (x1 - t) / h;
    const double b = (t - x0) / h;
    return a * y0 + b * y1 + ((a * a * a - a) * m0 + (b * b * b - b) * m1) * (h * h) / 6.0;
}

NaturalCubicSpline::NaturalCubicSpline(std::span<const double> x, std::span<const double> y)
    : x_(x.begin(), x.end()), y_(y.begin(), y.end()) {
    if (x.size() != y.size() || x.empty()) throw value_error("A spline needs as many values as knots, at least one.");
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (!(x[i] > x[i - 1])) throw value_error("Spline knots must be strictly increasing.");
    }
    moments_ = natural_spline_moments(x_, y_);
}

double NaturalCubicSpline::operator()(double t) const {
    const std::size_t n = x_.size();
    if (n == 1) return y_[0];
    // The piece whose left knot is the last knot at or below t (clamped to the end pieces).
    const auto upper = std::upper_bound(x_.begin(), x_.end(), t);
    std::size_t i = upper == x_.begin() ? 0 : static_cast<std::size_t>(upper - x_.begin()) - 1;
    i = std::min(i, n - 2);
    return natural_spline_piece(x_[i], x_[i + 1], y_[i], y_[i + 1], moments_[i], moments_[i + 1], t);
}

}  // namespace velmar::dsp
