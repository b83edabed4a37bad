#pragma once
// The noise floor of a stretch of audio: per channel and STFT bin, the magnitude that the
// quietest frames reach (the 8th percentile over all frames). This is what `repair-learn-noise`
// stores in a noise profile. Pure function, any thread; channels on `channel_pool`.
#include <cstddef>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore {

inline constexpr std::size_t NOISE_PROFILE_N_FFT = 2048;
inline constexpr double NOISE_FLOOR_PERCENTILE = 8.0;

// One vector of n_fft / 2 + 1 magnitudes per channel (STFT: window n_fft, hop n_fft - 3 n_fft / 4,
// centred framing with zero extension, periodic Hann, divided by the window's sum, so a
// full-scale sine on a bin reads 0.5). Audio shorter than n_fft frames is zero-padded at the end
// to n_fft frames. `rate` does not enter the estimate.
std::vector<std::vector<double>> estimate_noise_floor(const AudioBuffer& audio, double rate,
                                                      std::size_t n_fft = NOISE_PROFILE_N_FFT);

}  // namespace velmar::restore
