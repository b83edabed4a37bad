#pragma once
// The EQ band record shared by the tonal EQ, the band parsers and the stem EQ.
#include <string>

namespace velmar::dsp {

struct EqBand {
    std::string kind;                  // a biquad kind: "peak", "lowshelf", "highshelf", "bandpass", "highpass", "lowpass"
    double freq = 0.0;                 // centre or corner frequency, Hz
    double gain = 0.0;                 // dB; highpass and lowpass act at any gain, other kinds are skipped within 0.001 dB of 0
    double q = 0.707;                  // quality factor
    bool enabled = true;               // false: skipped
    std::string scope = "stereo";      // "stereo", "mid" or "side" (any case); any other scope is applied nowhere
    std::string placement = "pre";     // "pre" or "post": read by the render chain only
    bool linear_phase = false;         // true: part of the linear-phase FIR; false: a minimum-phase biquad
};

}  // namespace velmar::dsp
