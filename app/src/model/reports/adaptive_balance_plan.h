#pragma once
// The adaptive balance: amounts and ranges for the six Dynamic EQ bands, so that the moving EQ
// reduces tonal excess only where the song's balance is too strong for its target or moves too
// much between sections. A pure rule over spectral measurements.
#include <array>
#include <optional>
#include <vector>

#include "model/reports/analysis.h"

namespace velmar::model {

struct AdaptiveBalancePlan {
    std::array<double, 6> amounts{};   // per Dynamic EQ band, 0..0.72
    std::array<double, 6> rangesDB{};  // per Dynamic EQ band, 1.5..3 dB

    // The six bands (low, low-mid, mid, presence, high-mid, high) read the spectral bands low,
    // low_mid, high_mid, presence, presence and air of every input. An absent target counts as
    // all zeros; absent band dynamics as no movement information.
    static AdaptiveBalancePlan make(const SpectralBalance& source, const std::optional<SpectralBalance>& target,
                                    const std::vector<SpectralBalance>& sections,
                                    const std::optional<SpectralBalance>& bandDynamics);

    bool operator==(const AdaptiveBalancePlan&) const = default;
};

}  // namespace velmar::model
