#pragma once
// Clarity: a linked-stereo, phase-preserving spectral gain. In short overlapping frames it
// lifts bins that sit below their half-octave neighbourhood and trims bins that stick out
// above it, with an optional tilt, inside a frequency band, and never on noise, near-silence
// or onsets; the same frame processor applies the Match EQ curve. Same frame size, window,
// hop and rules as the live Clarity, so what is heard is what is exported; offline there is
// no latency and no tail. Nothing is invented: no phase synthesis, no per-channel gains, no
// noise filling, no added harmonics.
//
// Offline, whole song, calling thread, one pass in frame order; the output is built in the
// input's own memory behind the last frame that still reads it (pass an rvalue to reuse it).
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp {

inline constexpr std::size_t CLARITY_MATCH_POINTS = 64;

// Bounds are applied once more inside spectral_clarity; a non-finite value takes its default.
struct ClaritySettings {
    double amount = 0.0;        // 0..1
    double tilt = 0.25;         // -1..1: dB per octave around 1 kHz, times 0.65
    double max_boost_db = 1.5;  // 0..3
    double max_cut_db = 3.0;    // 0..6
    double low_hz = 300.0;      // 300..10000
    double high_hz = 20000.0;   // 375..20000, and at least 1.25 x low_hz
    // Gains in dB at 64 frequencies spaced geometrically from 20 Hz to 20 kHz; absent: zeros.
    // Exactly 64 finite values, each clipped to -6..+6 dB.
    std::optional<std::vector<double>> match_curve{};
    // 1: the first rule set; 2 and above: per-band onset holds, noise-floor evidence for
    // boosts and sign-preserving smoothing across bins.
    int processing_revision = 1;
};

// Frame length: the power of two at or above 40 ms at the rate clamped to 8000..768000 Hz,
// clamped to 512..8192 (2048 at 44.1 and 48 kHz). The hop is a quarter of it.
std::size_t frame_size(double fs);

// Returns x unchanged when amount <= 0 and the Match EQ curve is all zeros, or when x is
// empty. Throws ValueError "Invalid Match EQ curve" for a curve that is not 64 finite values
// and "Clarity requires finite audio samples" for audio holding NaN or infinity. Where every
// gain is 0 dB the output equals the input exactly.
AudioBuffer spectral_clarity(AudioBuffer x, double fs, const ClaritySettings& settings);

}  // namespace velmar::dsp
