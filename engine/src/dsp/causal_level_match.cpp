#include "dsp/causal_level_match.h"

#include <algorithm>
#include <cmath>

namespace velmar::dsp {

CausalLevelMatch::CausalLevelMatch(double fs, const CausalLevelMatchSettings& settings)
    : settings_(settings),
      energy_coeff_(1.0 - std::exp(-1.0 / (fs * settings.energy_sec))),
      gain_coeff_(1.0 - std::exp(-1.0 / (fs * settings.gain_sec))) {}

double CausalLevelMatch::operator()(double dry_power, double wet_power) {
    e_dry_ = energy_coeff_ * dry_power + (1.0 - energy_coeff_) * e_dry_;
    e_wet_ = energy_coeff_ * wet_power + (1.0 - energy_coeff_) * e_wet_;
    if (frame_ % LEVEL_MATCH_BLOCK_FRAMES == LEVEL_MATCH_BLOCK_FRAMES - 1) {
        target_ = (e_dry_ > settings_.floor && e_wet_ > settings_.floor)
                      ? std::clamp(std::sqrt(e_dry_ / e_wet_), settings_.min_gain, settings_.max_gain)
                      : 1.0;
    }
    ++frame_;
    gain_ = gain_coeff_ * target_ + (1.0 - gain_coeff_) * gain_;
    return gain_;
}

}  // namespace velmar::dsp
