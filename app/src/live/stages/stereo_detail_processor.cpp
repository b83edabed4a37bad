#include "live/stages/stereo_detail_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "live/dsp/live_kernel.h"

namespace velmar::live {
namespace {

double amountOf(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 0.5) : 0.2; }

double detailRate(double sampleRate) { return std::max(std::isfinite(sampleRate) ? sampleRate : 8000.0, 8000.0); }

float allpass(float a, float& state, float x) {
    const float y = a * x + state;
    state = x - a * y;
    return y;
}

}  // namespace

StereoDetailStageSettings StereoDetailStageSettings::sanitized() const {
    return {recoverEnabled, amountOf(recover), stereoizeEnabled, amountOf(stereoize)};
}

MasteringDSPMath::PreciseBiquadCoefficients stereoDetailHighpass(double sampleRate) {
    const double r = detailRate(sampleRate);
    const double f = 0.49 * r <= 250.0 ? std::max(0.49 * r, 10.0) : 250.0;
    const double w = 2.0 * std::numbers::pi * f / r;
    const double alpha = std::sin(w) / 1.41421356236;
    const double t = 1.0 / std::max(1.0 + alpha, 1e-12);
    const double c = std::cos(w);
    return {(1.0 + c) / 2.0 * t, -(1.0 + c) * t, (1.0 + c) / 2.0 * t, -2.0 * c * t, (1.0 - alpha) * t};
}

float firstOrderAllpassCoefficient(double frequency, double sampleRate) {
    const double t = std::tan(frequency * std::numbers::pi / detailRate(sampleRate));
    return static_cast<float>((t - 1.0) / (t + 1.0));
}

void StereoDetailProcessor::prepare(const StereoDetailStageSettings& wanted, double sampleRate) noexcept {
    const StereoDetailStageSettings s = wanted.sanitized();
    const double r = detailRate(sampleRate);
    if (ready && lastSettings == s && r == lastRate) return;
    lastSettings = s;
    lastRate = r;
    hp = stereoDetailHighpass(r);
    a1 = firstOrderAllpassCoefficient(700.0, r);
    a2 = firstOrderAllpassCoefficient(2300.0, r);
    targetRecover = s.recoverEnabled ? static_cast<float>(s.recover) : 0.0f;
    targetStereoize = s.stereoizeEnabled ? static_cast<float>(s.stereoize) : 0.0f;
    step = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * r)));
    if (!ready) {
        recover = targetRecover;
        stereoize = targetStereoize;
        ready = true;
    }
}

VELMAR_LIVE_KERNEL
std::pair<float, float> StereoDetailProcessor::process(float left, float right, float lostSide) noexcept {
    recover += step * (targetRecover - recover);
    stereoize += step * (targetStereoize - stereoize);
    const float mid = (left + right) / 2.0f;
    typedef double Pair __attribute__((vector_size(16)));
    const Pair x = {static_cast<double>(mid), static_cast<double>(lostSide)};
    Pair z1, z2;
    std::memcpy(&z1, hpZ1, sizeof z1);
    std::memcpy(&z2, hpZ2, sizeof z2);
    const Pair y = z1 + hp.b0 * x;
    const Pair next1 = z2 + hp.b1 * x - hp.a1 * y, next2 = hp.b2 * x - hp.a2 * y;
    std::memcpy(hpZ1, &next1, sizeof next1);
    std::memcpy(hpZ2, &next2, sizeof next2);
    const float m = static_cast<float>(y[0]);
    const float q = static_cast<float>(y[1]);
    const float m1 = allpass(a1, apMid1, m);
    const float m2 = allpass(a2, apMid2, m1);
    const float q1 = allpass(a1, apLost, q);
    if (recover == 0.0f && stereoize == 0.0f) return {left, right};
    const float newMid = mid + recover * q1;
    const float newSide = (left - right) / 2.0f + stereoize * (m2 - m) / 2.0f;
    return {newMid + newSide, newMid - newSide};
}

void StereoDetailProcessor::reset() noexcept {
    hpZ1[0] = hpZ1[1] = hpZ2[0] = hpZ2[1] = 0.0;
    apMid1 = apMid2 = apLost = 0.0f;
    ready = false;
}

}  // namespace velmar::live
