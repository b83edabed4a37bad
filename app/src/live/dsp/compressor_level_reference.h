#pragma once
// The running mean-square level of a compressor's input, so a threshold can follow the program's
// level relative to the level the settings were computed for. Starts from a seed level the first
// time it runs. Plain value type; render thread.
#include <algorithm>
#include <cmath>
#include <optional>

namespace velmar::live {

struct CompressorLevelReference {
    std::optional<double> power;  // absent until seeded

    // Returns the running level in dB, -60..0. seedDB (clamped to -60..0) seeds the power on the
    // first call; coefficient is the one-pole power-average coefficient.
    float process(float left, float right, float seedDB, double coefficient) noexcept {
        if (!power) power = std::pow(10.0, std::clamp(static_cast<double>(seedDB), -60.0, 0.0) / 10.0);
        const double l = left;
        const double r = right;
        power = (1.0 - coefficient) * (l * l + r * r) / 2.0 + coefficient * *power;
        return static_cast<float>(std::clamp(10.0 * std::log10(std::max(*power, 1e-6)), -60.0, 0.0));
    }
    void reset() noexcept { power.reset(); }
};

}  // namespace velmar::live
