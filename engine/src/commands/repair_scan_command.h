#pragma once
// repair-scan: restoration candidates over a whole source for the user to review.
#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

// The scan report {events, duration, capped}; each event {tool, start, end, confidence,
// detail, amount}.
text::Json repair_scan_document(const AudioBuffer& audio, int rate);

// Decodes `input` whole and scans it.
text::Json run_repair_scan(const text::Json& record);

}  // namespace velmar::master
