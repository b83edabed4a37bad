#pragma once
// How much macro-dynamic movement a source has left: short-term level statistics, the verdict
// read from its loudness range and the one-pass Uncompress amount that brings it back to
// healthy dynamics. Pure functions; any thread.
#include <string>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore {

// Loudness range (LU) from which a source reads "Healthy dynamics"; below HEAVY_COMPRESSION_LRA
// it reads "Heavily compressed", in between "Fairly compressed".
inline constexpr double HEALTHY_LRA = 5.0;
inline constexpr double HEAVY_COMPRESSION_LRA = 3.0;
// Aim this far above the healthy range, so a treated source does not read 4.9 LU.
inline constexpr double CALIBRATION_MARGIN_LU = 0.15;
// A full Uncompress pass that gains less than this cannot reach the goal in one pass.
inline constexpr double MIN_FULL_PASS_IMPROVEMENT_LU = 0.05;
// Short-term level windows: 3 s long, one second apart; at most this many timeline entries
// before the timeline takes every step-th level.
inline constexpr double SHORT_TERM_WINDOW_SEC = 3.0;
inline constexpr double SHORT_TERM_HOP_SEC = 1.0;
inline constexpr std::size_t MAX_TIMELINE_ENTRIES = 240;

struct DynamicsMeasurement {
    double short_term_sd_db = 0.0;      // population deviation of the kept levels
    double short_term_spread_db = 0.0;  // P95 - P10 of the kept levels
    // The remaining fields hold values only when `measured` (three levels or more).
    bool measured = false;
    double p10_db = 0.0;
    double p95_db = 0.0;
    std::vector<double> timeline;  // every step-th level of all levels, rounded to 2 decimals
    double timeline_hop_sec = 0.0;  // the step, in seconds
};

// measure_dynamics: the mono mix (channels averaged) in windows of floor(3 rate) frames
// starting every floor(rate) frames while start < frames - window; each window's level is
// 20 log10 of its RMS, windows with an RMS of 1e-6 or less left out. With fewer than three
// levels nothing is measured (both figures 0.0). Kept levels are those above the loudest
// minus 20 dB; percentiles interpolate linearly.
DynamicsMeasurement measure_dynamics(const AudioBuffer& audio, int rate);

// "Heavily compressed" below 3.0 LU, "Fairly compressed" below 5.0 LU, else "Healthy dynamics".
std::string dynamics_verdict(double loudness_range_lu);

// calibrated_uncompress_amount: 0.0 at or above `healthy_lra`; 1.0 when a full pass gains
// less than MIN_FULL_PASS_IMPROVEMENT_LU; otherwise clamp((healthy + 0.15 - lra) /
// (full_pass_lra - lra), 0, 1), taking the amount as proportional to the gain in range.
double calibrated_uncompress_amount(double lra, double full_pass_lra, double healthy_lra = HEALTHY_LRA);

}  // namespace velmar::restore
