#pragma once
// Digital Butterworth filter design by the bilinear transform with pre-warped band edges.
//
// The analogue prototype (poles on the unit circle, no zeros) is moved to the pre-warped
// edge(s) Omega = 4 tan(pi w / 2) (w = edge / Nyquist, design rate fs = 2), mapped with the
// bilinear transform z = (4 + s) / (4 - s), and returned either as one transfer function
// (b, a with a[0] = 1) or as second-order sections. A band-pass of prototype order N has
// order 2N. The sections pair each pole pair with its nearest zeros, put the pole pair
// closest to the unit circle last and carry the overall gain in the first section; an odd
// order gives one first-order section (b2 = a2 = 0). Pure functions, any thread.
//
// The magnitude responses are exact: |H| = 1 / sqrt(1 + (t / t_c)^(2N)) for the low-pass,
// with t = tan(pi f / fs) and t_c the same at the corner (high-pass: t_c / t).
#include <complex>
#include <vector>

#include "dsp/iir_filter.h"

namespace velmar::dsp {

enum class ButterType { lowpass, highpass, bandpass };

// Zeros, poles and gain of a digital filter.
struct Zpk {
    std::vector<std::complex<double>> z;
    std::vector<std::complex<double>> p;
    double k = 1.0;
};

// Transfer function b(z) / a(z) with a[0] = 1.
struct TransferFunction {
    std::vector<double> b;
    std::vector<double> a;
};

// order >= 1. Edges are fractions of the Nyquist frequency in (0, 1): `w_lo` alone for
// low-pass and high-pass, `w_lo` < `w_hi` for band-pass. Throws ValueError otherwise.
Zpk butter_zpk(int order, ButterType type, double w_lo, double w_hi = 0.0);
TransferFunction butter_ba(int order, ButterType type, double w_lo, double w_hi = 0.0);
std::vector<SosSection> butter_sos(int order, ButterType type, double w_lo, double w_hi = 0.0);

// Conversions (for other digital designs).
TransferFunction zpk_to_tf(const Zpk& zpk);
std::vector<SosSection> zpk_to_sos(const Zpk& zpk);

}  // namespace velmar::dsp
