#pragma once
// The live engine's shared crossover, K-weighting, dynamic-EQ timing and mono-bass designs. The
// render callback calls `configure` at the top of every buffer; it redesigns only when the rate or
// the dynamic-EQ responses changed, so it is cheap otherwise and never allocates.
#include <array>
#include <span>
#include <utility>

#include "laws/dynamic_eq_circuits.h"
#include "live/dsp/mastering_dsp_math.h"
#include "live/dsp/mono_bass_coefficients.h"

namespace velmar::live {

// Butterworth low-pass and high-pass pair at `frequency` (alpha = sin w / 1.41421356236,
// normaliser floored at 1e-12), designed in double and stored in single precision. At 8000 Hz and
// above the frequency is held to 10 Hz..0.49 x rate; below, the design runs at a nominal 8000 Hz
// with the frequency held to 10..3920 Hz.
std::pair<MasteringDSPMath::BiquadCoefficients, MasteringDSPMath::BiquadCoefficients> butterworthCrossover(
    double frequency, double sampleRate) noexcept;

// Per-sample coefficients of one dynamic-EQ band.
struct DynamicEQTiming {
    float attack = 0.0f;
    float release = 0.0f;
    float baselineRise = 0.0f;
    float baselineFall = 0.0f;
    bool operator==(const DynamicEQTiming&) const = default;
};

// The built-in detector circuits of the six dynamic-EQ bands (low, low-mid, mid, presence,
// high-mid, high).
// The dynamic EQ's detector circuits, the engine's own table.
inline constexpr const auto& dynEqCircuits = laws::DYNAMIC_EQ_CIRCUITS;

struct RealtimeCrossovers {
    using Biquad = MasteringDSPMath::BiquadCoefficients;
    Biquad lp180, hp180, lp1k, hp1k, lp3500, hp3500, lp5k, hp5k;
    Biquad kShelfCoefficients, kHighpassCoefficients;
    std::array<DynamicEQTiming, 6> dynEqTiming{};
    MonoBassCoefficients bassHP;
    float bassHPCutoff = -1.0f;
    double crossoverSampleRate = 0.0;
    std::array<float, 6> dynEqTimingResponse{};
    bool designed = false;

    // Redesigns the crossovers, K-weighting and dynamic-EQ timing when the rate moved by more
    // than 0.5 Hz or a response by more than 0.001 (the list is padded with 1.0 to six entries,
    // longer lists are cut); then always keeps the mono-bass high-pass at bassHz (when above
    // 1 Hz, else the last cutoff, else 105 Hz).
    void configure(double sampleRate, float bassHz, std::span<const float> dynamicResponse) noexcept;
};

}  // namespace velmar::live
