#include "restore/dynamics_measurement.h"

#include <algorithm>
#include <cmath>

#include "dsp/percentile.h"
#include "text/decimal_rounding.h"

namespace velmar::restore {
namespace {

constexpr double SILENT_WINDOW_RMS = 1e-6;
constexpr double KEPT_SPAN_DB = 20.0;
constexpr std::size_t MIN_LEVELS = 3;

}  // namespace

DynamicsMeasurement measure_dynamics(const AudioBuffer& audio, int rate) {
    DynamicsMeasurement result;
    const std::size_t frames = audio.frames();
    const auto window = static_cast<std::size_t>(std::floor(SHORT_TERM_WINDOW_SEC * rate));
    const auto hop = static_cast<std::size_t>(std::floor(SHORT_TERM_HOP_SEC * rate));
    if (window == 0 || hop == 0 || frames <= window || audio.channel_count() == 0) return result;

    const double scale = 1.0 / static_cast<double>(audio.channel_count());
    std::vector<double> levels;
    for (std::size_t start = 0; start < frames - window; start += hop) {
        double sum_squares = 0.0;
        for (std::size_t i = start; i < start + window; ++i) {
            double sum = 0.0;
            for (const auto& channel : audio.channels) sum += channel[i];
            const double mono = sum * scale;
            sum_squares += mono * mono;
        }
        const double rms = std::sqrt(sum_squares / static_cast<double>(window));
        if (rms > SILENT_WINDOW_RMS) levels.push_back(20.0 * std::log10(rms));
    }
    if (levels.size() < MIN_LEVELS) return result;

    const double loudest = *std::max_element(levels.begin(), levels.end());
    std::vector<double> kept;
    for (const double level : levels) {
        if (level > loudest - KEPT_SPAN_DB) kept.push_back(level);
    }
    std::sort(kept.begin(), kept.end());
    result.p10_db = dsp::percentile_sorted(kept, 10.0);
    result.p95_db = dsp::percentile_sorted(kept, 95.0);
    result.short_term_spread_db = result.p95_db - result.p10_db;
    double mean = 0.0;
    for (const double level : kept) mean += level;
    mean /= static_cast<double>(kept.size());
    double variance = 0.0;
    for (const double level : kept) variance += (level - mean) * (level - mean);
    result.short_term_sd_db = std::sqrt(variance / static_cast<double>(kept.size()));

    const std::size_t step = std::max<std::size_t>(1, (levels.size() + MAX_TIMELINE_ENTRIES - 1) / MAX_TIMELINE_ENTRIES);
    for (std::size_t k = 0; k < levels.size(); k += step) result.timeline.push_back(text::round_decimals(levels[k], 2));
    result.timeline_hop_sec = static_cast<double>(step) * SHORT_TERM_HOP_SEC;
    result.measured = true;
    return result;
}

std::string dynamics_verdict(double loudness_range_lu) {
    if (loudness_range_lu < HEAVY_COMPRESSION_LRA) return "Heavily compressed";
    if (loudness_range_lu < HEALTHY_LRA) return "Fairly compressed";
    return "Healthy dynamics";
}

double calibrated_uncompress_amount(double lra, double full_pass_lra, double healthy_lra) {
    if (lra >= healthy_lra) return 0.0;
    const double improvement = std::max(0.0, full_pass_lra - lra);
    if (improvement < MIN_FULL_PASS_IMPROVEMENT_LU) return 1.0;
    return std::clamp((healthy_lra + CALIBRATION_MARGIN_LU - lra) / improvement, 0.0, 1.0);
}

}  // namespace velmar::restore
