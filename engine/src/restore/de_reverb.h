#pragma once
// De-reverb of a plain repair: each channel on its own in the short-time spectrum. Every bin's
// late reverberant magnitude is predicted as its magnitude about 60 ms (a whole number of hops)
// earlier times the decay of an assumed reverberation time, and the bin is scaled by
// power / (power + predicted tail power), floored and smoothed over 5 bins and 3 frames. Works
// frame by frame (linked_gains.h) without holding a spectrogram. Offline, never modifies its
// input; the channels run on `channel_pool`.
#include <cstddef>

#include "core/audio_buffer.h"

namespace velmar::restore {

inline constexpr std::size_t DE_REVERB_N_FFT = 2048;

// amount 0..1 sets the assumed reverberation time (1.6 - 0.85 amount s), the over-subtraction
// (0.9 + 1.5 amount) and the gain floor (-(4 + 16 amount) dB). Amount 0 or fewer than n_fft
// frames returns the input unchanged.
AudioBuffer de_reverb(const AudioBuffer& x, double fs, double amount, std::size_t n_fft = DE_REVERB_N_FFT);

// Frames between a bin's magnitude and the tail it predicts: max(1, round(0.06 / (hop / fs))).
std::size_t de_reverb_lag_frames(double fs, std::size_t hop);

}  // namespace velmar::restore
