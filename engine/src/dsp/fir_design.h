#pragma once
// Kaiser-windowed FIR design (the window method; J. F. Kaiser, "Nonrecursive digital filter
// design using the I0-sinh window function", 1974). Pure functions, any thread.
#include <cstddef>
#include <vector>

namespace velmar::dsp {

// Symmetric Kaiser window of n points: w[i] = I0(beta sqrt(1 - ((i - m) / m)^2)) / I0(beta),
// m = (n - 1) / 2; a single point is 1.
std::vector<double> kaiser_window(std::size_t n, double beta);

// Linear-phase low-pass of `taps` coefficients (odd for a whole-sample delay): the ideal
// response cutoff * sinc(cutoff * (i - (taps - 1) / 2)) times a Kaiser window of `beta`, scaled
// so that the taps sum to exactly 1 (unity gain at 0 Hz). `cutoff` is a fraction of the
// Nyquist frequency in (0, 1]. Throws ValueError for taps = 0 or a cutoff outside (0, 1].
std::vector<double> kaiser_lowpass(std::size_t taps, double cutoff, double beta);

}  // namespace velmar::dsp
