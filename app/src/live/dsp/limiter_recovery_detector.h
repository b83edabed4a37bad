#pragma once
// How much of a limiter band's energy is deep bass (below about 70 Hz): a band that is more than
// 55 % deep bass starts to take its gain demand from the longer window, fully at 85 %. At
// processing revision 1 it contributes nothing; a revision change fades over about 10 ms.
#include <cstdint>
#include <optional>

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

    // Returns the recovery blend, 0..1.
    float process(float left, float right, const Coefficients& c, int32_t processingRevision) noexcept;
    void reset() noexcept { *this = LimiterRecoveryDetector{}; }
};

}  // namespace velmar::live
