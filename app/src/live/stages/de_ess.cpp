#include "live/stages/de_ess.h"

#include <algorithm>
#include <cmath>

#include "live/dsp/live_kernel.h"

namespace velmar::live {

void DeEsser::prepare(float deEssAmount, float splitAlpha, double sampleRate, bool chainActive) noexcept {
    active = chainActive && deEssAmount > 0.005f;
    amount = std::min(deEssAmount, 1.0f);
    alpha = splitAlpha;
    envelopeCoeff = active ? static_cast<float>(std::exp(-1.0 / (0.00723 * sampleRate))) : 0.0f;
}

VELMAR_LIVE_KERNEL
void DeEsser::process(float& left, float& right) noexcept {
    if (!active) return;
    deEssLpL += alpha * (left - deEssLpL);
    deEssLpR += alpha * (right - deEssLpR);
    const float hL = left - deEssLpL, hR = right - deEssLpR;
    deEssEnv = envelopeCoeff * deEssEnv + (1.0f - envelopeCoeff) * std::max(std::fabs(hL), std::fabs(hR));
    const float r = std::min(0.42f, amount * 0.58f * std::max(0.0f, (deEssEnv - 0.02f) / std::max(deEssEnv, 1e-4f)));
    left = deEssLpL + hL * (1.0f - r);
    right = deEssLpR + hR * (1.0f - r);
}

}  // namespace velmar::live
