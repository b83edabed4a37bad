#pragma once
// ln cosh u in double precision without a logarithm or an exponential per call: the firm and hard
// waveshapers' antiderivative, which their anti-aliasing takes once for every oversampled sample.
//
// ln cosh u = |u| - ln 2 + g(|u|) with g(a) = ln(1 + e^(-2a)). Below LN_COSH_TABLE_END g comes from
// a degree-7 Taylor polynomial about the centre of the 1/32-wide stretch that holds a; its error is
// under 1e-16 (the nearest singularities of g lie pi/2 off the real axis, 100 stretch half-widths).
// From LN_COSH_TABLE_END on, 1 + e^(-2a) rounds to 1 in double, so g is 0 there as the direct form
// gives it. The table is built while the program starts; the call never allocates or locks.
#include <utility>

namespace velmar::live {

inline constexpr double LN_COSH_TABLE_END = 18.5;

double lnCosh(double u) noexcept;

// lnCosh of two values at once, side by side in two double lanes: each gives the bits of lnCosh
// alone (the same operations in the same order per lane).
std::pair<double, double> lnCoshPair(double u, double v) noexcept;

}  // namespace velmar::live
