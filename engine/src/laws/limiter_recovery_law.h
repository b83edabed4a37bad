#pragma once
// The limiter's holds and its sub-bass recovery detector, shared by the offline limiter and the
// live classic limiter. The detector takes each channel through two 70 Hz one-pole low-passes,
// averages the low and the full power over 60 ms, maps the low share with a smoothstep from 55 %
// (nothing) to 85 % (all) and smooths that over 80 ms; the result blends the long hold into the
// short one.
#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmar::laws {

// Trailing-minimum holds beyond the lookahead, in ms: the usual one and, for bass-heavy
// material, the long one.
inline constexpr double LIMITER_HOLD_MS = 10.0;
inline constexpr double LIMITER_LONG_HOLD_MS = 25.0;

// The program-dependent release's average of the gain reduction.
inline constexpr double LIMITER_RELEASE_AVERAGE_SEC = 0.08;

inline constexpr double RECOVERY_LOWPASS_HZ = 70.0;
inline constexpr double RECOVERY_POWER_SEC = 0.06;
inline constexpr double RECOVERY_BLEND_SEC = 0.08;
// The low share where the smoothstep starts, and its width (full at 0.85).
inline constexpr double RECOVERY_SHARE_START = 0.55;
inline constexpr double RECOVERY_SHARE_SPAN = 0.3;

// Feedback coefficient of a one-pole average over `seconds` at rate fs.
inline double one_pole_coefficient(double seconds, double fs) { return std::exp(-1.0 / (seconds * fs)); }

// Feedback coefficient of each of the detector's 70 Hz low-passes at rate fs.
inline double recovery_lowpass_coefficient(double fs) {
    return std::exp(-2.0 * std::numbers::pi * RECOVERY_LOWPASS_HZ / fs);
}

// The blend target for a low share of the power: 0 up to 55 %, 1 from 85 %, smoothstep between.
inline double recovery_target(double low_share) {
    const double position = std::clamp((low_share - RECOVERY_SHARE_START) / RECOVERY_SHARE_SPAN, 0.0, 1.0);
    return position * position * (3.0 - 2.0 * position);
}

}  // namespace velmar::laws
