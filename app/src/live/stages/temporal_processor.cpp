#include "live/stages/temporal_processor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "live/dsp/live_kernel.h"

namespace velmar::live {
namespace {

using Precise = MasteringDSPMath::PreciseBiquadCoefficients;

double finiteClamp(double value, double lo, double hi, double fallback) {
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

// The frequency of a shelf at rate r (at least 8000 Hz): within 10 Hz..0.49 r.
double shelfFrequency(double wanted, double r) { return std::max(std::min(wanted, 0.49 * r), 10.0); }

struct ShelfTerms {
    double A, cosw, twoSqrtAAlpha;
};

ShelfTerms shelfTerms(double gainDB, double frequency, double r) {
    const double A = std::pow(10.0, std::clamp(gainDB, -24.0, 24.0) / 40.0);
    const double w = 2.0 * std::numbers::pi * frequency / r;
    const double alpha = std::sin(w) / 1.41421356236;
    return {A, std::cos(w), 2.0 * std::sqrt(A) * alpha};
}

void temporalProcessorGlide(double& value, double target, double step) { value += step * (target - value); }

// ln cosh v, the antiderivative of tanh, written to stay finite for large |v|.
double logCosh(double v) {
    const double a = std::fabs(v);
    return a + std::log1p(std::exp(-2.0 * a)) - std::numbers::ln2;
}

}  // namespace

TemporalChannelStageSettings TemporalChannelStageSettings::sanitized() const {
    return {finiteClamp(bassDB, -3.0, 3.0, 0.0), finiteClamp(trebleDB, -3.0, 3.0, 0.0),
            finiteClamp(color, 0.0, 0.5, 0.0), finiteClamp(width, 0.5, 1.5, 1.0)};
}

TemporalStageSettings TemporalStageSettings::sanitized() const {
    TemporalStageSettings s;
    s.enabled = enabled;
    s.sensitivity = finiteClamp(sensitivity, 0.0, 1.0, 0.5);
    s.transient = transient.sanitized();
    s.sustain = sustain.sanitized();
    return s;
}

Precise temporalLowShelf(double gainDB, double sampleRate) {
    const double r = std::max(std::isfinite(sampleRate) ? sampleRate : 8000.0, 8000.0);
    const auto [A, c, s] = shelfTerms(gainDB, shelfFrequency(180.0, r), r);
    const double d = 1.0 / std::max((A + 1.0) + (A - 1.0) * c + s, 1e-12);
    return {A * ((A + 1.0) - (A - 1.0) * c + s) * d, 2.0 * A * ((A - 1.0) - (A + 1.0) * c) * d,
            A * ((A + 1.0) - (A - 1.0) * c - s) * d, -2.0 * ((A - 1.0) + (A + 1.0) * c) * d,
            ((A + 1.0) + (A - 1.0) * c - s) * d};
}

Precise temporalHighShelf(double gainDB, double sampleRate) {
    const double r = std::max(std::isfinite(sampleRate) ? sampleRate : 8000.0, 8000.0);
    const auto [A, c, s] = shelfTerms(gainDB, shelfFrequency(std::min(0.35 * r, 4000.0), r), r);
    const double d = 1.0 / std::max((A + 1.0) - (A - 1.0) * c + s, 1e-12);
    return {A * ((A + 1.0) + (A - 1.0) * c + s) * d, -2.0 * A * ((A - 1.0) + (A + 1.0) * c) * d,
            A * ((A + 1.0) + (A - 1.0) * c - s) * d, 2.0 * ((A - 1.0) - (A + 1.0) * c) * d,
            ((A + 1.0) - (A - 1.0) * c - s) * d};
}

double TemporalColorState::process(double x, double drive) noexcept {
    const double u = x * drive;
    const double p = previous.value_or(u);
    previous = u;
    if (std::fabs(u - p) > 1e-4) return (logCosh(u) - logCosh(p)) / (u - p) / drive;
    return std::tanh(u) / drive;
}

void TemporalProcessor::Channel::configure(const TemporalChannelStageSettings& s, double sampleRate,
                                           bool immediate) noexcept {
    bassTarget = temporalLowShelf(s.bassDB, sampleRate);
    trebleTarget = temporalHighShelf(s.trebleDB, sampleRate);
    wantedColor = static_cast<float>(s.color);
    wantedWidth = static_cast<float>(s.width);
    if (immediate) {
        bass = bassTarget;
        treble = trebleTarget;
        color = wantedColor;
        width = wantedWidth;
    }
}

std::pair<float, float> TemporalProcessor::Channel::process(float left, float right, float glideStep) noexcept {
    const double k = glideStep;
    for (auto [current, target] : {std::pair{&bass, &bassTarget}, std::pair{&treble, &trebleTarget}}) {
        temporalProcessorGlide(current->b0, target->b0, k);
        temporalProcessorGlide(current->b1, target->b1, k);
        temporalProcessorGlide(current->b2, target->b2, k);
        temporalProcessorGlide(current->a1, target->a1, k);
        temporalProcessorGlide(current->a2, target->a2, k);
    }
    color += glideStep * (wantedColor - color);
    width += glideStep * (wantedWidth - width);

    const float cL = static_cast<float>(highL.process(static_cast<float>(lowL.process(left, bass)), treble));
    const float cR = static_cast<float>(highR.process(static_cast<float>(lowR.process(right, bass)), treble));

    // Colour: the saturated sample against the mean of this and the previous shelf output (the
    // half-sample delay of the anti-aliased shaper).
    const double drive = 1.0 + 6.0 * double(color);
    const float pL = previousL.value_or(cL), pR = previousR.value_or(cR);
    const float outL = cL + color * (static_cast<float>(colorL.process(cL, drive)) - (pL + cL) / 2.0f);
    const float outR = cR + color * (static_cast<float>(colorR.process(cR, drive)) - (pR + cR) / 2.0f);
    previousL = cL;
    previousR = cR;

    const float mid = (outL + outR) / 2.0f;
    const float side = (outL - outR) / 2.0f * width;
    return {mid + side, mid - side};
}

void TemporalProcessor::prepare(const TemporalStageSettings& wanted, double sampleRate) noexcept {
    const TemporalStageSettings s = wanted.sanitized();
    const double r = std::max(std::isfinite(sampleRate) ? sampleRate : 8000.0, 8000.0);
    if (ready && lastSettings == s && r == lastRate) return;
    lastSettings = s;
    lastRate = r;
    fastC = std::exp(-1.0 / (0.002 * r));
    slowC = std::exp(-1.0 / (0.06 * r));
    maskC = std::exp(-1.0 / (0.001 * r));
    step = static_cast<float>(1.0 - std::exp(-1.0 / (0.01 * r)));
    sensitivity = s.sensitivity;
    wantedMix = s.enabled ? 1.0f : 0.0f;
    transient.configure(s.transient, r, !ready);
    sustain.configure(s.sustain, r, !ready);
    if (!ready) {
        mix = wantedMix;
        ready = true;
    }
}

VELMAR_LIVE_KERNEL
std::pair<float, float> TemporalProcessor::process(float left, float right) noexcept {
    const double p = std::max(std::fabs(left), std::fabs(right));
    fast = fastC * fast + (1.0 - fastC) * p;
    slow = slowC * slow + (1.0 - slowC) * p;
    double e = 0.0;
    if (fast > 3e-5) e = std::clamp(3.0 * (fast - (1.6 - 0.8 * sensitivity) * slow) / fast, 0.0, 1.0);
    mask = maskC * mask + (1.0 - maskC) * e;
    transientAmount = static_cast<float>(mask);

    mix += step * (wantedMix - mix);
    if (wantedMix == 0.0f && mix < 1e-5f) {
        mix = 0.0f;
        return {left, right};
    }
    const float m = static_cast<float>(mask);
    const auto [tL, tR] = transient.process(left * m, right * m, step);
    const auto [sL, sR] = sustain.process(left * (1.0f - m), right * (1.0f - m), step);
    return {left + mix * (tL + sL - left), right + mix * (tR + sR - right)};
}

void TemporalProcessor::reset() noexcept {
    transient = Channel{};
    sustain = Channel{};
    fast = slow = mask = 0.0;
    mix = 0.0f;
    transientAmount = 0.0f;
    ready = false;
}

}  // namespace velmar::live
