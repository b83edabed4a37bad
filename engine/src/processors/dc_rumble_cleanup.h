#pragma once
// DC removal and sub-rumble cleanup at the head of the mastering chain. Offline, whole-song,
// any thread; never modifies the caller's buffer (pass an rvalue to let the result reuse
// the input's memory).
#include "core/audio_buffer.h"

namespace velmar::dsp {

// Each channel minus its mean over the whole signal. An empty buffer comes back unchanged.
AudioBuffer remove_dc(AudioBuffer x);

// RBJ second-order high-pass at 18 + 20 x amount Hz (18 to 38 Hz), Q 0.707, causal from zero
// state on every channel; above an amount of 0.55 the same section runs twice (fourth-order
// slope). amount is clamped to 0..1; at 0 (or below, or NaN) the input comes back unchanged.
AudioBuffer sub_rumble_cleanup(AudioBuffer x, double fs, double amount);

// The high-pass corner for an amount (clamped to 0..1), in Hz.
double sub_rumble_corner_hz(double amount);

}  // namespace velmar::dsp
