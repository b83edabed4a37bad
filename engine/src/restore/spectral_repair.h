#pragma once
// Spectral repair: attenuates a time-frequency patch (the region's time span within a band) by
// up to 24 dB, or, for regions of at most half a second, rebuilds it from the frames on both
// sides carried across at their own phase rates. Works frame by frame, never holding a whole
// spectrogram. Offline, never modifies its input.
#include <cstddef>

#include "core/audio_buffer.h"

namespace velmar::restore {

// start, end: frame indices of the region within `audio`. amount is clamped to 0..1 for the
// mix; amount 0, an empty region, fewer than 64 frames or an empty band returns the input.
AudioBuffer spectral_repair(const AudioBuffer& audio, double rate, std::size_t start, std::size_t end, double low_hz,
                            double high_hz, double amount, bool replace = false);

}  // namespace velmar::restore
