#include "dsp/envelope.h"

#include <algorithm>
#include <cmath>

#include "dsp/iir_filter.h"

namespace velmar::dsp {

AsymEnvelope::AsymEnvelope(double fs, double attack_ms, double release_ms)
    : a_fast_(one_pole_coeff(attack_ms, fs)),
      a_slow_(one_pole_coeff(release_ms, fs)),
      g_fast_(1.0 - a_fast_),
      g_slow_(1.0 - a_slow_) {}

std::vector<double> asym_envelope(std::span<const double> det, double fs, double attack_ms, double release_ms) {
    AsymEnvelope envelope(fs, attack_ms, release_ms);
    std::vector<double> env(det.size());
    for (std::size_t i = 0; i < det.size(); ++i) env[i] = envelope.push(det[i]);
    return env;
}

namespace {

float envelope_coeff(double fs, double seconds) {
    return static_cast<float>(std::exp(-1.0 / std::max(1.0, fs * seconds)));
}

template <class T>
std::vector<float> parallel_envelope(std::span<const T> values, double fs, double rise_seconds, double fall_seconds,
                                     OnePoleEnvelopeState* state) {
    const float c_rise = envelope_coeff(fs, rise_seconds);
    const float c_fall = envelope_coeff(fs, fall_seconds);
    const float g_rise = 1.0f - c_rise;
    const float g_fall = 1.0f - c_fall;
    float rise = state ? state->rise : 0.0f;
    float fall = state ? state->fall : 0.0f;
    std::vector<float> env(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto x = static_cast<float>(values[i]);
        rise = g_rise * x + c_rise * rise;
        fall = g_fall * x + c_fall * fall;
        env[i] = std::max(rise, fall);
    }
    if (state) *state = {rise, fall};
    return env;
}

}  // namespace

std::vector<float> one_pole_envelope(std::span<const float> values, double fs, double rise_seconds,
                                      double fall_seconds, OnePoleEnvelopeState* state) {
    return parallel_envelope(values, fs, rise_seconds, fall_seconds, state);
}

std::vector<float> one_pole_envelope(std::span<const double> values, double fs, double rise_seconds,
                                      double fall_seconds, OnePoleEnvelopeState* state) {
    return parallel_envelope(values, fs, rise_seconds, fall_seconds, state);
}

}  // namespace velmar::dsp
