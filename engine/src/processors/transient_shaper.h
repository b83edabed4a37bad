#pragma once
// The transient shaper (impact control): scales the attack and the sustain portions of the
// sound separately by a gain from the difference between a fast and a slow peak envelope.
// The render chain runs it on each of the three compression bands. Offline, any thread (the
// per-frame conversions run in pieces on `piece_pool`); takes the band by value and scales it
// in place (pass an rvalue to avoid a copy).
#include <cstddef>
#include <vector>

#include "core/audio_buffer.h"
#include "dsp/envelope.h"
#include "dsp/running_filters.h"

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

// transient_shape of a signal of `frames` frames handed over a run at a time, scaled in place
// (the per-frame conversions in pieces on `piece_pool`):
// the envelopes and the moving average are carried from run to run, so the result is exactly
// transient_shape's. A frame is finished once the average's window past it has been read
// (latency() frames later; the last ones with the last run).
class TransientShaperStream {
public:
    TransientShaperStream(std::size_t frames, double fs, const TransientShapeSettings& settings);
    // False when both amounts clamp to 0: every frame passes unchanged and at once.
    bool active() const;
    std::size_t latency() const;
    // Reads the next `count` frames, held in `window` from frame window_begin, and scales every
    // frame it can now finish there; the window must still hold every frame from finished().
    // More than `frames` in all throws std::length_error.
    void push(AudioBuffer& window, std::size_t window_begin, std::size_t count);
    // Frames read, and frames finished (scaled).
    std::size_t read() const { return read_; }
    std::size_t finished() const { return finished_; }

private:
    std::size_t frames_;
    double attack_;
    double sustain_;
    double max_gain_db_;
    AsymEnvelope fast_;
    AsymEnvelope slow_;
    RunningMeanStream smoothing_;
    std::size_t read_ = 0;
    std::size_t finished_ = 0;
    std::vector<double> fast_env_;
    std::vector<double> slow_env_;
    std::vector<double> gain_db_;
    std::vector<double> smoothed_;
};

}  // namespace velmar::dsp
