#include "live/dsp/limiter_recovery_detector.h"

#include <algorithm>
#include <cmath>

#include "laws/limiter_recovery_law.h"
#include "live/dsp/live_kernel.h"

namespace velmar::live {

LimiterRecoveryDetector::Coefficients LimiterRecoveryDetector::coefficients(double sampleRate) noexcept {
    const double r = std::max(sampleRate, 1.0);
    // The revision fade (10 ms) is the live chain's own: the engine never changes revision mid-song.
    return {laws::recovery_lowpass_coefficient(r), laws::one_pole_coefficient(laws::RECOVERY_POWER_SEC, r),
            laws::one_pole_coefficient(laws::RECOVERY_BLEND_SEC, r), laws::one_pole_coefficient(0.01, r)};
}

VELMAR_LIVE_KERNEL
float LimiterRecoveryDetector::process(float left, float right, const Coefficients& c,
                                       int32_t processingRevision) noexcept {
    const double l = left;
    const double r = right;
    lowL1 = (1.0 - c.lowpass) * l + c.lowpass * lowL1;
    lowL2 = (1.0 - c.lowpass) * lowL1 + c.lowpass * lowL2;
    lowR1 = (1.0 - c.lowpass) * r + c.lowpass * lowR1;
    lowR2 = (1.0 - c.lowpass) * lowR1 + c.lowpass * lowR2;
    lowPower = (1.0 - c.energy) * 0.5 * (lowL2 * lowL2 + lowR2 * lowR2) + c.energy * lowPower;
    fullPower = (1.0 - c.energy) * 0.5 * (l * l + r * r) + c.energy * fullPower;
    const double shaped = laws::recovery_target(fullPower > 1e-8 ? lowPower / fullPower : 0.0);
    blend = c.blend * blend + (1.0 - c.blend) * shaped;
    const double target = processingRevision >= 2 ? 1.0 : 0.0;
    double mix = (1.0 - c.revision) * target + c.revision * revisionMix.value_or(target);
    if (std::fabs(mix - target) < 1e-5) mix = target;
    revisionMix = mix;
    return static_cast<float>(std::clamp(mix * blend, 0.0, 1.0));
}

}  // namespace velmar::live
