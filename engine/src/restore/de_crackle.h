#pragma once
// De-crackle: lowers the top frequency band at the instants where it holds short peaks (dense
// surface crackle), with one reduction for all channels; the enhanced variant reduces only
// where a sample-level outlier is likely and the lows are not rising, and rebuilds isolated
// spikes. Offline, never modifies its input. The high-pass runs the two channels on
// `channel_pool`; everything else in the calling thread.
#include "core/audio_buffer.h"

namespace velmar::restore {

struct DeCrackleSettings {
    double freq_bias = 0.5;  // 0: top band from 7 kHz .. 1: from 3.5 kHz
    bool enhanced = false;
};

// amount is clamped to 0..1; amount 0, or a rate whose Nyquist frequency is 5 kHz or less,
// returns the input unchanged.
AudioBuffer de_crackle(const AudioBuffer& audio, double rate, double amount, const DeCrackleSettings& settings = {});

}  // namespace velmar::restore
