#pragma once
// Decimal rounding and fixed-point text for the engine's documents: the one home for both.
//
// Both work on the exact binary value of the double: the decimal expansion is rounded to
// the requested number of places, ties to even (0.125 -> 0.12, 0.375 -> 0.38; 2.675 is
// stored as 2.67499... and gives 2.67). The sign of a result that rounds to zero is kept
// (-0.001 -> -0.0), so a document writes it as -0.0. Neither depends on the C locale.
#include <string>

namespace velmar::text {

// x rounded to `decimals` places (0..17), as a double. Non-finite values come back unchanged.
double round_decimals(double x, int decimals);

// x written with exactly `decimals` places after the point (none and no point for 0), like
// printf's %.*f in the C locale; with `force_sign` a non-negative value gets a leading "+".
std::string fixed_text(double x, int decimals, bool force_sign = false);

}  // namespace velmar::text
