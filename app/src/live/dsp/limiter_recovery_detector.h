#pragma once
// How much of a limiter band's energy is deep bass (below about 70 Hz): a band that is more than
// 55 % deep bass starts to take its gain demand from the longer window, fully at 85 %. At
// processing revision 1 it contributes nothing; a revision change fades over about 10 ms.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "laws/limiter_recovery_law.h"

namespace velmar::live {

struct LimiterRecoveryDetector {
    struct Coefficients {
        double lowpass;   // exp(-2 pi 70 / rate)
        double energy;    // exp(-1 / (0.06 rate))
        double blend;     // exp(-1 / (0.08 rate))
        double revision;  // exp(-1 / (0.01 rate))
    };
    // The coefficients for a sample rate (taken as at least 1).
    static Coefficients coefficients(double sampleRate) noexcept;

    double lowL1 = 0.0, lowL2 = 0.0;
    double lowR1 = 0.0, lowR2 = 0.0;
    double lowPower = 0.0;
    double fullPower = 0.0;
    double blend = 0.0;
    std::optional<double> revisionMix;

    // Returns the recovery blend, 0..1. Inline: the limiters take it on every sample, and in
    // their own builds its steps cost no more than the call did.
    float process(float left, float right, const Coefficients& c, int32_t processingRevision) noexcept {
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
    void reset() noexcept { *this = LimiterRecoveryDetector{}; }
};

}  // namespace velmar::live
