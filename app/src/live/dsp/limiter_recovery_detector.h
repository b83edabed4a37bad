#pragma once
// How much of a limiter band's energy is deep bass (below about 70 Hz): a band that is more than
// 55 % deep bass starts to take its gain demand from the longer window, fully at 85 %. At
// processing revision 1 it contributes nothing; a revision change fades over about 10 ms.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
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

    // Each pair of values side by side, as `process` steps them in two double lanes: the two
    // channels' first low-passes, their second ones, then the deep-bass and the full powers.
    double lowL1 = 0.0, lowR1 = 0.0;
    double lowL2 = 0.0, lowR2 = 0.0;
    double lowPower = 0.0;
    double fullPower = 0.0;
    double blend = 0.0;
    std::optional<double> revisionMix;

    // Returns the recovery blend, 0..1. Inline: the limiters take it on every sample, and in
    // their own builds its steps cost no more than the call did.
    float process(float left, float right, const Coefficients& c, int32_t processingRevision) noexcept {
        // Left and right (then the two powers) in two double lanes, each lane its own value's steps.
        typedef double Pair __attribute__((vector_size(16)));
        static_assert(offsetof(LimiterRecoveryDetector, lowR1) == offsetof(LimiterRecoveryDetector, lowL1) + 8 &&
                          offsetof(LimiterRecoveryDetector, lowL2) == offsetof(LimiterRecoveryDetector, lowL1) + 16 &&
                          offsetof(LimiterRecoveryDetector, lowR2) == offsetof(LimiterRecoveryDetector, lowL1) + 24 &&
                          offsetof(LimiterRecoveryDetector, fullPower) ==
                              offsetof(LimiterRecoveryDetector, lowPower) + 8,
                      "the pairs lie side by side");
        char* const self = reinterpret_cast<char*>(this);
        const auto load = [self](std::size_t at) {
            Pair v;
            std::memcpy(&v, self + at, sizeof v);
            return v;
        };
        const auto store = [self](std::size_t at, Pair v) { std::memcpy(self + at, &v, sizeof v); };
        const Pair x = {static_cast<double>(left), static_cast<double>(right)};
        const Pair first = (1.0 - c.lowpass) * x + c.lowpass * load(offsetof(LimiterRecoveryDetector, lowL1));
        const Pair second = (1.0 - c.lowpass) * first + c.lowpass * load(offsetof(LimiterRecoveryDetector, lowL2));
        store(offsetof(LimiterRecoveryDetector, lowL1), first);
        store(offsetof(LimiterRecoveryDetector, lowL2), second);
        // (low left, left) and (low right, right): the deep-bass and the full powers' sums.
        const Pair lefts = __builtin_shufflevector(second, x, 0, 2), rights = __builtin_shufflevector(second, x, 1, 3);
        store(offsetof(LimiterRecoveryDetector, lowPower),
              (1.0 - c.energy) * 0.5 * (lefts * lefts + rights * rights) +
                  c.energy * load(offsetof(LimiterRecoveryDetector, lowPower)));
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
