#pragma once
// A single-band dynamic cut: a Butterworth band (low-pass, high-pass or band-pass) taken from
// the input is subtracted by a share that rises with the band's envelope above a fixed
// threshold. Offline, whole song, calling thread (two-channel filtering on `channel_pool()`);
// the input is never modified (pass an rvalue to let the result reuse its memory).
#include "core/audio_buffer.h"

namespace velmar::dsp {

struct DynamicEqBandSettings {
    double low_hz = 0.0;          // <= 0: the band is a low-pass at high_hz
    double high_hz = 0.0;         // >= Nyquist: the band is a high-pass at low_hz
    double amount = 0.0;          // 0..1
    double max_cut_frac = 0.55;   // largest share removed
    double detect_hz = 10.0;      // envelope low-pass corner
    double threshold = 0.028;     // envelope level (linear, full scale 1) where cutting starts
    double smooth_ms = 8.0;       // centred moving average of the share
};

struct DynamicEqBandResult {
    AudioBuffer audio;
    double reduction_db = 0.0;  // -20 log10(1 - the largest share)
};

// Band: second-order Butterworth low-pass at min(high, 0.98 nyq) when low <= 0; high-pass at
// low clamped to 10 .. 0.95 nyq when high >= nyq; otherwise a fourth-order band-pass (low
// clamped the same way), or nothing at all when the upper edge is not above 1.05 x the lower.
// env = first-order Butterworth low-pass at detect_hz of the frame peak of the band; share =
// min(max_cut_frac, max(0, (env - threshold) / max(env, 1e-12)) amount 0.6), averaged over a
// centred window of max(3, floor(fs smooth_ms / 1000)) frames (ends repeated); output =
// x - band x share. Amount 0 (clamped to 0..1) or no band: x itself and 0 dB.
DynamicEqBandResult dynamic_eq_band(AudioBuffer x, double fs, const DynamicEqBandSettings& settings);

}  // namespace velmar::dsp
