#pragma once
// The chain's three dynamic single-band reducers, one recipe with three parameter sets:
// `harshness_tame` (2.2-6.2 kHz), `de_mud` (170-430 Hz) and the bus de-esser `de_ess`
// (above 5.2 kHz). Offline, any thread; never modify the caller's buffer.
//
// Recipe: band = the input through a digital Butterworth filter (second-order prototype, so
// the band-passes are fourth-order) in transfer-function form, causal per channel; env =
// the frame peak of band (largest absolute value over the channels) through a first-order
// Butterworth low-pass at the detector frequency, from zero state; excess = max(0, (env - T)
// / max(env, 1e-12)) for the absolute threshold T (full scale 1.0); reduction = min(cap,
// excess x amount x scale), smoothed by a centred moving average of max(3, floor(fs x
// window)) frames; output = x - band x reduction, the same reduction for every channel.
// Frames whose smoothed reduction is 0 are returned bit for bit, so a band that stays below
// T leaves the audio untouched.
//
// amount is clamped to 0..1; at 0 (or below, or NaN), or when the rate fails the processor's
// guard, the input comes back unchanged.
#include <cstddef>
#include <optional>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// One parameter set of the recipe.
struct BandReductionSpec {
    enum class Band { bandpass, highpass };
    Band band = Band::bandpass;
    double low_hz = 0.0;       // band-pass lower edge, or the high-pass corner
    double high_hz = 0.0;      // band-pass upper edge (unused for a high-pass)
    double detector_hz = 0.0;  // detector low-pass corner
    double threshold = 0.0;    // T, linear
    double scale = 0.0;
    double cap = 0.0;          // largest band cut (0.46 = 5.4 dB)
    double window_sec = 0.0;   // smoothing window
};

// The parameter set for a rate, or nothing when the processor's guard fails there.
// harshness: edges min(2200, 0.45 nyq) .. min(6200, 0.92 nyq), needs nyq > 2500 Hz and the
//   upper edge above 1.08 x the lower; 16 Hz detector, T 0.026, scale 0.58, cap 0.46, 6 ms.
// de-mud: edges max(40, min(170, 0.42 nyq)) .. min(430, 0.92 nyq), needs nyq > 220 Hz and the
//   upper edge above 1.12 x the lower; 8 Hz, T 0.03, scale 0.48, cap 0.34, 10 ms.
// de-ess: high-pass at min(5200, 0.72 nyq), its normalised corner clamped to 0.05..0.94,
//   needs nyq > 2200 Hz; 22 Hz, T 0.02, scale 0.58, cap 0.42, 4 ms.
std::optional<BandReductionSpec> harshness_spec(double fs);
std::optional<BandReductionSpec> de_mud_spec(double fs);
std::optional<BandReductionSpec> de_ess_spec(double fs);

// The recipe itself for any parameter set. It works in the song's own memory a block of
// `block_frames` at a time, holding about a block and a smoothing window besides the song;
// the result does not depend on the block size.
inline constexpr std::size_t BAND_REDUCTION_BLOCK_FRAMES = 16384;
AudioBuffer reduce_band_dynamically(AudioBuffer x, double fs, double amount, const BandReductionSpec& spec,
                                    std::size_t block_frames = BAND_REDUCTION_BLOCK_FRAMES);

AudioBuffer harshness_tame(AudioBuffer x, double fs, double amount);
AudioBuffer de_mud(AudioBuffer x, double fs, double amount);
AudioBuffer de_ess(AudioBuffer x, double fs, double amount);

}  // namespace velmar::dsp
