#include "live/dsp/saturator_math.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>

#include "laws/saturator_lowpass.h"
#include "live/dsp/ln_cosh.h"
#include "live/dsp/partitioned_fir.h"

namespace velmar::live::SaturatorMath {

using MasteringDSPMath::ColorCurve;

float ADAAState::process(float u, ColorCurve curve, int32_t processingRevision) noexcept {
    if (hasPrevious) {
        const float p = previous;
        previous = u;
        if (std::fabs(u - p) > 1e-4f) {
            const bool precise = clampedProcessingRevision(processingRevision) >= 3;
            const int32_t key = static_cast<int32_t>(curve) * 2 + (precise ? 1 : 0);
            const bool known = antiderivativeKey == key;
            float quotient;
            if (precise) {
                const double du = static_cast<double>(u), dp = static_cast<double>(p);
                const double fu = MasteringDSPMath::colorCurveAntiderivative(curve, du);
                const double fp = known ? previousAntiderivative : MasteringDSPMath::colorCurveAntiderivative(curve, dp);
                previousAntiderivative = fu;
                quotient = static_cast<float>((fu - fp) / (du - dp));
            } else {
                // A float held in a double comes back unchanged.
                const float fu = MasteringDSPMath::colorCurveAntiderivative(curve, u);
                const float fp = known ? static_cast<float>(previousAntiderivative)
                                       : MasteringDSPMath::colorCurveAntiderivative(curve, p);
                previousAntiderivative = static_cast<double>(fu);
                quotient = (fu - fp) / (u - p);
            }
            antiderivativeKey = key;
            if (std::isfinite(quotient)) return quotient;
            return MasteringDSPMath::colorCurveValue(curve, u);
        }
    } else {
        previous = u;
        hasPrevious = true;
    }
    antiderivativeKey = -1;
    return MasteringDSPMath::colorCurveValue(curve, u);
}

std::pair<float, float> ADAAState::processEach(ADAAState& l, ADAAState& r, float ul, float ur, ColorCurve curve,
                                               int32_t processingRevision) noexcept {
    const float yl = l.process(ul, curve, processingRevision);
    return {yl, r.process(ur, curve, processingRevision)};
}

float shapedDrive(float driveSetting) noexcept {
    const float d = std::clamp(driveSetting, 0.0f, 1.0f);
    return 1.0f - std::pow(1.0f - d, 2.7f);
}

BandShaper::BandShaper(float driveSetting, float mix, std::string_view character, float trimDB, bool drive2x) {
    const MasteringDSPMath::ColorCircuit circuit = MasteringDSPMath::colorCircuit(character);
    std::string name(character);
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const float shaped = shapedDrive(driveSetting);
    const float heldMix = std::clamp(mix, 0.0f, 1.0f);
    const float doubling = (drive2x && name != "warm") ? 2.0f : 1.0f;
    curve = circuit.curve;
    drive = 1.0f + doubling * shaped * circuit.multiplier;
    bias = shaped * circuit.biasMax;
    biasShaped = MasteringDSPMath::colorCurveValue(curve, bias * drive);
    blend = std::min(shaped * std::max(circuit.blendMax, 0.0f) * heldMix * (drive2x ? 2.0f : 1.0f), 1.0f);
    trimGain = trimDB < 12.0f ? std::pow(10.0f, std::max(trimDB, -12.0f) / 20.0f) : 3.981072f;
    active = driveSetting > 0.0f && mix > 0.0f;
}

float BandShaper::shapeCorrection(float x, ADAAState& adaa, int32_t processingRevision) const noexcept {
    if (!active) {
        adaa.reset();
        return 0.0f;
    }
    const float u = (x + bias) * drive;
    const float y = adaa.process(u, curve, processingRevision);
    return trimGain * blend * ((y - biasShaped) / drive - x);
}

namespace {

ButterworthCoefficients butterworth(bool lowpass, float frequency, float sampleRate) {
    const double rate = sampleRate;
    const double fc = std::min(std::max(static_cast<double>(frequency), rate * 1e-4), rate * 0.5 * 0.999);
    const double w = 2.0 * std::numbers::pi * fc / rate;
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double norm = 1.0 + alpha;
    ButterworthCoefficients c;
    if (lowpass) {
        c.b0 = static_cast<float>((1.0 - cosw) / (2.0 * norm));
        c.b1 = static_cast<float>((1.0 - cosw) / norm);
    } else {
        c.b0 = static_cast<float>((1.0 + cosw) / (2.0 * norm));
        c.b1 = static_cast<float>(-(1.0 + cosw) / norm);
    }
    c.b2 = c.b0;
    c.a1 = static_cast<float>(-2.0 * cosw / norm);
    c.a2 = static_cast<float>((1.0 - alpha) / norm);
    return c;
}

}  // namespace

ButterworthCoefficients ButterworthCoefficients::lowpass(float frequency, float sampleRate) {
    return butterworth(true, frequency, sampleRate);
}

ButterworthCoefficients ButterworthCoefficients::highpass(float frequency, float sampleRate) {
    return butterworth(false, frequency, sampleRate);
}

Bands Splitter::process(float x, const SplitCoefficients& c) noexcept {
    const float r = highA.process(x, c.hp1);
    const float l = lowA.process(x, c.lp1);
    Bands bands;
    bands.mid = lowB.process(r, c.lp2);
    bands.high = highB.process(r, c.hp2);
    bands.low = alignLow.process(l, c.lp2) + alignHigh.process(l, c.hp2);
    return bands;
}

void Splitter::reset() noexcept {
    for (LR4State* s : {&lowA, &highA, &lowB, &highB, &alignLow, &alignHigh}) s->reset();
}

Bands FIRState::process(float x, std::span<const float, TAPS> kernel1, std::span<const float, TAPS> kernel2) noexcept {
    history[static_cast<std::size_t>(write)] = x;
    float y1 = 0.0f, y2 = 0.0f;
    // history[(write - j) mod 513] for j = 0..512: first the run write..0, then 512..write+1.
    int j = 0;
    for (int i = write; i >= 0; --i, ++j) {
        const float h = history[static_cast<std::size_t>(i)];
        y1 += kernel1[static_cast<std::size_t>(j)] * h;
        y2 += kernel2[static_cast<std::size_t>(j)] * h;
    }
    for (int i = TAPS - 1; i > write; --i, ++j) {
        const float h = history[static_cast<std::size_t>(i)];
        y1 += kernel1[static_cast<std::size_t>(j)] * h;
        y2 += kernel2[static_cast<std::size_t>(j)] * h;
    }
    const float d = history[static_cast<std::size_t>((write - 256 + TAPS) % TAPS)];
    write = (write + 1) % TAPS;
    return {y1, y2 - y1, d - y2};
}

std::vector<float> makeLowpassKernel(float frequency, float sampleRate, int taps) {
    if (taps <= 0) return {};
    std::vector<float> kernel(static_cast<std::size_t>(taps));
    laws::saturator_lowpass(static_cast<double>(sampleRate), static_cast<double>(frequency), std::span<float>(kernel));
    return kernel;
}

std::vector<float> makePrecisionLowpassKernel(float frequency, float sampleRate) {
    std::vector<float> kernel(laws::precision_saturator_length(static_cast<double>(sampleRate)));
    laws::precision_saturator_lowpass(static_cast<double>(sampleRate), static_cast<double>(frequency),
                                      std::span<float>(kernel));
    return kernel;
}

}  // namespace velmar::live::SaturatorMath
