#pragma once
// The repair road: restoration tools over a time region of INPUT, written to OUTPUT, with a
// report of what was removed. Three roads: a whole-file PCM render in which only the region has
// changed; a short clip-only preview of the region with some context before it, read without
// decoding the whole file where it can be; and the main-source and stem renders, which repair
// the whole repair scope with the enhanced tools in floating point and only then cut their
// audition window. Runs on the calling thread; the caller prints the document (non-finite
// numbers written).
#include <cstddef>
#include <optional>
#include <string>

#include "core/audio_buffer.h"
#include "restore/repair_region.h"
#include "text/json_text.h"

namespace velmar::master {

// -1 dBFS: the loudest a main or stem audition may peak.
inline constexpr double AUDITION_CEILING = 0.8912509381337456;
inline constexpr double CLIP_TAIL_SEC = 0.05;
inline constexpr double LOUDNESS_MATCH_LIMIT_DB = 12.0;
inline constexpr double SILENT_RESIDUAL_DB = -120.0;
inline constexpr double PREVIEW_LIMIT = 0.999;

struct RepairSettings {
    std::string input;
    std::string output;
    double start_sec = 0.0;  // finite
    double end_sec = 0.0;    // finite; 0 or less: the end of the file
    // Tool amounts (already clamped where the tool asks for it) and settings; `noise_floor` is
    // filled from `noise_profile` when the command runs.
    restore::RepairParameters parameters;
    std::string noise_profile;  // empty: none
    std::string delta;          // as given; empty: no delta render
    std::optional<double> repair_start_sec;
    std::optional<double> repair_end_sec;
    bool clip_only = false;
    double preroll_sec = 0.75;
    double max_clip_sec = 20.0;
    bool match_loudness = false;
    double preview_gain_db = 0.0;
    int bitdepth = 24;  // 16 or 24
    bool main_repair = false;
    bool stem_repair = false;
    bool align_flip = false;
    double align_delay = 0.0;  // samples by which the right channel lags the left
};

// From the option record of `repair`.
RepairSettings repair_settings_from_record(const text::Json& record);

// 20 log10 of the RMS, over every channel of `count` frames, of the residual: `after` itself in
// delta mode, else `before` - `after`, reading `before` from frame before_from and `after` from
// frame after_from. -120.0 when that RMS is below 1e-9; nothing for an empty stretch.
std::optional<double> removed_energy_db(const AudioBuffer& before, std::size_t before_from, const AudioBuffer& after,
                                        std::size_t after_from, std::size_t count, bool delta_mode);

// The frame of a time in seconds: max(0, sec) x rate, clamped to `frames` while still a double,
// then truncated.
std::size_t frame_at(double sec, int rate, std::size_t frames);

// The alignment correction the options ask for (a copy), or nothing when they ask for none.
std::optional<AudioBuffer> aligned_copy(const AudioBuffer& audio, int rate, const RepairSettings& settings);

// Runs the road the settings choose, writes OUTPUT and returns the repair document.
text::Json run_repair(const RepairSettings& settings);

}  // namespace velmar::master
