#pragma once
// The repair de-esser: subtracts a share of a high-passed copy of the signal wherever the
// sibilance band's envelope rises above a threshold set from the band's own typical level (the
// median of its upper 40 %), so a quiet and a loud source are treated alike. Zero-phase
// filters; one reduction for all channels of a frame. Offline, never modifies its input.
#include <optional>

#include "core/audio_buffer.h"

namespace velmar::restore {

inline constexpr double DE_ESS_SOURCE_DEFAULT_HZ = 5200.0;
// The largest cut without a cap: 0.88 of the band (about 18.4 dB).
inline constexpr double DE_ESS_SOURCE_MAX_CUT = 0.88;

// amount 0..1; frequency_hz is the band's corner (clamped to 2000..12000 Hz and to 0.72 of the
// Nyquist frequency); max_reduction_db caps the band cut (clamped to 0..18 dB). Amount 0 or a
// Nyquist frequency of 2200 Hz or less returns the input unchanged.
AudioBuffer de_ess_source(const AudioBuffer& x, double fs, double amount, double frequency_hz = DE_ESS_SOURCE_DEFAULT_HZ,
                          std::optional<double> max_reduction_db = std::nullopt);

}  // namespace velmar::restore
