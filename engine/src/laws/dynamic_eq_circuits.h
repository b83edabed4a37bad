#pragma once
// The dynamic EQ's per-band detector circuits, one table for the offline processor and the live
// stage. Band order: low, low-mid, mid, presence, high-mid, high.
#include <array>
#include <cstddef>

namespace velmar::laws {

inline constexpr std::size_t DYNEQ_BANDS = 6;

// One band's detector: levels are linear band amplitudes (full scale 1), times in seconds.
// floor: the lowest threshold; trigger: how far the envelope must rise above its baseline;
// maximum: the largest share of the band ever removed (0.369, a 4.0 dB cut).
struct DynamicEqCircuit {
    float floor;
    float trigger;
    float maximum;
    double attack_sec;
    double release_sec;
    double baseline_rise_sec;
    double baseline_fall_sec;
    bool operator==(const DynamicEqCircuit&) const = default;
};

inline constexpr std::array<DynamicEqCircuit, DYNEQ_BANDS> DYNAMIC_EQ_CIRCUITS{{
    {0.018f, 1.32f, 0.369f, 0.032, 0.24, 1.2, 2.8},
    {0.012f, 1.30f, 0.369f, 0.018, 0.17, 1.0, 2.4},
    {0.010f, 1.28f, 0.369f, 0.012, 0.14, 0.92, 2.2},
    {0.008f, 1.27f, 0.369f, 0.008, 0.11, 0.85, 2.0},
    {0.006f, 1.25f, 0.369f, 0.0055, 0.09, 0.78, 1.8},
    {0.005f, 1.24f, 0.369f, 0.0035, 0.075, 0.7, 1.6},
}};

}  // namespace velmar::laws
