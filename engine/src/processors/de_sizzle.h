#pragma once
// Air (De-Sizzle): removes roughness in the top octaves, the fast, unstable, metallic flutter
// of the high band, not proud resonances and not steady brightness. Each of twelve narrow
// bands from 6 kHz up is watched with a fast and a slow envelope; where they disagree by more
// than a threshold the band is turned down, except while a detector of sudden broadband
// energy signals a real attack. Offline, whole-song; the bands run on `band_pool()`; never
// modifies the caller's buffer.
#include <array>
#include <cstddef>

#include "core/audio_buffer.h"
#include "laws/air_law.h"

namespace velmar::dsp {

// The bank's layout, shared with the live stage: twelve centres spaced geometrically (both ends
// included) from AIR_LOW_HZ to min(AIR_HIGH_HZ, max(8000, 0.48 x fs)).
using laws::AIR_BAND_COUNT;
using laws::AIR_HIGH_HZ;
using laws::AIR_LOW_HZ;
using laws::air_centres;

// amount 0..1 (at 0 or below, or NaN, the input comes back unchanged); selectivity 0..1 sets
// the band Q 1.8 + 5 x selectivity; max_reduction_db is clamped to 0.5..12.
//
// Per band (RBJ band-pass, causal from zero state): detector = frame peak of the band; fast
// and slow one-pole envelopes (2 ms, 120 ms); roughness = |fast - slow| / max(slow, 1e-6);
// the cut grows by (8 + 10 amount) amount dB per unit of roughness above
// 0.22 - 0.1 amount + 0.08 selectivity, up to the maximum; it is released while the onset
// gate (rising linked level, 40 ms) signals an attack; cuts act at once and recover over
// 40 ms. Bands are taken from the input, so they act in parallel; their cuts
// (1 - band gain) are limited per frame to a combined 1 - 10^(-max_reduction_db / 20), so
// the bank as a whole never cuts any frequency by more than the maximum, never inverts its
// polarity and never boosts it. Frames without any cut are returned bit for bit.
AudioBuffer de_sizzle(AudioBuffer x, double fs, double amount, double selectivity = 0.5,
                      double max_reduction_db = 6.0);

}  // namespace velmar::dsp
