#include "live/stages/mono_bass.h"

#include <algorithm>
#include <cmath>

#include "live/dsp/live_kernel.h"

namespace velmar::live {

void MonoBassStage::prepare(const MonoBassCoefficients& target, bool on, double sampleRate) noexcept {
    bassHP = target;
    targetBlend = on ? 1.0f : 0.0f;
    coefficientGlide = 1.0 - std::exp(-1.0 / (0.004 * sampleRate));
    mixStep = static_cast<float>(1.0 - std::exp(-1.0 / (0.01 * sampleRate)));
    if (!bassHPReady) {
        bassHPCurrent = bassHP;
        bassOutputMix = targetBlend;
        bassHPReady = true;
    }
    bassHPGliding = bassHPCurrent != bassHP;
}

VELMAR_LIVE_KERNEL
void MonoBassStage::process(float& left, float& right) noexcept {
    if (bassHPGliding) {
        double* current[5] = {&bassHPCurrent.b0, &bassHPCurrent.b1, &bassHPCurrent.b2, &bassHPCurrent.a1,
                              &bassHPCurrent.a2};
        const double target[5] = {bassHP.b0, bassHP.b1, bassHP.b2, bassHP.a1, bassHP.a2};
        double largest = 0.0;
        for (int i = 0; i < 5; ++i) {
            *current[i] += coefficientGlide * (target[i] - *current[i]);
            largest = std::max(largest, std::fabs(target[i] - *current[i]));
        }
        if (largest < 1e-12) bassHPCurrent = bassHP;
        bassHPGliding = bassHPCurrent != bassHP;
    }
    bassOutputMix += (targetBlend - bassOutputMix) * mixStep;
    if (std::fabs(targetBlend - bassOutputMix) < 1e-4f) bassOutputMix = targetBlend;

    const double side = (double(left) - right) / 2.0;
    const MonoBassCoefficients& c = bassHPCurrent;
    MonoBassState& s = bassSideHP;
    const double hp = s.z1 + c.b0 * side;
    s.z1 = s.z2 + c.b1 * side - c.a1 * hp;
    s.z2 = c.b2 * side - c.a2 * hp;

    if (bassOutputMix > 0.0f) {
        const float mid = (left + right) / 2.0f;
        const float sideF = (left - right) / 2.0f;
        const float newSide = sideF + bassOutputMix * (static_cast<float>(hp) - sideF);
        left = mid + newSide;
        right = mid - newSide;
    }
}

void MonoBassStage::reset() noexcept {
    bassSideHP = MonoBassState{};
    bassHPReady = false;
    bassOutputMix = 0.0f;
}

}  // namespace velmar::live
