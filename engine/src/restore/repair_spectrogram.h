#pragma once
// A small log-frequency picture of a region's spectrum for the repair view: n_freq rows (row 0
// the lowest frequency, the last rate / 2) by n_time columns (column 0 the region's start) of
// 8-bit levels, 0 standing for min_db or less and 255 for max_db or more, linear in dB between
// (max_db is the 99.5th percentile of the cells, min_db 78 dB below it). Pure functions; any
// thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore {

inline constexpr std::int64_t DEFAULT_SPECTROGRAM_ROWS = 140;
inline constexpr std::int64_t DEFAULT_SPECTROGRAM_COLUMNS = 320;
// Requests beyond these sizes (or of zero or fewer cells) are refused; smaller ones below
// MIN_SPECTROGRAM_SIZE are raised to it.
inline constexpr std::int64_t MAX_SPECTROGRAM_ROWS = 2048;
inline constexpr std::int64_t MAX_SPECTROGRAM_COLUMNS = 8192;
inline constexpr std::int64_t MIN_SPECTROGRAM_SIZE = 16;
inline constexpr double SPECTROGRAM_F_MIN_HZ = 30.0;
inline constexpr double SPECTROGRAM_RANGE_DB = 78.0;
inline constexpr double SPECTROGRAM_TOP_PERCENTILE = 99.5;

struct SpectrogramGrid {
    std::size_t n_freq = 0;
    std::size_t n_time = 0;
    std::vector<std::uint8_t> levels;  // n_freq x n_time, row after row (all columns of row 0 first)
    double min_db = 0.0;
    double max_db = 0.0;
};

// The grid's rows and columns for a requested size: raised to MIN_SPECTROGRAM_SIZE; ValueError
// for a request of zero or less or above MAX_SPECTROGRAM_ROWS (MAX_SPECTROGRAM_COLUMNS).
std::size_t spectrogram_rows(std::int64_t n_freq);
std::size_t spectrogram_columns(std::int64_t n_time);

// STFT window for a signal of `samples` samples: 1024, or for fewer than 2048 samples the
// largest power of two not above max(64, samples / 2).
std::size_t spectrogram_window_length(std::size_t samples);

// region_spectrogram of the mono signal `samples` at `rate` Hz. Sizes below 16 are raised to
// 16; sizes of zero or less, or above MAX_SPECTROGRAM_ROWS x MAX_SPECTROGRAM_COLUMNS, fail
// with ValueError. Fewer than 32 samples give a grid of zeros with min_db -90.0 and max_db
// 0.0. Otherwise: centred STFT (periodic Hann, window 1024, or for signals under 2048
// samples the largest power of two not above max(64, samples / 2); hop half the window),
// magnitudes interpolated linearly over frequency at n_freq rows spaced geometrically from
// max(f_min, rate / window) to rate / 2, then over time at n_time columns spread evenly from
// the first frame to the last (the frames themselves when there are exactly n_time), then
// 20 log10(value + 1e-7) dB per cell, quantised to floor(255 x clamp((dB - min_db) /
// max(1e-6, max_db - min_db), 0, 1) + 0.5).
SpectrogramGrid region_spectrogram(std::span<const double> samples, int rate,
                                   std::int64_t n_freq = DEFAULT_SPECTROGRAM_ROWS,
                                   std::int64_t n_time = DEFAULT_SPECTROGRAM_COLUMNS,
                                   double f_min = SPECTROGRAM_F_MIN_HZ);

// The same for frames [start, start + count) of `audio`, its channels averaged.
SpectrogramGrid region_spectrogram(const AudioBuffer& audio, std::size_t start, std::size_t count, int rate,
                                   std::int64_t n_freq = DEFAULT_SPECTROGRAM_ROWS,
                                   std::int64_t n_time = DEFAULT_SPECTROGRAM_COLUMNS,
                                   double f_min = SPECTROGRAM_F_MIN_HZ);

}  // namespace velmar::restore
