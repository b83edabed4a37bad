#pragma once
// The transient/sustain refinement: a linked-stereo mask splits each frame into a transient
// part and a sustain part, and each part gets its own low and high shelf, colour (anti-aliased
// "firm" saturation) and width before the two are summed again. Causal, offline, calling
// thread; runs in blocks with every state carried across, so the block size never changes the
// result. The input is never modified (pass an rvalue to let the result reuse its memory).
#include <cstddef>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// Tone, colour and width of one part. Values are used as given; the precision settings
// reader clamps them (bass and treble -3..3 dB, colour 0..0.5, width 0.5..1.5).
struct TemporalChannel {
    double bass_db = 0.0;    // RBJ low shelf at 180 Hz, Q 0.70710678118
    double treble_db = 0.0;  // RBJ high shelf at min(4000 Hz, 0.35 fs), Q 0.70710678118
    double color = 0.0;      // blend of the saturated signal, drive 1 + 6 colour
    double width = 1.0;      // side gain of the part (stereo only)

    // Bass 0, treble 0, colour 0 and width 1: the part passes unchanged.
    bool neutral() const { return bass_db == 0.0 && treble_db == 0.0 && color == 0.0 && width == 1.0; }
};

struct TemporalSettings {
    bool enabled = false;
    double sensitivity = 0.5;  // 0: the fast envelope must exceed 1.6 x the slow one; 1: 0.8 x
    TemporalChannel transient;
    TemporalChannel sustain;
};

// Frames per processing block.
inline constexpr std::size_t TEMPORAL_BLOCK_FRAMES = 32768;

// Per frame: level = the largest |sample| over the channels; fast (2 ms) and slow (60 ms)
// one-pole envelopes of it (c = exp(-1 / (fs T)), zero start); wanted = clamp(3 (fast - slow
// (1.6 - 0.8 sensitivity)) / max(fast, 3e-5), 0, 1) where fast > 3e-5, else 0; mask = 1 ms
// smoothing of wanted. transient = x mask and sustain = x (1 - mask), each through its
// shelves (a 0 dB shelf is skipped), colour part + colour (wet - dry) with wet the ADAA
// "firm" curve of drive x part over drive and dry the mean of each frame and the one before,
// and width (mid, side x width); output = transient + sustain. Returns x unchanged when not
// enabled, when x is empty, or when both parts are neutral.
AudioBuffer temporal_process(AudioBuffer x, double fs, const TemporalSettings& settings,
                             std::size_t block_frames = TEMPORAL_BLOCK_FRAMES);

}  // namespace velmar::dsp
