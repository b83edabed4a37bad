#pragma once
// Range rules shared by the settings' sanitising and load clamps.
#include <algorithm>
#include <cmath>

namespace velmar::model {

// `value` limited to lo..hi; a value that is not finite (NaN or infinite) becomes `fallback`.
inline double clampOr(double value, double lo, double hi, double fallback) {
    if (!std::isfinite(value)) return fallback;
    return std::min(std::max(value, lo), hi);
}

}  // namespace velmar::model
