#pragma once
// De-plosive: ducks the band below 150 Hz while its 4 ms level stands far above both its own slow
// median (about 0.45 s) and the recent level of the 300 Hz - 3 kHz band, and only then. The
// ducking subtracts a share of the low-passed copy, so nothing above the split changes; each
// channel is detected and ducked on its own. Offline, never modifies its input; the channels
// run on `channel_pool`.
#include "core/audio_buffer.h"

namespace velmar::restore {

// amount 0..1: the trigger needs the low level above (8 - 2 amount) times its slow median and
// (11 - 3 amount) times the held mid level; the largest cut is 6 + 16 amount dB. Amount 0, fewer
// than 64 frames or a Nyquist frequency of 400 Hz or less returns the input unchanged.
AudioBuffer de_plosive(const AudioBuffer& x, double fs, double amount);

}  // namespace velmar::restore
