#pragma once
// Single-band colour: the bus's harmonic saturation stage, and a stand-alone full-rate
// variant.
//
// single_band_color runs the live colour circuit offline: half-band oversampling (2x, or two
// cascaded 2x stages for 4x) of the band-limited signal, the character's anti-aliased curve,
// decimation of the nonlinear residue only, a 5 Hz DC blocker on it, a dry path that is a
// pure delay (plus a half-frame Thiran all-pass at 4x), and a causal loudness compensation;
// then it drops the whole frames of processing delay. The residue is computed block by block
// with every state carried, so no oversampled copy of the song is held.
//
// Offline forms: they take the song by value (pass an rvalue to let the result reuse its
// memory: the circuit runs in place, without a second whole-song buffer); results do not
// depend on chunking. single_band_color runs each channel's circuit in two steps a block, a
// block's first steps beside the block before's second steps and level match (on
// side_by_side_pool()); saturate runs stereo channels as two tasks on channel_pool();
// everything else on the calling thread.
#include <string>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp {

struct SingleBandColorSettings {
    double drive = 0.0;  // 0..1, tapered by color_drive_curve
    std::string character = "tape";
    double mix = 1.0;  // 0..1
    bool drive_2x = false;
    // false: the circuit's output as it leaves the live circuit (not aligned with the input).
    bool compensate_latency = true;
    // 4 runs cascaded 4x; any other value 2x.
    int oversample = 2;
    // 1, 2: the standard 63-tap half-band table and band Q 0.707 (delays 31 and 46 frames);
    // 3: the precision 127-tap table and Q 1/sqrt(2) (delays 63 and 94 frames).
    int processing_revision = 1;
};

// Colours x at rate fs. Drive <= 0, mix <= 0, no frames or digital silence: x unchanged. The
// aligned output is sample-aligned with x at 2x and lags it by half a frame at 4x.
AudioBuffer single_band_color(AudioBuffer x, double fs, const SingleBandColorSettings& settings);

struct SaturateSettings {
    double drive = 0.0;
    int oversample = 4;  // values below 1 count as 1
    std::string character = "tape";
    double mix = 1.0;
    bool drive_2x = false;
};

// Full-rate colour without delay: oversampling with the saturation resampler, a fourth-order
// Butterworth band-pass between clamp(band_lo, 20, 180) Hz and clamp(band_hi, 3000, 12000) Hz
// (kept below 0.49 of the oversampled rate), the residue after the DC blocker added to x, the
// "transformer" shelf, then a whole-signal level match clamp(rms(x) / rms(y), 0.5, 2).
// Drive <= 0, mix <= 0, no frames or digital silence: x unchanged.
AudioBuffer saturate(AudioBuffer x, double fs, const SaturateSettings& settings);

// The live circuit's loudness compensation: one gain per frame of dry and wet (the same
// shape), from their 750 ms energies (mean over channels of the squares), a target
// clamp(sqrt(e_dry / e_wet), 0.5, 2) set every 64 frames (1 while either energy is at most
// 1e-12, and for frames 0 to 62) and smoothed over 200 ms from exactly 1. Throws ValueError
// when the shapes differ.
std::vector<double> color_causal_gain(const AudioBuffer& dry, const AudioBuffer& wet, double fs);

}  // namespace velmar::dsp
