#include "model/reports/adaptive_balance_plan.h"

#include <algorithm>
#include <cmath>

namespace velmar::model {

namespace {

constexpr double EXCESS_ALLOWANCE_DB = 2.0;
constexpr double SPREAD_ALLOWANCE_DB = 1.0;
constexpr double UPPER_SECTION_SHARE = 0.85;
constexpr double MOVEMENT_ALLOWANCE_DB = 1.5;
constexpr double MOVEMENT_WEIGHT = 0.65;
// The two bands fed by one spectral band (presence) share its weight.
constexpr double SHARED_BAND_WEIGHT = 0.55;
constexpr double EXCESS_WEIGHT = 0.22;
constexpr double SPREAD_WEIGHT = 0.78;
constexpr double FULL_STRENGTH = 4.0;
constexpr double MIN_RANGE_DB = 1.5;
constexpr double MAX_RANGE_DB = 3.0;
constexpr double MAX_AMOUNT = 0.72;

using Six = std::array<double, 6>;

Six mapped(const SpectralBalance& b) { return {b.low, b.lowMid, b.highMid, b.presence, b.presence, b.air}; }

// How far the loud sections of a band rise above its typical section: the value at the 85 %
// position over the median, less 1 dB.
double sectionSpread(std::vector<double> values) {
    if (values.size() < 2) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    const auto upper_index = static_cast<std::size_t>(std::ceil(static_cast<double>(n - 1) * UPPER_SECTION_SHARE));
    return std::max(0.0, values[upper_index] - median - SPREAD_ALLOWANCE_DB);
}

}  // namespace

AdaptiveBalancePlan AdaptiveBalancePlan::make(const SpectralBalance& source,
                                              const std::optional<SpectralBalance>& target,
                                              const std::vector<SpectralBalance>& sections,
                                              const std::optional<SpectralBalance>& bandDynamics) {
    const Six s = mapped(source);
    const Six t = target ? mapped(*target) : Six{};
    std::vector<Six> section_bands;
    section_bands.reserve(sections.size());
    for (const SpectralBalance& section : sections) section_bands.push_back(mapped(section));

    AdaptiveBalancePlan plan;
    for (std::size_t i = 0; i < 6; ++i) {
        const double excess = std::max(0.0, s[i] - t[i] - EXCESS_ALLOWANCE_DB);
        std::vector<double> values;
        values.reserve(section_bands.size());
        for (const Six& section : section_bands) values.push_back(section[i]);
        double spread = sectionSpread(std::move(values));
        if (bandDynamics) {
            const Six d = mapped(*bandDynamics);
            const double neighbours = i == 0 ? d[1] : i == 5 ? d[4] : 0.5 * (d[i - 1] + d[i + 1]);
            const double movement = d[i] - neighbours - MOVEMENT_ALLOWANCE_DB;
            if (movement >= 0.0) spread = std::max(spread, MOVEMENT_WEIGHT * movement);
            spread = std::max(spread, 0.0);
        }
        const double weight = (i == 3 || i == 4) ? SHARED_BAND_WEIGHT : 1.0;
        const double strength = weight * (EXCESS_WEIGHT * excess + SPREAD_WEIGHT * spread);
        double range = MAX_RANGE_DB;
        double amount = FULL_STRENGTH;
        if (strength < FULL_STRENGTH) {
            range = std::clamp(strength + 1.0, MIN_RANGE_DB, MAX_RANGE_DB);
            amount = strength;
        }
        plan.rangesDB[i] = range;
        plan.amounts[i] = std::clamp(amount / range, 0.0, MAX_AMOUNT);
    }
    return plan;
}

}  // namespace velmar::model
