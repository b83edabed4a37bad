#include "settings/gain_matching.h"

#include <algorithm>
#include <cmath>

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
