#pragma once
// The running mean-square level of a compressor's input, so a threshold can follow the program's
// level relative to the level the settings were computed for. Starts from a seed level the first
// time it runs. Plain value type; render thread.
#include <algorithm>
#include <cmath>
#include <optional>

#include "live/dsp/float_log_exp.h"

namespace velmar::live {

struct CompressorLevelReference {
    // 10 / log2 10: 10 log10 p is this times log2 p.
    static constexpr float kDecibelsPerPowerOctave = 3.0102999566398120f;
    std::optional<double> power;  // absent until seeded

    // Returns the running level in dB, -60..0. seedDB (clamped to -60..0) seeds the power on the
    // first call; coefficient is the one-pole power-average coefficient. The decibels come from
    // log2Float of the power: within 2e-5 dB of the double logarithm, a few float roundings at
    // these levels, and a double log10 per sample was the dynamics section's largest cost.
    float process(float left, float right, float seedDB, double coefficient) noexcept {
        advance(left, right, seedDB, coefficient);
        return level();
    }
    // The power's step alone, for a caller that needs no level this sample: the power is left as
    // `process` leaves it, and the logarithm, the larger part of the cost, is not taken.
    void advance(float left, float right, float seedDB, double coefficient) noexcept {
        if (!power) power = std::pow(10.0, std::clamp(static_cast<double>(seedDB), -60.0, 0.0) / 10.0);
        const double l = left;
        const double r = right;
        power = (1.0 - coefficient) * (l * l + r * r) / 2.0 + coefficient * *power;
    }
    // The level in dB of the power as it stands (-60 before the first step).
    float level() const noexcept {
        if (!power || *power <= 1e-6) return -60.0f;  // the floor exactly, as the direct form holds it
        const float octaves = log2Float(static_cast<float>(*power));
        return std::clamp(kDecibelsPerPowerOctave * octaves, -60.0f, 0.0f);
    }
    void reset() noexcept { power.reset(); }
};

}  // namespace velmar::live
