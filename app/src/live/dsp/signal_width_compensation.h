#pragma once
// The loudness compensation of the width stage (processing revisions 2 and above): energy
// trackers of the signal before and after the width change (400 ms) and a gain (300 ms glide)
// that only ever lowers the level, by at most 3 dB, so that widening does not sound louder.
// Render thread value type.
#include <algorithm>
#include <cmath>

namespace velmar::live {

struct SignalWidthCompensation {
    static constexpr double MAX_CUT = 0.7079457843841379;  // 10^(-3/20)

    double inputEnergy = 0.0;
    double outputEnergy = 0.0;
    double gain = 1.0;
    double target = 1.0;
    int phase = 0;  // 0..31: the target is renewed every 32 samples
    double energyCoefficient = 0.0;
    double gainCoefficient = 0.0;
    double rate = 0.0;

    // Per buffer: a new rate (at least 8000 Hz, 48000 when not finite) sets the coefficients and
    // starts afresh.
    void prepare(double sampleRate) noexcept {
        const double r = std::isfinite(sampleRate) ? std::max(sampleRate, 8000.0) : 48000.0;
        if (r == rate) return;
        rate = r;
        energyCoefficient = std::exp(-1.0 / (0.4 * r));
        gainCoefficient = std::exp(-1.0 / (0.3 * r));
        clear();
    }

    // The gain for one sample of the mid signal with its side before and after the width change.
    double process(double mid, double side, double newSide) noexcept {
        const double e = energyCoefficient;
        inputEnergy = (1.0 - e) * (mid * mid + side * side) + e * inputEnergy;
        outputEnergy = (1.0 - e) * (mid * mid + newSide * newSide) + e * outputEnergy;
        if (phase == 0) {
            target = inputEnergy > 1e-14 && inputEnergy < outputEnergy
                         ? std::max(std::sqrt(inputEnergy / outputEnergy), MAX_CUT)
                         : 1.0;
        }
        phase = (phase + 1) % 32;
        gain = gainCoefficient * gain + (1.0 - gainCoefficient) * target;
        // The glide stalls a few steps short of its target in double precision; it lands on it
        // once within 1e-9 (far below hearing), so returning to unity gain is exactly neutral.
        if (std::fabs(gain - target) < 1e-9) gain = target;
        return gain;
    }

    // Energies and phase 0, gain and target 1; the coefficients and rate stay.
    void clear() noexcept {
        inputEnergy = outputEnergy = 0.0;
        gain = target = 1.0;
        phase = 0;
    }
};

}  // namespace velmar::live
