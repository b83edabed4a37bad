#pragma once
// Transient reconstruction: gives blunted onsets back some attack. One detector shared by the
// channels opens a short gate where the 1.5 ms level of the high-passed signal rises well above
// its 45 ms level, the 8 ms crest factor is low and the peak sits on a plateau (a flattened top);
// inside the gate a high-passed copy, mixed with a short prediction residual, is added, scaled
// down where the result would pass a peak bound. Offline, never modifies its input.
#include "core/audio_buffer.h"

namespace velmar::restore {

inline constexpr double TRANSIENT_DEFAULT_MAX_LIFT_DB = 3.0;
inline constexpr double TRANSIENT_DEFAULT_FOCUS_HZ = 120.0;

// amount 0..1; max_lift_db (largest attack lift, clamped to 0.5..8 dB); focus_hz (high-pass
// corner of the detector and of the added energy, clamped to 30 .. min(5000, 0.4 fs) Hz);
// float_headroom lets peaks reach 1.6 instead of 0.999 (working files stored as floating point).
// When the result would peak above min(bound, source peak x the largest lift) and above the
// source, the addition is scaled down by (allowed - source peak) / (peak - source peak), or
// dropped when the source already stands above the bound. Amount 0 or fewer than 128 frames
// returns the input unchanged.
AudioBuffer transient_reconstruct(const AudioBuffer& x, double fs, double amount,
                                  double max_lift_db = TRANSIENT_DEFAULT_MAX_LIFT_DB,
                                  double focus_hz = TRANSIENT_DEFAULT_FOCUS_HZ, bool float_headroom = false);

}  // namespace velmar::restore
