#pragma once
// Centred running median with the edge values repeated beyond the ends, as the restoration
// scans use it on detector signals and spectra. Pure functions; any thread.
#include <cstddef>
#include <span>
#include <vector>

namespace velmar::restore {

// y[i] = median of x[i - w/2 .. i + w - 1 - w/2] (integer division), where an index before the
// start reads x[0] and one past the end reads the last value; the median of an even count
// averages the two middle values. Empty x gives an empty result; a window of 0 counts as 1.
// Costs O(n * w) element moves at worst, O(n log w) comparisons; values must not be NaN.
std::vector<double> centred_running_median(std::span<const double> x, std::size_t window);

}  // namespace velmar::restore
