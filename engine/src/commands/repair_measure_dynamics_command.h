#pragma once
// repair-measure-dynamics: how much macro-dynamic movement a whole source has left, its
// verdict and the one-pass Uncompress amount that brings it to healthy dynamics.
#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

// The dynamics report of `audio` at `rate`, keys in order: short_term_sd_db,
// short_term_spread_db, then when measured p10_db, p95_db, timeline, timeline_hop_sec; then
// loudness_range, threshold_db, verdict, suggested_amount. Below the healthy range one full
// Uncompress pass (amount 1.0 at the whole-file threshold) is measured to calibrate the amount.
text::Json dynamics_report(const AudioBuffer& audio, int rate);

// Decodes `input` whole and returns its dynamics report.
text::Json run_repair_measure_dynamics(const text::Json& record);

}  // namespace velmar::master
