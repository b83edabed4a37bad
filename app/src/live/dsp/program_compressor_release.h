#pragma once
// Program-dependent release of a compressor's gain change in dB: a fast peak of the reduction and
// a slow peak of its average, each decaying by its own per-sample factor. Plain value type.
#include <algorithm>

namespace velmar::live {

struct ProgramCompressorRelease {
    struct Coefficients {
        double average;  // one-pole coefficient of the reduction average
        double fast;     // per-sample decay of the fast peak
        double slow;     // per-sample decay of the slow peak
    };

    double average = 0.0;
    double fast = 0.0;
    double slow = 0.0;

    // demand: gain change in dB (<= 0 when reducing). Returns the released change in dB (<= 0).
    float process(float demand, const Coefficients& c) noexcept {
        const double reduction = demand <= 0.0f ? -static_cast<double>(demand) : 0.0;
        average = c.average * average + (1.0 - c.average) * reduction;
        fast = std::max(reduction, c.fast * fast);
        slow = std::max(average, c.slow * slow);
        return static_cast<float>(-std::max(fast, slow));
    }
    void reset() noexcept { *this = ProgramCompressorRelease{}; }
};

}  // namespace velmar::live
