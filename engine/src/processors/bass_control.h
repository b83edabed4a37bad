#pragma once
// Bass control, the low-end leveler: measures the band below a chosen frequency and, while
// that band stands above its own running average, lowers a gliding low shelf on the whole
// signal. One amount (0..1) sets the ratio (1 + 4 amount) and the depth (8 amount dB unless a
// cap is given); the threshold (the band's running average + 1 dB) follows the song.
// Offline, calling thread; takes the song by value and filters it in place (pass an rvalue to
// avoid a copy).
#include <optional>
#include <string>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// Never cuts more than this, whatever the settings.
inline constexpr double BASS_CONTROL_MAX_CUT_DB = 8.0;

struct BassControlSettings {
    double amount = 0.0;     // 0..1 (clamped)
    double freq_hz = 120.0;  // clamped to [30, min(500, 0.45 fs)]
    // Cap on the cut in dB, clamped to [0, 8]; absent: 8 x amount.
    std::optional<double> max_reduction_db = std::nullopt;
    // "tight" (8 / 500 / 120 ms attack / average / release), "natural" (15 / 800 / 200 ms) or
    // "smooth" (30 / 1200 / 350 ms); any other text is "natural".
    std::string response = "natural";
};

struct BassControlResult {
    AudioBuffer audio;
    // The deepest smoothed reduction as a positive dB value (0.0 when nothing was cut).
    double reduction_db = 0.0;
};

// Detector: the larger channel's |LR4 low-pass at freq| per frame; level and average are
// one-pole smoothings of it seeded with its song mean; soft knee 6 dB; the reduction recovers
// with the compressor's exponential release. The shelf (RBJ low shelf at freq, slope 1) takes
// a new target every 16 frames and glides its coefficients toward it with a 4 ms one-pole,
// filtering every channel in transposed direct form II. At freq it gives half the cut. A
// reduction of 0 is an exact identity; amount 0 or no frames returns x unchanged and 0.0.
BassControlResult bass_control(AudioBuffer x, double fs, const BassControlSettings& settings);

}  // namespace velmar::dsp
