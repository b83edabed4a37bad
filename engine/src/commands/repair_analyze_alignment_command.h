#pragma once
// repair-analyze-alignment: polarity inversion and left/right timing offset of a source.
#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

// The alignment report, keys in order: stereo, correlation, polarity_inverted,
// delay_samples, delay_ms, correlation_if_fixed, correlation_gain, peak_confidence.
text::Json alignment_document(const AudioBuffer& audio, int rate);

// Decodes `input` whole (ValueError for a file without frames) and analyses it.
text::Json run_repair_analyze_alignment(const text::Json& record);

}  // namespace velmar::master
