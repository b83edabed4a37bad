#pragma once
// Decimal rounding of measurement results.
namespace velmar::dsp {

// x rounded to `decimals` places (0..17): the exact binary value's decimal expansion is
// rounded to nearest, ties to even (0.125 -> 0.12; 2.675, stored as 2.67499.., -> 2.67).
// Non-finite values come back unchanged.
double round_decimals(double x, int decimals);

}  // namespace velmar::dsp
