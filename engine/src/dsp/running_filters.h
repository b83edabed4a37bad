#pragma once
// Running (moving-window) mean, median and maximum of a signal. A window of N values centred on
// output i covers the floor(N/2) values before i, i itself and the N - 1 - floor(N/2) values
// after it; beyond the ends the edge value repeats. Pure functions, any thread; `out` may not
// overlap `in`. Results depend only on the input and N, never on how a caller splits its work.
#include <cstddef>
#include <span>
#include <vector>

namespace velmar::dsp {

// Mean of each window (sum of the window's values divided by N). Short windows are summed
// directly; longer ones with a sliding sum that is recomputed exactly every 1024 outputs, so
// rounding never accumulates over a long signal. N = 0 counts as 1.
void running_mean(std::span<const double> in, std::size_t n, std::span<double> out);
std::vector<double> running_mean(std::span<const double> in, std::size_t n);

// Median of each window (the mean of the two middle values for even N). N = 0 counts as 1.
// NaN inputs give unspecified values (never a failure).
void running_median(std::span<const double> in, std::size_t n, std::span<double> out);
std::vector<double> running_median(std::span<const double> in, std::size_t n);

// Largest value of each window. N = 0 counts as 1.
void running_max(std::span<const double> in, std::size_t n, std::span<double> out);
std::vector<double> running_max(std::span<const double> in, std::size_t n);

}  // namespace velmar::dsp
