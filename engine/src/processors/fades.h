#pragma once
// Adjustable equal-power fades, the chain's very last step. Offline, whole-song, any thread;
// never modifies the caller's buffer.
#include <cstddef>

#include "core/audio_buffer.h"

namespace velmar::dsp {

struct FadeSettings {
    double fade_in_sec = 0.0;
    double fade_out_sec = 0.0;
    double fade_in_shape = 0.0;   // -1 .. +1 (clamped); 0 is the quarter-sine equal-power fade
    double fade_out_shape = 0.0;  // -1 .. +1 (clamped)
};

// Fade lengths are min(n, max(0, floor(seconds x fs))) frames (NaN counts as 0). The fade-in
// multiplies the first frames by sin(theta)^e, theta at evenly spaced points from 0 to pi/2
// (both ends included; a single point takes 0), e = 4^shape; the fade-out multiplies the last
// frames by sin(theta)^e, theta from pi/2 down to 0 (a single point takes pi/2), e = 4^-shape.
// A negative shape moves quickly at the start of the fade, a positive one slowly. Overlapping
// fades multiply. So the first frame of a fade-in and the last frame of a fade-out of two or
// more frames are exactly 0, and frames outside the fades are untouched.
AudioBuffer apply_fades(AudioBuffer x, double fs, const FadeSettings& fades);

// The length of a fade in frames for a song of `frames` frames.
std::size_t fade_length_frames(double seconds, double fs, std::size_t frames);

}  // namespace velmar::dsp
