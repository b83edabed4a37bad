#include "live/dsp/realtime_crossovers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

namespace velmar::live {

std::pair<MasteringDSPMath::BiquadCoefficients, MasteringDSPMath::BiquadCoefficients> butterworthCrossover(
    double f, double rate) noexcept {
    double designRate = rate;
    if (rate >= 8000.0) {
        f = std::max(std::min(f, 0.49 * rate), 10.0);
    } else {
        f = std::clamp(f, 10.0, 3920.0);
        designRate = 8000.0;
    }
    const double w = 2.0 * std::numbers::pi * f / designRate;
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / 1.41421356236;
    const double m = 1.0 / std::max(1.0 + alpha, 1e-12);
    const auto a1 = static_cast<float>(-2.0 * cosw * m);
    const auto a2 = static_cast<float>((1.0 - alpha) * m);
    const MasteringDSPMath::BiquadCoefficients low{static_cast<float>((1.0 - cosw) / 2.0 * m),
                                                   static_cast<float>((1.0 - cosw) * m),
                                                   static_cast<float>((1.0 - cosw) / 2.0 * m), a1, a2};
    const MasteringDSPMath::BiquadCoefficients high{static_cast<float>((1.0 + cosw) / 2.0 * m),
                                                    static_cast<float>(-(1.0 + cosw) * m),
                                                    static_cast<float>((1.0 + cosw) / 2.0 * m), a1, a2};
    return {low, high};
}

void RealtimeCrossovers::configure(double sampleRate, float bassHz, std::span<const float> dynamicResponse) noexcept {
    std::array<float, 6> response;
    response.fill(1.0f);
    std::copy_n(dynamicResponse.begin(), std::min<size_t>(dynamicResponse.size(), 6), response.begin());
    bool changed = !designed || std::fabs(sampleRate - crossoverSampleRate) > 0.5;
    for (size_t i = 0; i < 6 && !changed; ++i) changed = std::fabs(response[i] - dynEqTimingResponse[i]) > 0.001f;
    if (changed) {
        designed = true;
        crossoverSampleRate = sampleRate;
        dynEqTimingResponse = response;
        std::tie(lp180, hp180) = butterworthCrossover(180.0, sampleRate);
        std::tie(lp1k, hp1k) = butterworthCrossover(1000.0, sampleRate);
        std::tie(lp3500, hp3500) = butterworthCrossover(3500.0, sampleRate);
        std::tie(lp5k, hp5k) = butterworthCrossover(5000.0, sampleRate);
        const auto k = MasteringDSPMath::kWeightingCoefficients(sampleRate);
        kShelfCoefficients = k.shelf;
        kHighpassCoefficients = k.highpass;
        const double r = sampleRate < 8000.0 ? 8000.0 : sampleRate;
        for (size_t i = 0; i < 6; ++i) {
            const auto& c = dynEqCircuits[i];
            const double factor = response[i];
            dynEqTiming[i] = {static_cast<float>(std::exp(-1.0 / (c.attack_sec * r * factor))),
                              static_cast<float>(std::exp(-1.0 / (c.release_sec * r * factor))),
                              static_cast<float>(std::exp(-1.0 / (c.baseline_rise_sec * r))),
                              static_cast<float>(std::exp(-1.0 / (c.baseline_fall_sec * r)))};
        }
        bassHPCutoff = -1.0f;
    }
    const float f = bassHz > 1.0f ? bassHz : (bassHPCutoff > 1.0f ? bassHPCutoff : 105.0f);
    if (std::fabs(bassHPCutoff - f) > 0.1f) {
        bassHPCutoff = f;
        bassHP = MonoBassCoefficients::highpass(f, sampleRate);
    }
}

}  // namespace velmar::live
