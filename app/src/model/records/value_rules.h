#pragma once
// Range rules shared by the settings' sanitising and load clamps, and the one rounding of a
// fraction shown as a percentage.
#include <algorithm>
#include <cmath>

namespace velmar::model {

// `value` limited to lo..hi; a value that is not finite (NaN or infinite) becomes `fallback`.
inline double clampOr(double value, double lo, double hi, double fallback) {
    if (!std::isfinite(value)) return fallback;
    return std::min(std::max(value, lo), hi);
}

// A fraction shown as a whole percentage, truncated towards zero ("29" for 0.299). The product of
// a decimal fraction and 100 can fall a hair short of the whole number it stands for
// (0.29 × 100 = 28.999999999999996), so one billionth of a percent is allowed before truncating.
// A value that is not finite reads 0.
inline long long truncatedPercent(double fraction) {
    if (!std::isfinite(fraction)) return 0;
    const double percent = fraction * 100.0;
    constexpr double ALLOWANCE = 1e-9;
    const double whole = percent >= 0.0 ? std::floor(percent + ALLOWANCE) : std::ceil(percent - ALLOWANCE);
    constexpr double LARGEST = 9.0e18;
    return static_cast<long long>(std::clamp(whole, -LARGEST, LARGEST));
}

}  // namespace velmar::model
