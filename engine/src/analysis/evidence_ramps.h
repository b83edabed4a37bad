#pragma once
// Soft evidence: ramps that turn a measurement into a strength between 0 and 1, shared by
// the control defaults, the problem detectors, the recommendation and the Smart refinement.
// Pure functions, callable from any thread.
#include <algorithm>

namespace velmar::master {

// Default span of a ramp, in the unit of the measured value (dB for levels).
inline constexpr double DEFAULT_RAMP_SPAN = 4.0;

// v limited to lo..hi, evaluated as max(lo, min(hi, v)): a -0.0 held at a lower bound of 0.0
// reads 0.0.
inline double clamp_range(double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); }

// v limited to 0..1.
inline double clamp01(double v) { return clamp_range(v, 0.0, 1.0); }

// 0 at or below `threshold`, rising linearly to 1 one `span` above it.
inline double above(double v, double threshold, double span = DEFAULT_RAMP_SPAN) {
    return clamp01((v - threshold) / span);
}

// 0 at or above `threshold`, rising linearly to 1 one `span` below it.
inline double below(double v, double threshold, double span = DEFAULT_RAMP_SPAN) {
    return clamp01((threshold - v) / span);
}

}  // namespace velmar::master
