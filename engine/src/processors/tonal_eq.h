#pragma once
// The tonal EQ: a list of parametric bands applied to a song, each on every channel, on the
// mid signal or on the side signal, as minimum-phase biquads or as one linear-phase FIR.
// Offline, whole-song; the two channels (or mid and side) of a stereo buffer are filtered as two
// tasks of the channel pool, with the same result as one after the other. Never modifies its
// input (pass an rvalue to let the result reuse the input's memory).
#include <span>
#include <string_view>

#include "core/audio_buffer.h"
#include "dsp/eq_band.h"

namespace velmar::dsp {

// An empty band list returns the input itself. Otherwise the minimum-phase bands
// (linear_phase false) are applied first, then the linear-phase bands, each group in list
// order. linear_phase_quality: "live" (the live preview's kernel length: 8193 taps and a
// 32768-point design below processing revision 2, precision_eq_live_taps(fs) and four times
// that from revision 2 on) or anything else ("hq": the kernel designer picks both).
// Throws the design-bounds ValueError or "unknown biquad kind '<kind>'" for a bad band.
AudioBuffer apply_eq(AudioBuffer x, double fs, std::span<const EqBand> bands,
                     std::string_view linear_phase_quality = "hq", int processing_revision = 1);

// Minimum-phase half: one cascade of sections per scope ("stereo", "mid", "side", any case)
// from its bands in list order, skipping disabled bands and bands other than highpass and
// lowpass whose gain (as given) is below 0.001 dB in magnitude. The stereo cascade filters
// every channel (causal, zero state); mid and side cascades filter the mid and side signals
// of a two-channel buffer and are ignored on one channel.
AudioBuffer apply_eq_minimum(AudioBuffer x, double fs, std::span<const EqBand> bands);

// Linear-phase half: the mid kernel is designed from the stereo bands followed by the mid
// bands; with no mid or side band it filters every channel. Otherwise the side kernel (stereo
// bands followed by side bands) filters the side and the mid kernel the mid signal of a
// two-channel buffer; a one-channel buffer gets the mid kernel.
AudioBuffer apply_eq_linear(AudioBuffer x, double fs, std::span<const EqBand> bands,
                             std::string_view linear_phase_quality, int processing_revision = 1);

}  // namespace velmar::dsp
