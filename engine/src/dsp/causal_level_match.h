#pragma once
// Causal, stereo-linked level match of a processed signal to its dry companion, as the live
// circuits compute it: one-pole smoothed energies of both, a clamped gain target set once per
// 64 frames and a smoothed gain that starts at exactly 1. Any thread; an object belongs to
// one thread at a time.
#include <cstddef>

namespace velmar::dsp {

struct CausalLevelMatchSettings {
    double energy_sec;  // time constant of the energy smoothers
    double gain_sec;    // time constant of the gain smoother
    double min_gain;
    double max_gain;
    double floor;  // both energies must exceed this for a target other than 1
};

// The colour circuits' compensation: 750 ms energies, 200 ms gain, 0.5 .. 2, floor 1e-12.
inline constexpr CausalLevelMatchSettings COLOR_LEVEL_MATCH{0.75, 0.2, 0.5, 2.0, 1e-12};
// Analog depth's: 116 ms energies, 90 ms gain, 0.72 .. 1.35, floor 1e-10.
inline constexpr CausalLevelMatchSettings ANALOG_DEPTH_LEVEL_MATCH{0.116, 0.09, 0.72, 1.35, 1e-10};

// Frames per gain decision.
inline constexpr std::size_t LEVEL_MATCH_BLOCK_FRAMES = 64;

class CausalLevelMatch {
public:
    CausalLevelMatch(double fs, const CausalLevelMatchSettings& settings);

    // Gain for the next frame, from the frame's mean-over-channels squared dry and wet
    // samples. Energies: e = a v + (1 - a) e, a = 1 - exp(-1 / (fs energy_sec)), from 0. At
    // frames 63, 127, ... the target becomes clamp(sqrt(e_dry / e_wet), min_gain, max_gain)
    // when both energies exceed the floor, else 1; it holds from that frame for 64 frames
    // (frames 0 to 62 hold 1). The gain is the held target smoothed by g = b t + (1 - b) g,
    // b = 1 - exp(-1 / (fs gain_sec)), from g = 1.
    double operator()(double dry_power, double wet_power);

private:
    CausalLevelMatchSettings settings_;
    double energy_coeff_;
    double gain_coeff_;
    double e_dry_ = 0.0;
    double e_wet_ = 0.0;
    double target_ = 1.0;
    double gain_ = 1.0;
    std::size_t frame_ = 0;
};

}  // namespace velmar::dsp
