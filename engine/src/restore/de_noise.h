#pragma once
// Basic broadband noise reduction: a Wiener-like gain per STFT bin and frame against a noise floor
// (learned profile or the 8th percentile of the audio's own magnitudes), over-subtracted by the
// amount, floored, smoothed over 5 bins (a bin four times above the noise term never below its
// own gain) and 3 frames, and lifted back toward 1 on attacks.
// Stereo-linked: one gain from all channels, applied to every channel. Works frame by frame
// (linked_gains.h), never holding a whole-song spectrogram. Offline, never modifies its input.
#include <cstddef>
#include <optional>

#include "core/audio_buffer.h"
#include "restore/noise_profile.h"

namespace velmar::restore {

inline constexpr std::size_t DE_NOISE_N_FFT = 2048;

// amount is clamped to 0..1; amount 0 or audio shorter than n_fft frames returns the input.
// noise_floor: per-channel floor magnitudes on any frequency grid (resampled linearly to the
// n_fft / 2 + 1 bins); a channel the profile lacks uses the audio's own estimate.
AudioBuffer de_noise(const AudioBuffer& audio, double rate, double amount, std::size_t n_fft = DE_NOISE_N_FFT,
                     const std::optional<NoiseFloors>& noise_floor = std::nullopt);

// `profile` resampled to `bins` values by linear interpolation: bin i reads the profile at
// position i (L - 1) / (bins - 1) (L its length). A profile of the right length is returned as it is.
std::vector<double> resample_floor(const std::vector<double>& profile, std::size_t bins);

// Limits a floor estimated from the audio itself to what broadband noise can be: no bin above
// twice the power (or 1.41 times the magnitude, with `power` false) of what a pink slope (power
// falling as 1 / f) from any higher bin allows. Music that never pauses in a bin (a held chord,
// its room tail, the bass) makes the quietest frames of that bin read the music, tens of dB
// above the noise, and reducing "noise" there removed the music itself; hiss and room tone do
// not climb toward the low end faster than that slope. Bin 0 is held to bin 1's limit.
void limit_floor_to_broadband(std::vector<double>& floor, bool power);

}  // namespace velmar::restore
