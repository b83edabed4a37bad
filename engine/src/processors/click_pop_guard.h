#pragma once
// The click-and-pop guard at the head of the mastering chain: blends single-frame spikes
// towards their neighbours. Offline, any thread; never modifies the caller's
// buffer.
#include <cstddef>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// peak[n] = the largest absolute sample of frame n over the channels; local[n] = its centred
// moving average over max(5, floor(fs x 0.0015)) frames; frame n is a spike when
// peak[n] > local[n] x (5.0 - 2.6 x amount) + 0.035, except the first two and last two
// frames, which are never touched. Every channel of a spike frame becomes
// (1 - blend) x sample + blend x (mean of frames n-2, n-1, n+1, n+2 of the unrepaired signal),
// blend = 0.45 + 0.45 x amount. amount is clamped to 0..1; at 0 (or below, or NaN), and for
// fewer than 5 frames, the input comes back unchanged.
// The spikes are found `block_frames` at a time (the result does not depend on it), so the
// guard holds about a block besides the song.
inline constexpr std::size_t CLICK_GUARD_BLOCK_FRAMES = 16384;
AudioBuffer click_pop_guard(AudioBuffer x, double fs, double amount,
                            std::size_t block_frames = CLICK_GUARD_BLOCK_FRAMES);

// The averaging window of the spike threshold, in frames.
std::size_t click_guard_window_frames(double fs);

}  // namespace velmar::dsp
