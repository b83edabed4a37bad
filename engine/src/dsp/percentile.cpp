#include "dsp/percentile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace {

// a + (b - a) * t, evaluated from the nearer end so that t = 1 gives b exactly.
double percentile_lerp(double a, double b, double t) {
    const double diff = b - a;
    return t >= 0.5 ? b - diff * (1.0 - t) : a + diff * t;
}

bool percentile_nan_last_less(double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; }

}  // namespace

double percentile_sorted(std::span<const double> sorted, double q) {
    if (sorted.empty()) {
        throw value_error("Cannot take a percentile of no values.");
    }
    const double position = q / 100.0 * static_cast<double>(sorted.size() - 1);
    const double clamped = std::clamp(position, 0.0, static_cast<double>(sorted.size() - 1));
    const auto lo = static_cast<std::size_t>(std::floor(clamped));
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return percentile_lerp(sorted[lo], sorted[hi], clamped - static_cast<double>(lo));
}

double percentile(std::span<const double> values, double q) {
    if (values.empty()) {
        throw value_error("Cannot take a percentile of no values.");
    }
    std::vector<double> work(values.begin(), values.end());
    const double position = std::clamp(q / 100.0 * static_cast<double>(work.size() - 1), 0.0,
                                       static_cast<double>(work.size() - 1));
    const auto lo = static_cast<std::size_t>(std::floor(position));
    std::nth_element(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(lo), work.end(), percentile_nan_last_less);
    const double a = work[lo];
    if (lo + 1 >= work.size()) {
        return a;
    }
    const double b = *std::min_element(work.begin() + static_cast<std::ptrdiff_t>(lo) + 1, work.end(), percentile_nan_last_less);
    return percentile_lerp(a, b, position - static_cast<double>(lo));
}

}  // namespace velmar::dsp
