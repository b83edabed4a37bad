#pragma once
// Lengths of the precision linear-phase FIRs: powers of two plus one, fixed per sample rate,
// at most 32769 taps. Pure functions, any thread.
#include <cstddef>

namespace velmar::dsp {

// min(maximum, the smallest power of two >= max(512, min(maximum, required))). A NaN
// requirement counts as the maximum.
std::size_t bounded_fir_power(double required, std::size_t maximum);

// Length of the saturator's precision crossover kernels: bounded_fir_power(0.1 fs, 32768) + 1
// (8193 taps at 44.1 and 48 kHz).
std::size_t precision_saturator_taps(double fs);

// Tap count of the linear-phase EQ in live quality from processing revision 2 on:
// bounded_fir_power(0.17 fs, 32768) + 1 (4097 at 22.05 kHz, 8193 from 32 to 48 kHz, 16385 at
// 88.2 and 96 kHz, 32769 from 176.4 kHz); its design uses an FFT of 4 x (taps - 1) points.
std::size_t precision_eq_live_taps(double fs);

}  // namespace velmar::dsp
