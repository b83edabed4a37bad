#pragma once
// RBJ second-order sections (Robert Bristow-Johnson, "Cookbook formulae for audio EQ biquad
// filter coefficients"): the one biquad designer of the DSP library, with the design-time
// parameter bounds every caller shares. Pure functions, any thread.
#include <array>
#include <string_view>

#include "dsp/iir_filter.h"

namespace velmar::dsp {

// Normalised biquad: b = (b0, b1, b2), a = (1, a1, a2).
struct BiquadCoefficients {
    std::array<double, 3> b{1.0, 0.0, 0.0};
    std::array<double, 3> a{1.0, 0.0, 0.0};
};

// Design-time bounds: rate = max(8000, fs) Hz, f0 clamped to [10, 0.49 x rate] Hz, gain to
// [-24, +24] dB, q to [0.05, 100]. Throws ValueError "EQ sample rate and parameters must be
// finite, with a positive sample rate" for a non-finite input or fs <= 0. Callers keep the
// values they were given; the bounds apply to the design only.
struct EqDesignParameters {
    double rate_hz;
    double f0_hz;
    double gain_db;
    double q;
};
EqDesignParameters eq_design_parameters(double fs, double f0_hz, double gain_db, double q);

// kind: "peak", "lowshelf", "highshelf", "bandpass" (0 dB peak), "highpass" or "lowpass",
// designed at the bounded rate, frequency, gain and q (alpha = sin w0 / 2q for every kind, so
// a shelf at q 0.707 has slope 1; highpass, lowpass and bandpass ignore the gain). Throws
// ValueError "unknown biquad kind '<kind>'" for any other kind.
BiquadCoefficients biquad(std::string_view kind, double fs, double f0_hz, double gain_db, double q);

// The section as a row for SosFilter / sosfilt_stereo.
SosSection biquad_section(const BiquadCoefficients& c);

// |H(e^{j w})|^2 at w = 2 pi f / rate radians per sample (0 .. pi), in a form that keeps its
// accuracy near zeros at 0 Hz and Nyquist: with phi = sin^2(w / 2),
// |B|^2 = (b0 + b1 + b2)^2 - 4 phi (b0 b1 + b1 b2 + 4 b0 b2) + 16 b0 b2 phi^2 (likewise |A|^2),
// expanded around Nyquist instead for w > pi / 2.
double biquad_magnitude_squared(const BiquadCoefficients& c, double w);

}  // namespace velmar::dsp
