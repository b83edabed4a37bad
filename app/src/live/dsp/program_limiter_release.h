#pragma once
// Program-dependent release of a limiter gain: a fast peak of the reduction depth that recovers
// at twice the release rate, and a slow peak of its 80 ms average that recovers at a third of it,
// so dense material does not pump. Plain value type; render thread.
#include <algorithm>
#include <cmath>

namespace velmar::live {

struct ProgramLimiterRelease {
    double average = 0.0;
    double fast = 0.0;
    double slow = 0.0;

    // target: the demanded gain (linear); release: per-sample release coefficient; averageCoefficient:
    // the one-pole coefficient of the depth average. Returns the released gain, 0..1.
    float process(float target, float release, double averageCoefficient) noexcept {
        const double depth = std::clamp(1.0 - static_cast<double>(target), 0.0, 1.0);
        const double c = release;
        if (c != cachedRelease_) {
            cachedRelease_ = c;
            cachedCubeRoot_ = std::cbrt(c);
        }
        average = averageCoefficient * average + (1.0 - averageCoefficient) * depth;
        fast = std::max(depth, c * c * fast);
        slow = std::max(average, cachedCubeRoot_ * slow);
        return static_cast<float>(1.0 - std::max(fast, slow));
    }

    void reset() noexcept {
        average = 0.0;
        fast = 0.0;
        slow = 0.0;
    }

private:
    double cachedRelease_ = 0.0;
    double cachedCubeRoot_ = 0.0;
};

}  // namespace velmar::live
