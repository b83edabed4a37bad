#pragma once
// De-clip: rebuilds short clipped runs (flat tops) from a natural cubic spline through the
// unclipped samples; the enhanced variant lets the rebuild rise to twice the ceiling (float
// working files), though never above the lines leaving the run's edges at the signal's mean
// slope there (each edge's slope over three quarters of the run's length, the two averaged)
// where those lines stand above the plain variant's 0.999 cap, and, with `iterative`, refits longer runs with a tone model (fundamental plus 2nd and 3rd
// harmonics) whose frequency Brent's method refines. Offline, never modifies its input;
// channels one after the other in the calling thread.
#include "core/audio_buffer.h"

namespace velmar::restore {

inline constexpr double DECLIP_DEFAULT_THRESHOLD_DB = -0.13;

struct DeClipSettings {
    double threshold_db = DECLIP_DEFAULT_THRESHOLD_DB;  // detection threshold, clamped to -12..0 dBFS
    bool enhanced = false;
    bool iterative = false;  // enhanced only: harmonic refit of runs of 6 frames or more
};

// A sample is clipped when |x| >= clamp(10^(threshold/20), 0.5, 0.999). Only runs at least two
// frames from either end, at most max(1, floor(0.01 rate)) frames long, of one sign and with two
// clean samples on each side are rebuilt; every other sample is returned unchanged. amount is
// clamped to 0..1; amount 0 or fewer than 8 frames returns the input.
AudioBuffer de_clip(const AudioBuffer& audio, double rate, double amount, const DeClipSettings& settings = {});

}  // namespace velmar::restore
