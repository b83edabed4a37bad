#pragma once
// RBJ second-order sections (Robert Bristow-Johnson, "Cookbook formulae for audio EQ
// biquad filter coefficients"): the one biquad designer of the DSP library, with the
// design-time parameter bounds every caller shares. Pure functions, any thread.
#include <array>
#include <string_view>

#include "dsp/iir_filter.h"

namespace velmar::dsp {

// Normalised biquad: b = (b0, b1, b2), a = (1, a1, a2).
struct BiquadCoefficients {
    std::array<double, 3> b{1.0, 0.0, 0.0};
    std::array<double, 3> a{1.0, 0.0, 0.0};
};

// Design-time bounds: rate = max(8000, fs) Hz, f0 clamped to [10, 0.49 x rate] Hz,
// gain to [-24, +24] dB, q to [0.05, 100]. Throws ValueError "EQ sample rate and
// parameters must be finite, with a positive sample rate" for a non-finite input or fs <= 0.
struct EqDesignParameters {
    double rate_hz;
    double f0_hz;
    double gain_db;
    double q;
};
EqDesignParameters _eq_design_parameters(double fs, double f0_hz, double gain_db, double q);

// kind: "peak", "lowshelf", "highshelf", "bandpass" (0 dB peak), "highpass" or "lowpass".
// Parameters pass through _eq_design_parameters first. Throws ValueError
// "unknown biquad kind '<kind>'" for any other kind.
BiquadCoefficients _biquad(std::string_view kind, double fs, double f0_hz, double gain_db, double q);

// The same coefficients as one second-order section row (b0, b1, b2, 1, a1, a2).
inline SosSection biquad_section(const BiquadCoefficients& c) { return {c.b[0], c.b[1], c.b[2], 1.0, c.a[1], c.a[2]}; }

}  // namespace velmar::dsp
