#pragma once
// Peak envelope followers for non-negative detector signals. Pure functions, any thread.
#include <algorithm>
#include <span>
#include <vector>

namespace velmar::dsp {

// Instant attack, exponential release of a non-negative amount (a gain reduction), one value
// at a time: held = max(amount, held x decay), from 0. The release follower of the compressor
// and of the limiter; each gives its own decay (exp(-1 / release time in samples)).
struct DecayingHold {
    double decay;
    double held = 0.0;

    explicit DecayingHold(double decay_per_sample) : decay(decay_per_sample) {}
    double push(double amount) {
        held = std::max(amount, held * decay);
        return held;
    }
};

// Asymmetric peak envelope in 64-bit: fast = one-pole smoothing of det with
// one_pole_coeff(attack_ms, fs); slow = one-pole smoothing of fast (not of det) with
// one_pole_coeff(release_ms, fs); envelope = max(fast, slow) per sample. Both smoothers
// start from 0. It rises with the attack time and, once the input falls, decays no faster
// than the release smoother.
std::vector<double> asym_envelope(std::span<const double> det, double fs, double attack_ms, double release_ms);

// asym_envelope one value at a time (the same operations), for callers that use each
// envelope value at once instead of holding the whole envelope.
class AsymEnvelope {
public:
    AsymEnvelope(double fs, double attack_ms, double release_ms);
    double push(double det) {
        fast_ = g_fast_ * det + a_fast_ * fast_;
        slow_ = g_slow_ * fast_ + a_slow_ * slow_;
        return std::max(fast_, slow_);
    }

private:
    double a_fast_, a_slow_, g_fast_, g_slow_;
    double fast_ = 0.0, slow_ = 0.0;
};

// Carried state of one_pole_envelope for chunked use (both smoothers start at 0).
struct OnePoleEnvelopeState {
    float rise = 0.0f;
    float fall = 0.0f;
};

// Parallel one-pole envelope in 32-bit floats: coefficients rise = exp(-1 / max(1, fs *
// rise_seconds)) and fall = exp(-1 / max(1, fs * fall_seconds)) rounded to float (a time
// constant never drops below one sample); two one-pole smoothers y = (1 - c) x + c y, both
// fed by the input (converted to float) and computed in float; envelope = max of the two.
// With `state`, the smoothers continue from it and it is updated, so chunks give the same
// result as one call on the whole signal.
std::vector<float> one_pole_envelope(std::span<const float> values, double fs, double rise_seconds,
                                      double fall_seconds, OnePoleEnvelopeState* state = nullptr);
std::vector<float> one_pole_envelope(std::span<const double> values, double fs, double rise_seconds,
                                      double fall_seconds, OnePoleEnvelopeState* state = nullptr);

}  // namespace velmar::dsp
