#pragma once
// The repair-suggest-clip road: a De-clip threshold suggested from the flat tops of a region.
// Runs on the calling thread; the caller prints the document (non-finite numbers written).
#include <string>

#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

struct RepairSuggestClipSettings {
    std::string input;
    double start_sec = 0.0;  // finite
    double end_sec = 0.0;    // finite; 0 or less: to the end of the file
};

// From the option record (`input`, `start`, `end`).
RepairSuggestClipSettings repair_suggest_clip_settings_from_record(const text::Json& record);

// The clip-threshold record of the region (`clip_threshold_db`, `clipping_detected`,
// `candidate_samples`, `candidate_percent`) followed by `start_sec` and `end_sec` (region frames
// divided by the rate; the end not clamped to the file).
text::Json clip_suggestion_document(const AudioBuffer& audio, int rate, double start_sec, double end_sec);

// Decodes `input` (two channels) and builds its clip_suggestion_document.
text::Json run_repair_suggest_clip(const RepairSuggestClipSettings& settings);

}  // namespace velmar::master
