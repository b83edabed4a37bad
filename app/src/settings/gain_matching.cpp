#include "settings/gain_matching.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace velmar::settings {

double sourceLoudnessLUFS(const std::optional<model::Analysis>& analysis,
                          const std::optional<model::MasterReport>& report) {
    if (analysis) return analysis->lufs;
    if (report) return report->before.lufs;
    return -18.0;
}

double chainLoudnessDelta(const model::MasterReport& report, double inputGainDB, bool loudnessEnabled,
                          const model::MasterTarget& target, const std::optional<model::Analysis>& analysis) {
    if (!loudnessEnabled) return 0.0;
    const double makeup = report.makeupGainDB;
    // A make-up at either limit says the engine could not reach the target: no delta to learn.
    if (std::isnan(makeup) || makeup <= -11.99 || makeup >= 17.99) return 0.0;
    const double source = analysis ? analysis->lufs : report.before.lufs;
    const double delta = makeup - (target.lufs - (inputGainDB + source));
    if (std::isnan(delta)) return 0.0;
    return std::clamp(delta, -12.0, 12.0);
}

double renderLoweringAfterLimiterDB(const model::MasterReport& report, bool loudnessEnabled) {
    if (!loudnessEnabled) return 0.0;
    constexpr std::string_view LIMITED = "Limited master lowered by ";
    constexpr std::string_view RESAMPLED = "Resampled master lowered by ";
    constexpr std::string_view UNIT = " dB onto the ";
    double lowering = 0.0;
    for (const std::string& note : report.plan.notes) {
        const std::string_view text(note);
        std::string_view rest;
        if (text.starts_with(LIMITED)) {
            rest = text.substr(LIMITED.size());
        } else if (text.starts_with(RESAMPLED)) {
            rest = text.substr(RESAMPLED.size());
        } else {
            continue;
        }
        const size_t unit = rest.find(UNIT);
        if (unit == std::string_view::npos || unit == 0) continue;
        const std::string_view figure = rest.substr(0, unit);
        double value = 0.0;
        const auto [end, error] = std::from_chars(figure.data(), figure.data() + figure.size(), value);
        if (error != std::errc() || end != figure.data() + figure.size() || !std::isfinite(value) || value < 0.0) continue;
        lowering -= value;
    }
    return std::max(lowering, -12.0);
}

std::optional<float> measuredLoudnessOffsetDB(bool isExportCurrent, const std::optional<model::MasterReport>& report) {
    if (!isExportCurrent || !report) return std::nullopt;
    const double before = report->before.lufs;
    const double after = report->after.lufs;
    if (!std::isfinite(before) || !std::isfinite(after)) return std::nullopt;
    const float d = static_cast<float>(after - before);
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace velmar::settings
