#pragma once
// De-warble: corrects wow, flutter and warble. The mono mix's log-frequency spectrum is compared
// frame by frame to find how far it moved up or down (placed between the 5-cent grid points by
// the parabola through the match scores); the steps add up to a pitch trajectory in
// cents, whose slow musical movement and low-confidence stretches are removed, and every channel
// is read back along one common warped time axis (natural cubic spline), so the channels keep
// their phase relation. Offline, never modifies its input; the channels are resampled on
// `channel_pool`.
#include "core/audio_buffer.h"

namespace velmar::restore {

inline constexpr double DE_WARBLE_DEFAULT_MAX_CENTS = 35.0;
inline constexpr double DE_WARBLE_DEFAULT_PRESERVE = 0.72;

// amount 0..1; max_cents (largest correction, clamped to 5..80); preserve_expression 0..1 raises
// the match threshold and lengthens the window of slow movement that is left alone. Amount 0,
// fewer than floor(0.35 fs) frames, too short an analysis or a correction below 0.15 cents
// returns the input unchanged. Otherwise the output has the input's length and its first and
// last frames equal the input's.
AudioBuffer de_warble(const AudioBuffer& x, double fs, double amount, double max_cents = DE_WARBLE_DEFAULT_MAX_CENTS,
                      double preserve_expression = DE_WARBLE_DEFAULT_PRESERVE);

}  // namespace velmar::restore
