#pragma once
// repair-source-check: bandwidth, clipping, inter-sample peak and DC offset of a source.
#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

// The source report, keys in order: spectral_cutoff_hz, spectral_cliff_db,
// lossy_source_likely, clipped_samples, clipped_percent, true_peak_db, dc_offset, sample_rate.
text::Json source_check_document(const AudioBuffer& audio, int rate);

// Decodes `input` whole (ValueError for a file without frames) and checks it.
text::Json run_repair_source_check(const text::Json& record);

}  // namespace velmar::master
