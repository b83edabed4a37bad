#pragma once
// Room-tail reduction of a finished mix: lowers the STFT bins whose power a decayed copy of the
// power about 60 ms earlier explains (a reverberation falling 60 dB in 1.2 s), sparing attacks
// and steady tones, with one gain for all channels (linked) or per channel. Works frame by frame
// (linked_gains.h). Offline, never modifies its input.
#include <cstddef>

#include "core/audio_buffer.h"

namespace velmar::restore {

struct MixDereverbSettings {
    std::size_t size = 2048;  // STFT window; hop size - floor(3 size / 4)
    double max_db = 6.0;      // largest reduction at amount 1, clamped to 0..18 dB
    double preserve = 1.0;    // 0..1: how much attacks and tones are spared
    bool linked = true;       // false: each channel of a stereo input on its own
};

// amount is clamped to 0..1; amount 0 or audio shorter than `size` frames returns the input.
AudioBuffer mix_dereverb(const AudioBuffer& audio, double rate, double amount, const MixDereverbSettings& settings = {});

// Frames between the power and the tail it explains: max(1, round(0.06 rate / hop)), halves to
// the even neighbour.
std::size_t dereverb_lag_frames(double rate, std::size_t hop);

}  // namespace velmar::restore
