#pragma once
// Full-band level statistics: RMS level and crest factor, plain (unweighted) and over every
// sample of every channel. The application computes the same statistics when it loads a song.
#include <span>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// 20*log10(max(sqrt(mean of the squares of every sample of every channel + 1e-12), 1e-12))
// in dBFS; digital silence reads -120 dB. Throws value_error when there is no sample.
double rms_db(const AudioBuffer& x);
double rms_db(std::span<const double> mono);

// 20*log10(max(largest absolute sample over all channels, 1e-12)) - rms_db(x), in dB.
// Throws value_error when there is no sample.
double crest_factor_db(const AudioBuffer& x);
double crest_factor_db(std::span<const double> mono);

}  // namespace velmar::dsp
