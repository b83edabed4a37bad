#include "restore/linear_prediction.h"

#include <algorithm>
#include <cmath>

#include "dsp/levinson.h"

namespace velmar::restore {
namespace {

// Frames at the end of a history that the stability test predicts.
constexpr std::size_t STABILITY_TAIL = 32;
constexpr double STABILITY_LIMIT = 0.15;
constexpr std::size_t MAX_GAP_ORDER = 48;

double mean_square_tail(std::span<const double> x, std::size_t count) {
    const std::size_t first = x.size() - count;
    double s = 0.0;
    for (std::size_t i = first; i < x.size(); ++i) s += x[i] * x[i];
    return s / static_cast<double>(count);
}

// Extrapolates `count` samples after `history`, or nothing when the history is not predictable.
std::optional<std::vector<double>> extrapolate(std::span<const double> history, std::size_t order, std::size_t count) {
    const std::size_t n = history.size();
    const std::vector<double> full = ar_coefficients(history, order);
    const std::vector<double> test = ar_coefficients(history.first(n - STABILITY_TAIL), order);

    // Prediction error of the test predictor over the history (causal, zero state), judged on
    // the last frames, which the test predictor never saw.
    double error_square = 0.0;
    for (std::size_t t = n - STABILITY_TAIL; t < n; ++t) {
        double e = history[t];
        for (std::size_t k = 0; k < order && k < t; ++k) e -= test[k] * history[t - 1 - k];
        error_square += e * e;
    }
    error_square /= static_cast<double>(STABILITY_TAIL);
    if (error_square > STABILITY_LIMIT * std::max(mean_square_tail(history, STABILITY_TAIL), 1e-12)) {
        return std::nullopt;
    }

    double peak = 0.0;
    for (const double v : history) peak = std::max(peak, std::abs(v));
    const double limit = std::max(1e-6, 2.0 * peak);
    std::vector<double> buffer(history.begin(), history.end());
    buffer.reserve(n + count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t last = buffer.size() - 1;
        double v = 0.0;
        for (std::size_t k = 0; k < order; ++k) v += full[k] * buffer[last - k];
        if (!std::isfinite(v) || std::abs(v) > limit) return std::nullopt;
        buffer.push_back(v);
    }
    return std::vector<double>(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end());
}

}  // namespace

std::vector<double> ar_coefficients(std::span<const double> samples, std::size_t order) {
    std::vector<double> zeros(order, 0.0);
    const std::size_t n = samples.size();
    if (order == 0 || n <= order + 1) return zeros;
    std::vector<double> r(order + 1, 0.0);
    for (std::size_t k = 0; k <= order; ++k) {
        double s = 0.0;
        for (std::size_t i = 0; i + k < n; ++i) s += samples[i] * samples[i + k];
        r[k] = s;
    }
    if (!(r[0] > 0.0)) return zeros;
    for (const double v : r) {
        if (!std::isfinite(v)) return zeros;
    }
    r[0] = r[0] * 1.000001 + 1e-12;
    const auto solution = dsp::solve_symmetric_toeplitz(std::span<const double>(r).first(order),
                                                        std::span<const double>(r).subspan(1, order));
    if (!solution) return zeros;
    for (const double v : *solution) {
        if (!std::isfinite(v)) return zeros;
    }
    return *solution;
}

std::optional<std::vector<double>> repair_predict_gap(std::span<const double> channel, std::size_t start,
                                                      std::size_t end, double rate) {
    if (end <= start) return std::nullopt;
    const std::size_t count = end - start;
    const auto context = static_cast<std::size_t>(std::max(128.0, std::floor(0.025 * rate)));
    if (count <= 5 || start < context || end + context > channel.size()) return std::nullopt;
    const std::size_t order = std::min(MAX_GAP_ORDER, context / 4);

    const std::span<const double> left = channel.subspan(start - context, context);
    std::vector<double> right(channel.begin() + static_cast<std::ptrdiff_t>(end),
                              channel.begin() + static_cast<std::ptrdiff_t>(end + context));
    std::reverse(right.begin(), right.end());

    const auto forward = extrapolate(left, order, count);
    if (!forward) return std::nullopt;
    const auto backward = extrapolate(right, order, count);
    if (!backward) return std::nullopt;

    std::vector<double> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double w = static_cast<double>(i + 1) / static_cast<double>(count + 1);
        out[i] = (*forward)[i] * (1.0 - w) + (*backward)[count - 1 - i] * w;
    }
    return out;
}

}  // namespace velmar::restore
