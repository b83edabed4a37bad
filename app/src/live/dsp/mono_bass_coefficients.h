#pragma once
// The 64-bit Butterworth high-pass of the mono-bass stage (the side signal below the cutoff is
// removed). Pure design; any thread.
#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmar::live {

struct MonoBassCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    bool operator==(const MonoBassCoefficients&) const = default;

    // At rates of 8000 Hz and above the cutoff is held to 10 Hz..0.49 x rate; below, the design
    // runs at a nominal 8000 Hz with cutoffs of 3920 Hz and above placed at 3920 Hz.
    static MonoBassCoefficients highpass(double frequency, double sampleRate) noexcept {
        const double pi = std::numbers::pi;
        double w = 0.0;
        if (sampleRate >= 8000.0) w = 2.0 * pi * std::max(std::min(frequency, 0.49 * sampleRate), 10.0) / sampleRate;
        else w = frequency < 3920.0 ? 2.0 * pi * std::max(frequency, 10.0) / 8000.0 : 2.0 * pi * 3920.0 / 8000.0;
        const double cosw = std::cos(w);
        const double alpha = std::sin(w) / std::numbers::sqrt2;
        const double g = 1.0 / (1.0 + alpha);
        return {(1.0 + cosw) / 2.0 * g, -(1.0 + cosw) * g, (1.0 + cosw) / 2.0 * g, -2.0 * cosw * g, (1.0 - alpha) * g};
    }
};

}  // namespace velmar::live
