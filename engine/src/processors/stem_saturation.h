#pragma once
// Stem saturation: colour for one stem at the end of its own processing, always at 2x with
// the saturation resampler, with an optional whole-stem level match and an output trim.
// Offline: takes the stem by value (pass an rvalue to let the result reuse its memory); stereo
// channels run as two tasks on channel_pool().
#include <string>

#include "core/audio_buffer.h"

namespace velmar::dsp {

struct StemSaturationSettings {
    double drive = 0.0;  // 0..1 (clamped)
    double mix = 1.0;
    std::string character = "tape";
    double trim_db = 0.0;  // clamped to +-12 dB, applied after the level match
    bool auto_gain = true;
    bool drive_2x = false;
};

// The band between an RBJ high-pass at clamp(band_lo, 20, 180) Hz and an RBJ low-pass at
// min(0.92 fs / 2, max(3000, band_hi)) Hz (Q 0.70710678, base rate) is shaped at 2x; its
// residue, after the 5 Hz DC blocker, is added to x; then the "transformer" shelf, the level
// match clamp(rms(x) / rms(out), 0.5, 2) with auto_gain, and the trim. Drive 0 (or below) or
// a blend of 0 (mix 0): x unchanged.
AudioBuffer saturate_stem(AudioBuffer x, double fs, const StemSaturationSettings& settings);

}  // namespace velmar::dsp
