#pragma once
// Two small filter memories the colour stages share: the DC blocker of a correction signal and
// the single-precision biquad memory of a tone shelf. Render-thread value types.
#include "live/dsp/mastering_dsp_math.h"

namespace velmar::live {

// First-order DC blocker: y = x - previous x + k x previous y (k = exp(-2 pi 5 / rate) for 5 Hz).
struct CorrectionDCBlock {
    float previousInput = 0.0f;
    float previousOutput = 0.0f;

    float process(float x, float k) noexcept {
        const float y = x - previousInput + k * previousOutput;
        previousInput = x;
        previousOutput = y;
        return y;
    }
    void reset() noexcept { previousInput = previousOutput = 0.0f; }
};

// Transposed direct form II memory: y = b0 x + z1; z1 <- z2 + b1 x - a1 y; z2 <- b2 x - a2 y.
struct LiveBiquadState {
    float z1 = 0.0f, z2 = 0.0f;

    float process(float x, const MasteringDSPMath::BiquadCoefficients& c) noexcept {
        const float y = c.b0 * x + z1;
        z1 = z2 + c.b1 * x - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }
    void reset() noexcept { z1 = z2 = 0.0f; }
};

// Moves every coefficient of `current` toward `target` by `step` (a one-pole glide).
inline void glideCoefficients(MasteringDSPMath::BiquadCoefficients& current,
                              const MasteringDSPMath::BiquadCoefficients& target, float step) noexcept {
    current.b0 += step * (target.b0 - current.b0);
    current.b1 += step * (target.b1 - current.b1);
    current.b2 += step * (target.b2 - current.b2);
    current.a1 += step * (target.a1 - current.a1);
    current.a2 += step * (target.a2 - current.a2);
}

}  // namespace velmar::live
