#pragma once
// The transient shaper (impact control): scales the attack and the sustain portions of the
// sound separately by a gain from the difference between a fast and a slow peak envelope.
// The render chain runs it on each of the three compression bands. Offline, calling thread;
// takes the band by value and scales it in place (pass an rvalue to avoid a copy).
#include "core/audio_buffer.h"

namespace velmar::dsp {

struct TransientShapeSettings {
    double attack_amt = 0.0;   // -1 (cut) .. +1 (boost), clamped
    double sustain_amt = 0.0;  // -1 .. +1, clamped
    double fast_attack_ms = 1.5;
    double fast_release_ms = 25.0;
    double slow_attack_ms = 40.0;
    double slow_release_ms = 300.0;
    double max_gain_db = 6.0;
};

// Detector: the larger channel's |x| per frame; fast and slow asym_envelope followers;
// diff = lin_to_db(fast) - lin_to_db(slow); gain_db = attack max_gain min(max(diff, 0) / 12, 1)
// + sustain max_gain min(max(-diff, 0) / 12, 1), smoothed by a centred moving average of
// K = max(3, floor(0.003 fs)) frames (edges repeated), the same gain on every channel. Both
// amounts 0: x unchanged.
AudioBuffer transient_shape(AudioBuffer x, double fs, const TransientShapeSettings& settings);

// Frames of the gain's moving average: max(3, floor(0.003 fs)) (132 at 44.1 kHz).
std::size_t transient_smoothing_frames(double fs);

}  // namespace velmar::dsp
