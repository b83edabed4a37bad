#pragma once
// Advanced broadband noise reduction (`denoise`): a gain per STFT bin and frame against a noise
// floor that can track a changing noise (adaptive), with protection of attacks and steady tones,
// a gain floor set by the largest reduction, and optionally a second, longer window for the low
// frequencies (multi-resolution). Stereo-linked; works frame by frame (linked_gains.h), never
// holding a whole-song spectrogram; the two resolutions run as two tasks on `band_pool`.
// Offline, never modifies its input.
#include <cstddef>
#include <optional>

#include "core/audio_buffer.h"
#include "restore/noise_profile.h"

namespace velmar::restore {

inline constexpr std::size_t DENOISE_SHORT_WINDOW = 1024;
inline constexpr std::size_t DENOISE_LONG_WINDOW = 4096;

struct DenoiseSettings {
    bool adaptive = true;            // the floor follows the quiet bins from frame to frame
    double sensitivity = 0.5;        // 0..1: the noise estimate is floor x (1 + 3 s)^2
    double max_reduction_db = 18.0;  // clamped to 0..36 dB, scaled by the amount
    double preserve = 0.75;          // 0..1: how much attacks and tones are spared
    bool multires = true;            // lows from a 4096-sample window below min(1500, 0.2 rate) Hz
};

// amount is clamped to 0..1; amount 0 or fewer than 1024 frames returns the input.
// noise_floor: per-channel floor magnitudes (a learned profile), stretched over each window's
// normalised frequency axis and used as stored whatever the window length.
AudioBuffer denoise(const AudioBuffer& audio, double rate, double amount,
                    const std::optional<NoiseFloors>& noise_floor = std::nullopt, const DenoiseSettings& settings = {});

}  // namespace velmar::restore
