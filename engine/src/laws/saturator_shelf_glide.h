#pragma once
// The live saturators' drive shelf glides to a new design rather than jumping to it: every sample
// its coefficients move a fixed share of the way to the target, a one-pole with a 12 ms time
// constant. The single-band colour stage, the three-band saturator and a stem's saturation shelf
// use this one law, in float as the render thread runs it.
#include <cmath>

namespace velmar::laws {

inline constexpr float SATURATOR_SHELF_GLIDE_SEC = 0.012f;

// The share of the remaining distance covered per sample at `fs`: 1 − exp(−1 / (0.012 fs)).
inline float saturator_shelf_glide_step(float fs) { return 1.0f - std::exp(-1.0f / (SATURATOR_SHELF_GLIDE_SEC * fs)); }

}  // namespace velmar::laws
