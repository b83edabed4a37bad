#pragma once
// repair-spectrogram: a log-frequency picture of a region as Base64 bytes for the repair view.
#include <cstddef>
#include <cstdint>

#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

struct SpectrogramSettings {
    double start_sec = 0.0;  // region start; negative counts as 0
    double end_sec = 0.0;    // region end; 0 or less = end of file
    std::int64_t n_freq = 140;
    std::int64_t n_time = 320;
};

// Settings from the option record (`start`, `end`, `n_freq`, `n_time`).
SpectrogramSettings spectrogram_settings_from_record(const text::Json& record);

struct RegionFrames {
    std::size_t start = 0;
    std::size_t end = 0;
};

// start = floor(max(0, start_sec) x rate); end = floor(end_sec x rate) when end_sec > 0, else
// the frame count; end = max(start, min(frames, end)). An empty region means the whole file.
// Times past the file are limited to it before any conversion to frames.
RegionFrames spectrogram_region(const SpectrogramSettings& settings, std::size_t frames, int rate);

// The spectrogram document, keys in order: n_freq, n_time, f_min, f_max, min_db, max_db,
// sample_rate, start_sec, end_sec, data (Base64 of the grid, row after row).
text::Json spectrogram_document(const AudioBuffer& audio, int rate, const SpectrogramSettings& settings);

// Decodes `input` whole and draws the requested region.
text::Json run_repair_spectrogram(const text::Json& record);

}  // namespace velmar::master
