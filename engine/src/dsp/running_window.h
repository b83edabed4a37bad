#pragma once
// Centred running windows over a per-frame sequence. A window of L frames covers
// floor(L / 2) frames before the output frame and L - 1 - floor(L / 2) after it (odd L:
// (L - 1) / 2 on each side; even L: L / 2 before, L / 2 - 1 after); positions beyond either
// end take the value of the nearest end frame. Pure functions, any thread.
#include <cstddef>
#include <span>
#include <vector>

namespace velmar::dsp {

// Centred moving average of non-negative values over `window_frames` frames (0 counts as 1).
// The result is never negative, and a window holding only zeros averages to exactly 0, so
// a quiet stretch after a burst reads 0 rather than the rounding left over from the burst.
std::vector<double> centred_moving_average(std::span<const double> values, std::size_t window_frames);

}  // namespace velmar::dsp
