#include "live/stages/analog_depth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

#include "live/dsp/float_lanes.h"
#include "live/dsp/live_kernel.h"

namespace velmar::live {

using MasteringDSPMath::ColorCurve;

std::optional<AnalogDepthEra> analogDepthEra(std::string_view raw) {
    if (raw == "modern") return AnalogDepthEra::modern;
    if (raw == "console") return AnalogDepthEra::console;
    if (raw == "tape") return AnalogDepthEra::tape;
    if (raw == "vintage") return AnalogDepthEra::vintage;
    return std::nullopt;
}

std::string_view rawValue(AnalogDepthEra era) {
    switch (era) {
        case AnalogDepthEra::console: return "console";
        case AnalogDepthEra::tape: return "tape";
        case AnalogDepthEra::vintage: return "vintage";
        case AnalogDepthEra::modern: break;
    }
    return "modern";
}

AnalogDepthLiveParameters AnalogDepthLiveParameters::make(float depth, float weight, float dimension, float motion,
                                                          int32_t era, bool drive2x, bool colorDeltaListen,
                                                          float sampleRate) noexcept {
    constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
    const float rate = sampleRate;
    const auto timeStep = [rate](float seconds) { return 1.0f - std::exp(-1.0f / (seconds * rate)); };
    const auto cornerStep = [rate, TWO_PI](float hz) { return 1.0f - std::exp(-TWO_PI * hz / rate); };
    AnalogDepthLiveParameters p;
    p.amount = colorDeltaListen ? 0.0f : std::clamp(depth, 0.0f, 1.0f);
    p.weight = std::clamp(weight, 0.0f, 1.0f);
    p.dimension = std::clamp(dimension, 0.0f, 1.0f);
    p.motion = std::clamp(motion, 0.0f, 1.0f);
    p.era = era;
    p.drive2x = drive2x;
    p.controlStep = timeStep(0.024f);
    p.subStep = cornerStep(35.0f);
    p.lowStep = cornerStep(1250.0f);
    p.crossStep = cornerStep(950.0f);
    p.attackStep = timeStep(0.0012f);
    p.releaseStep = timeStep(0.028f);
    p.slowStep = timeStep(0.24f);
    p.gainStep = timeStep(0.09f);
    p.energyStep = timeStep(0.116f);
    p.dcCoefficient = std::exp(-TWO_PI * 5.0f / rate);
    p.motionStep = cornerStep(120.0f);
    return p;
}

namespace {

struct EraConstants {
    ColorCurve curve;
    float offset, drive, q, r;
};

EraConstants eraConstants(int32_t era, float a, float h, float d2) {
    switch (era) {
        case 1: return {ColorCurve::firm, 0.042f * a, 1.0f + d2 * h, 0.82f, 0.72f};
        case 2: return {ColorCurve::soft, 0.055f * a, 1.0f + 0.88f * d2 * h, 1.12f, 0.62f};
        case 3: return {ColorCurve::iron, 0.065f * a, 1.0f + 1.18f * d2 * h, 1.0f, 1.0f};
        default: return {ColorCurve::soft, 0.018f * a, 1.0f + 0.72f * d2 * h, 0.62f, 0.45f};
    }
}

}  // namespace

VELMAR_LIVE_KERNEL
std::pair<float, float> AnalogDepthCircuitProcessor::process(std::pair<float, float> x,
                                                             const AnalogDepthLiveParameters& p) noexcept {
    const auto [L, R] = x;
    smoothedAmount += p.controlStep * (p.amount - smoothedAmount);
    smoothedWeight += p.controlStep * (p.weight - smoothedWeight);
    smoothedDimension += p.controlStep * (p.dimension - smoothedDimension);
    smoothedMotion += p.controlStep * (p.motion - smoothedMotion);
    const float a = smoothedAmount, w = smoothedWeight, d = smoothedDimension, m = smoothedMotion;

    if (a < 1e-5f && p.amount <= 0.0f) {
        dcL.process(0.0f, p.dcCoefficient);
        dcR.process(0.0f, p.dcCoefficient);
        gainMatcher = AnalogDepthGainMatcher{};
        motionRests = true;
        return x;
    }

    const auto bitsOf = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    AnalogDepthControlValues& k = controls;
    // The four smoothed controls' bits against those the values were taken for, in one lane
    // comparison: one by one each was a lane taken out and a test.
    FloatLaneMask smoothedBits, heldBits;
    const FloatLanes smoothed = {a, w, d, m};
    std::memcpy(&smoothedBits, &smoothed, sizeof smoothedBits);
    std::memcpy(&heldBits, reinterpret_cast<const char*>(&k) + offsetof(AnalogDepthControlValues, amountBits),
                sizeof heldBits);
    static_assert(offsetof(AnalogDepthControlValues, motionBits) == offsetof(AnalogDepthControlValues, amountBits) +
                                                                        3 * sizeof(uint32_t),
                  "the four controls' bits lie side by side");
    if (!(k.known && laneSigns(smoothedBits == heldBits) == 0xfu && k.era == p.era && k.drive2x == p.drive2x)) {
        float A = std::clamp(a, 0.0f, 1.0f);
        if (A > 0.35f) {
            const float s = (A - 0.35f) / 0.65f;
            A = A * (1.0f + 0.55f * s * s * (3.0f - 2.0f * s));
        }
        const float h = (1.15f * w + 0.55f) * A;
        const float d2 = p.drive2x ? 1.65f : 1.0f;
        const EraConstants era = eraConstants(p.era, A, h, d2);
        k.curve = static_cast<int32_t>(era.curve);
        k.offset = era.offset;
        k.drive = era.drive;
        k.motionShare = 0.42f * era.q * m;
        k.bandReturn = 0.018f * w * A;
        k.shaperShare = std::min((0.03f + 0.06f * w) * A * d2, 0.18f);
        k.crossShare = std::min(0.018f * A * d * era.r, 0.025f);
        k.dipScale = 0.95f * A * m * era.q * (p.drive2x ? 1.35f : 1.0f);
        k.known = true;
        k.amountBits = bitsOf(a);
        k.weightBits = bitsOf(w);
        k.dimensionBits = bitsOf(d);
        k.motionBits = bitsOf(m);
        k.era = p.era;
        k.drive2x = p.drive2x;
    }

    const float e = std::max(std::fabs(L), std::fabs(R));
    fastEnvelope += (e > fastEnvelope ? p.attackStep : p.releaseStep) * (e - fastEnvelope);

    AnalogMotionDetector& md = motionDetector;
    md.lowL += p.motionStep * (L - md.lowL);
    md.lowR += p.motionStep * (R - md.lowR);
    const float v = std::max(std::fabs(L - md.lowL), std::fabs(R - md.lowR));
    md.fast += (v > md.fast ? p.attackStep : p.releaseStep) * (v - md.fast);
    md.slow += p.slowStep * (v - md.slow);
    const float t = md.fast - 1.18f * md.slow;
    const float q = t < 0.0f ? 0.0f : std::min(t / (fastEnvelope <= 1e-6f ? 1e-6f : fastEnvelope), 1.0f);

    const float cL = (0.48f * w + 0.72f) * p.lowStep;
    const FloatLanes steps = {cL, cL, p.subStep, p.subStep};
    FloatLanes first = loadLanes(bandFirst.data()), second = loadLanes(bandSecond.data());
    first += steps * (FloatLanes{L, R, L, R} - first);
    second += steps * (first - second);
    std::memcpy(bandFirst.data(), &first, sizeof first);
    std::memcpy(bandSecond.data(), &second, sizeof second);
    const float bL = second[0] - second[2];
    const float bR = second[1] - second[3];

    const ColorCurve curve = static_cast<ColorCurve>(k.curve);
    const float shapedOffset = this->shapedOffset.of(k.curve, k.offset * k.drive, [&](float v) {
        return MasteringDSPMath::colorCurveValue(curve, v);
    });

    // Always single-precision shaping, whatever the processing revision.
    const auto [sL, sR] = SaturatorMath::ADAAState::processPair(adaaL, adaaR, (bL + k.offset) * k.drive,
                                                                (bR + k.offset) * k.drive, curve, 1);

    const float g = k.bandReturn;
    const float c = (0.72f + k.motionShare * std::min(fastEnvelope / 0.32f, 1.0f)) * k.shaperShare;
    const float addL = g * bL + c * ((sL - shapedOffset) / k.drive - bL);
    const float addR = g * bR + c * ((sR - shapedOffset) / k.drive - bR);
    const float yL = L + dcL.process(addL, p.dcCoefficient);
    const float yR = R + dcR.process(addR, p.dcCoefficient);

    const float dipDB = k.dipScale * q;
    const float G = dipGain.of(0, -dipDB / 20.0f, [](float v) { return std::pow(10.0f, v); });
    transientGain += (G < transientGain ? 0.35f * p.attackStep : 0.35f * p.releaseStep) * (G - transientGain);
    motionGain = std::max(transientGain, 1e-6f);
    motionRests = false;

    const float zL = yL * transientGain;
    const float zR = yR * transientGain;
    crossL += p.crossStep * (zL - crossL);
    crossR += p.crossStep * (zR - crossR);
    const float X = k.crossShare;
    const float outL = zL + X * (crossR - crossL);
    const float outR = zR + X * (crossL - crossR);

    AnalogDepthGainMatcher& gm = gainMatcher;
    // The input's and the output's energies side by side in two double lanes, each lane its own
    // one-pole's steps in their order.
    typedef double Doubles __attribute__((vector_size(16)));
    static_assert(offsetof(AnalogDepthGainMatcher, output) == offsetof(AnalogDepthGainMatcher, input) + sizeof(double),
                  "the two energies lie side by side");
    const double energyStep = p.energyStep;
    const Doubles lefts = {double(L), double(outL)}, rights = {double(R), double(outR)};
    Doubles energies;
    char* const energyBytes = reinterpret_cast<char*>(&gm) + offsetof(AnalogDepthGainMatcher, input);
    std::memcpy(&energies, energyBytes, sizeof energies);
    energies += energyStep * ((lefts * lefts + rights * rights) / 2.0 - energies);
    std::memcpy(energyBytes, &energies, sizeof energies);
    if (++gm.counter >= 64) {
        gm.counter = 0;
        gm.target = (gm.input > 1e-10 && gm.output > 1e-10) ? std::clamp(std::sqrt(gm.input / gm.output), 0.72, 1.35) : 1.0;
    }
    gm.gain += double(p.gainStep) * (gm.target - gm.gain);
    const Doubles out = Doubles{double(outL), double(outR)} * gm.gain;
    return {static_cast<float>(out[0]), static_cast<float>(out[1])};
}

std::pair<float, float> AnalogDepthLiveProcessor::processChanging(std::pair<float, float> x,
                                                                  const AnalogDepthLiveParameters& p) noexcept {
    const AnalogDepthCircuit requested{p.era, p.drive2x};
    if (!activeCircuit) activeCircuit = requested;
    if (!incomingCircuit && requested != *activeCircuit) {
        incoming = active;
        incoming.adaaL.reset();
        incoming.adaaR.reset();
        incomingCircuit = requested;
        priming = 0.0f;
        blend = 0.0f;
    }
    motionOfActive = true;
    if (!incomingCircuit) {
        // No change under way, so the active circuit is the one asked for and `p` is its own
        // parameters: no copy of them on every sample.
        return active.process(x, p);
    }
    AnalogDepthLiveParameters own = p;
    own.era = activeCircuit->era;
    own.drive2x = activeCircuit->drive2x;
    const std::pair<float, float> a = active.process(x, own);

    own.era = incomingCircuit->era;
    own.drive2x = incomingCircuit->drive2x;
    const std::pair<float, float> b = incoming.process(x, own);
    float c = p.controlStep >= 1.0f ? 1.0f : p.controlStep;
    c = std::max(c, 1e-6f);
    if (priming < 1.0f) {
        priming += 4.8f * c;
        return a;
    }
    blend = std::min(blend + c, 1.0f);
    const std::pair<float, float> out{a.first + blend * (b.first - a.first), a.second + blend * (b.second - a.second)};
    const float activeDB = active.motionReductionDB();
    blendedMotionDB = activeDB + blend * (incoming.motionReductionDB() - activeDB);
    motionOfActive = false;
    if (blend >= 1.0f) {
        active = incoming;
        activeCircuit = incomingCircuit;
        incomingCircuit.reset();
    }
    return out;
}

float analogDepthMotionDB(float gain) noexcept { return std::max(-20.0f * std::log10(gain), 0.0f); }

float AnalogDepthMeters::density() const noexcept {
    if (count < 1) return 0.0f;
    return static_cast<float>(std::sqrt(difference / count) / std::sqrt(std::max(input / count, 1e-12)));
}

}  // namespace velmar::live
