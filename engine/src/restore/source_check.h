#pragma once
// What a source is before anyone masters it: its bandwidth (a hard spectral cliff well below
// the Nyquist frequency marks a lossy codec), how many frames are clipped, how far
// inter-sample peaks rise, and the DC offset of each channel. Changes nothing. Pure
// functions; any thread.
#include <cstdint>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore {

// Spectrum: the loudest 30 s, segments of up to 8192 samples.
inline constexpr double SOURCE_SPECTRUM_SEC = 30.0;
inline constexpr std::size_t SOURCE_SPECTRUM_SEGMENT = 8192;
// A bin is still "alive" above 2 kHz while within 40 dB of the 1-5 kHz median level.
inline constexpr double ALIVE_MIN_HZ = 2000.0;
inline constexpr double ALIVE_RANGE_DB = 40.0;
// Lossy: a cutoff below min(18 kHz, Nyquist - 2 kHz) with a drop of more than 25 dB.
inline constexpr double LOSSY_MAX_CUTOFF_HZ = 18000.0;
inline constexpr double LOSSY_NYQUIST_MARGIN_HZ = 2000.0;
inline constexpr double LOSSY_MIN_CLIFF_DB = 25.0;
inline constexpr double CLIPPED_SAMPLE = 0.99995;
// Inter-sample peak: the loudest 10 s, 4x interpolated (Kaiser beta 5, 81 taps).
inline constexpr double SOURCE_PEAK_SEC = 10.0;
inline constexpr std::size_t SOURCE_PEAK_MIN_FRAMES = 16;

struct SourceQuality {
    double spectral_cutoff_hz = 0.0;
    double spectral_cliff_db = 0.0;
    bool lossy_source_likely = false;
    std::int64_t clipped_samples = 0;  // frames whose peak over the channels is >= CLIPPED_SAMPLE
    double clipped_percent = 0.0;
    double true_peak_db = 0.0;         // 0.0 for files of 16 frames or fewer
    std::vector<double> dc_offset;     // mean of each channel
    int sample_rate = 0;
};

// analyze_source_quality of `x` at `fs` Hz. The spectrum is the Welch density (periodic Hann,
// 50 % overlap, segment means removed) of the loudest 30 s mixed to mono, smoothed by a
// centred 5-bin moving average (edge bins repeated), as 10 log10(max(density, 1e-30)).
// The cutoff is the highest bin above 2 kHz within 40 dB of the median level of 1-5 kHz (the
// largest level when that band has no bin), fs / 2 when none; the cliff is the level there
// minus the median level strictly between 300 and 2500 Hz above it (0 when either is
// missing). Throws ValueError NO_AUDIO_FRAMES_MESSAGE for a buffer without frames.
SourceQuality analyze_source_quality(const AudioBuffer& x, int fs);

}  // namespace velmar::restore
