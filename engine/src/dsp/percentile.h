#pragma once
// Percentiles with linear interpolation between order statistics.
#include <span>

namespace velmar::dsp {

// The q-th percentile (q in 0..100) of `values`: position q/100 * (count - 1) between the
// sorted values, interpolated linearly (the median of an even count averages the two middle
// values). Throws value_error for no values. NaN values sort last.
double percentile(std::span<const double> values, double q);

// The same for values already sorted ascending (no copy).
double percentile_sorted(std::span<const double> sorted, double q);

}  // namespace velmar::dsp
