#pragma once
// artifact-scan: repairable generative and codec artifacts over a song, with the settings
// recommended for the existing processors.
#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

// The artifact report, keys in order: duration_sec, overall_score, summaries, findings,
// recommendation.
text::Json artifact_scan_document(const AudioBuffer& audio, int rate);

// Decodes `input` whole and scans it.
text::Json run_artifact_scan(const text::Json& record);

}  // namespace velmar::master
