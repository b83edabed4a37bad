#pragma once
// resonances: scans a song for narrow resonances that persist over long stretches and reports
// them as static cut proposals (the notches a render takes back through --resonance-notches).
// The scan hears the song as it sounds before compression: the pre-compressor bands of the live
// Tonal EQ, when given, are applied first, so a resonance the EQ already cuts is not reported.
#include <cstdint>
#include <string>

#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

inline constexpr std::int64_t RESONANCE_SCAN_MIN_COUNT = 1;
inline constexpr std::int64_t RESONANCE_SCAN_MAX_COUNT = 4;

struct ResonanceScanRequest {
    std::string input;
    std::int64_t processing_revision = 1;  // 1..3
    double low_hz = 40.0;
    double high_hz = 16000.0;
    std::int64_t max_count = 4;            // used clamped to 1..4
    double min_persistence = 0.35;         // used clamped to 0..1
    double trim_start_sec = 0.0;
    double trim_end_sec = 0.0;
    std::string eq_json;                   // live Tonal EQ bands; empty = none
};

// The request of the `resonances` option record (`input`, `processing_revision`, `low_hz`,
// `high_hz`, `max_count`, `min_persistence`, `trim_start`, `trim_end`, `eq_json`).
ResonanceScanRequest resonance_scan_request_from_record(const text::Json& record);

// {"resonances": [...]}: at most max_count (clamped to 1..4) notch objects, strongest first,
// each {freq_hz, q, depth_db, prominence_db, persistence, field}. `audio` is the trimmed song;
// the live EQ's bands that are not `post` are applied to it (linear-phase bands with the live
// kernel quality, at the request's processing revision) before the finder runs over
// low_hz..high_hz with the clamped persistence and its default 3 dB prominence. EQ text that
// is no JSON array means no bands.
text::Json resonances_document(AudioBuffer audio, int rate, const ResonanceScanRequest& request);

// Loads the input with its trims (seekable formats read only the kept range) and scans it.
text::Json run_resonances(const text::Json& record);

}  // namespace velmar::master
