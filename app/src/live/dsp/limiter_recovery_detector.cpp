#include "live/dsp/limiter_recovery_detector.h"

#include <algorithm>
#include <cmath>

#include "laws/limiter_recovery_law.h"

namespace velmar::live {

LimiterRecoveryDetector::Coefficients LimiterRecoveryDetector::coefficients(double sampleRate) noexcept {
    const double r = std::max(sampleRate, 1.0);
    // The revision fade (10 ms) is the live chain's own: the engine never changes revision mid-song.
    return {laws::recovery_lowpass_coefficient(r), laws::one_pole_coefficient(laws::RECOVERY_POWER_SEC, r),
            laws::one_pole_coefficient(laws::RECOVERY_BLEND_SEC, r), laws::one_pole_coefficient(0.01, r)};
}

}  // namespace velmar::live
