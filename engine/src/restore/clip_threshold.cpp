#include "restore/clip_threshold.h"

#include <algorithm>
#include <cmath>

namespace velmar::restore {
namespace {

constexpr double SILENT_PEAK = 1e-6;
constexpr std::int64_t MIN_CANDIDATES = 4;

}  // namespace

ClipThreshold analyze_clip_threshold(const AudioBuffer& audio, std::size_t start, std::size_t end) {
    const std::size_t last = std::min(end, audio.frames());
    const std::size_t first = std::min(start, last);
    ClipThreshold result;
    double peak = 0.0;
    for (const auto& channel : audio.channels) {
        for (std::size_t t = first; t < last; ++t) peak = std::max(peak, std::abs(channel[t]));
    }
    if (!(peak >= SILENT_PEAK)) return result;
    const double tolerance = std::max(2e-7, 1e-4 * peak);
    std::int64_t candidates = 0;
    for (const auto& channel : audio.channels) {
        for (std::size_t t = first; t < last; ++t) candidates += std::abs(channel[t]) >= peak - tolerance ? 1 : 0;
    }
    const double total = static_cast<double>(last - first) * static_cast<double>(audio.channel_count());
    result.candidate_samples = candidates;
    result.candidate_percent = 100.0 * static_cast<double>(candidates) / total;
    if (candidates < MIN_CANDIDATES) return result;
    result.clipping_detected = true;
    result.clip_threshold_db = 20.0 * std::log10(std::max(0.5, std::min(0.999, 0.995 * peak)));
    return result;
}

double suggest_clip_threshold_db(const AudioBuffer& audio) { return analyze_clip_threshold(audio).clip_threshold_db; }

}  // namespace velmar::restore
