#pragma once
// The fixed cuts' rules over values: the limits of a cut's depth and width, and the one-line
// description of a notch. Formatted without the C library's locale, the same on every machine.
#include <cstddef>
#include <string>

#include "model/processing/resonance_notch.h"

namespace velmar::document {

inline constexpr std::size_t MAX_FIXED_CUTS = 4;

// Depth held to 0..12 dB; a value that is not a number becomes 12.
double limitedResonanceDepth(double depthDB);
// Q held to 0.5..20; a value that is not a number becomes 20.
double limitedResonanceQ(double q);

// "Sits 4.2 dB above nearby frequencies for 63% of the track": the prominence to a tenth of a dB
// and the persistence as a whole percentage, halves rounded away from zero.
std::string resonanceSummary(const model::ResonanceNotch& notch);

}  // namespace velmar::document
