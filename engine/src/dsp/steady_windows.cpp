#include "dsp/steady_windows.h"

#include <algorithm>

#include "dsp/percentile.h"

namespace velmar::dsp {

std::vector<double> steady_window_gain_spreads(std::span<const double> reference_db,
                                               std::span<const double> processed_db, std::span<const char> usable,
                                               const SteadyWindowScan& scan) {
    const std::size_t n = std::min({reference_db.size(), processed_db.size(), usable.size()});
    const std::size_t window = scan.window_frames;
    std::vector<double> spreads;
    if (window == 0 || scan.step_frames == 0) return spreads;
    std::vector<double> gain(window);
    for (std::size_t i = 0; i + window <= n; i += scan.step_frames) {
        bool all_usable = true;
        double lowest = reference_db[i];
        double highest = reference_db[i];
        for (std::size_t j = i; j < i + window; ++j) {
            all_usable = all_usable && usable[j];
            lowest = std::min(lowest, reference_db[j]);
            highest = std::max(highest, reference_db[j]);
        }
        const double span = highest - lowest;
        const bool steady =
            scan.rule == SteadySpan::AT_MOST ? !(span > scan.span_limit_db) : span < scan.span_limit_db;
        if (!all_usable || !steady) continue;
        for (std::size_t j = 0; j < window; ++j) gain[j] = processed_db[i + j] - reference_db[i + j];
        std::sort(gain.begin(), gain.end());
        spreads.push_back(percentile_sorted(gain, 90.0) - percentile_sorted(gain, 10.0));
    }
    return spreads;
}

}  // namespace velmar::dsp
