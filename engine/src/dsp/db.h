#pragma once
// Decibel conversions: the one home for dB <-> linear in the engine.
#include <algorithm>
#include <cmath>

namespace velmar::dsp {

// Floor under every magnitude before a logarithm; digital silence reads -240 dB.
inline constexpr double EPS = 1e-12;

inline double db_to_lin(double db) { return std::pow(10.0, db / 20.0); }

inline double lin_to_db(double x) { return 20.0 * std::log10(std::max(std::abs(x), EPS)); }

}  // namespace velmar::dsp
