#pragma once
// The air (de-sizzle) band bank's threshold: how far a band's fast level must rise over its slow
// level, relative to it, before the band is turned down. More amount lowers it; more selectivity
// raises it. The offline processor runs it in double, the live stage in float. The bank: twelve
// band-passes from 6 kHz up, narrower with more selectivity.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace velmar::laws {

inline constexpr std::size_t AIR_BAND_COUNT = 12;
inline constexpr double AIR_LOW_HZ = 6000.0;
inline constexpr double AIR_HIGH_HZ = 20000.0;

// Twelve centres spaced geometrically (both ends included) from AIR_LOW_HZ to
// min(AIR_HIGH_HZ, max(8000, 0.48 x fs)).
inline std::array<double, AIR_BAND_COUNT> air_centres(double fs) {
    const double top = std::min(AIR_HIGH_HZ, std::max(8000.0, 0.48 * fs));
    std::array<double, AIR_BAND_COUNT> centres{};
    const double ratio = top / AIR_LOW_HZ;
    for (std::size_t k = 0; k < AIR_BAND_COUNT; ++k) {
        centres[k] = AIR_LOW_HZ * std::pow(ratio, static_cast<double>(k) / static_cast<double>(AIR_BAND_COUNT - 1));
    }
    centres.front() = AIR_LOW_HZ;
    centres.back() = top;
    return centres;
}

// The bands' Q for a selectivity 0..1.
inline double air_band_q(double selectivity) { return 1.8 + 5.0 * selectivity; }

template <typename T>
constexpr T air_threshold(T amount, T selectivity) {
    return T(0.22) - T(0.1) * amount + T(0.08) * selectivity;
}

// The float form must keep the live stage's own literals.
static_assert(float(0.22) == 0.22f && float(0.1) == 0.1f && float(0.08) == 0.08f);

}  // namespace velmar::laws
