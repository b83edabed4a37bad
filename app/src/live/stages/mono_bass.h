#pragma once
// Mono bass: the side signal below the cutoff is removed by a 64-bit Butterworth high-pass.
// Coefficient changes glide over 4 ms and switching on or off fades over 10 ms, so neither
// clicks; after a reset the first buffer takes the target coefficients and blend at once.
// Render thread only.
#include "live/dsp/mono_bass_coefficients.h"

namespace velmar::live {

struct MonoBassState {
    double z1 = 0.0, z2 = 0.0;
};

struct MonoBassStage {
    MonoBassCoefficients bassHP;         // target
    MonoBassCoefficients bassHPCurrent;  // in use
    bool bassHPReady = false;
    // The coefficients in use differ from the target: found by `prepare` and after each glide
    // step, the only places either changes, so a sample at rest compares no coefficients.
    bool bassHPGliding = false;
    float bassOutputMix = 0.0f;
    MonoBassState bassSideHP;
    float targetBlend = 0.0f;
    double coefficientGlide = 0.0;
    float mixStep = 0.0f;

    // Per buffer: the designed high-pass (from the crossover configuration) and whether mono
    // bass is on (chain active and a frequency above 1 Hz).
    void prepare(const MonoBassCoefficients& target, bool on, double sampleRate) noexcept;
    void process(float& left, float& right) noexcept;
    void reset() noexcept;
};

}  // namespace velmar::live
