#pragma once
// Shared measurements of the hum tools: the Welch power spectrum summed over channels and the
// log-parabolic refinement of a spectral peak. Pure functions, any thread.
#include <cstddef>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore {

struct HumSpectrum {
    std::vector<double> power;  // per bin, summed over the channels
    double bin_hz = 0.0;

    double frequency(std::size_t bin) const { return static_cast<double>(bin) * bin_hz; }
};

// Welch power density of frames [start, start + length) of every channel with segments of
// `segment` frames (periodic Hann, hop segment - floor(segment / 2), segment means removed),
// summed over the channels. Requires 1 <= segment <= length.
HumSpectrum hum_spectrum(const AudioBuffer& audio, std::size_t start, std::size_t length, double rate,
                         std::size_t segment);

// f[k] + offset x bin_hz with offset = clamp(0.5 (l- - l+) / d, -0.5, 0.5), d = l- - 2 l0 + l+
// (l = ln max(power, 1e-30) at bins k - 1, k, k + 1), offset 0 when |d| <= 1e-12; the bin's own
// frequency for the first and the last bin.
double refined_peak_hz(const HumSpectrum& spectrum, std::size_t k);

inline constexpr std::size_t NO_BIN = static_cast<std::size_t>(-1);
// The strongest bin within [lo_hz, hi_hz] (the first on ties); NO_BIN when no bin lies there.
std::size_t strongest_bin(const HumSpectrum& spectrum, double lo_hz, double hi_hz);

// Median of the values (mean of the two middle values for an even count); 0 for none.
double median_value(std::vector<double> values);

}  // namespace velmar::restore
