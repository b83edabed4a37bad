#include "live/stages/multiband_saturator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "laws/saturator_shelf_glide.h"

namespace velmar::live {

using MasteringDSPMath::BiquadCoefficients;
using SaturatorMath::Bands;

bool MultibandSaturator::publishKernels(std::span<const float> lower, std::span<const float> upper) noexcept {
    if (lower.size() != SaturatorMath::FIRState::TAPS || upper.size() != SaturatorMath::FIRState::TAPS) return false;
    SaturatorKernels block;
    std::copy(lower.begin(), lower.end(), block.lower.begin());
    std::copy(upper.begin(), upper.end(), block.upper.begin());
    kernelExchange.publish(block);
    return true;
}

void MultibandSaturator::beginBuffer(const MultibandSaturatorParameters& parameters) noexcept {
    params = parameters;
    revision = clampedProcessingRevision(parameters.processingRevision);
    factor = std::clamp(parameters.oversample, 1, 4);
    const float rate = static_cast<float>(parameters.sampleRate);
    shelfStep = laws::saturator_shelf_glide_step(rate);
    dcCoefficient = std::exp(-2.0f * std::numbers::pi_v<float> * 5.0f / rate);
    preciseEnergyCoeff = std::exp(-1.0 / (0.75 * parameters.sampleRate));
    preciseCompAlpha = 1.0 - std::exp(-1.0 / (0.2 * parameters.sampleRate));
    for (int b = 0; b < 3; ++b) {
        const auto i = static_cast<std::size_t>(b);
        shelfTarget[i] = parameters.multiband ? parameters.shelves[i] : BiquadCoefficients{};
        shapers[i] = parameters.multiband ? parameters.shapers[i] : SaturatorMath::BandShaper{};
    }
    if (revision < 2 && parameters.linearPhase) kernelExchange.read(kernels);
    meterInput.fill(0.0);
    meterResidual.fill(0.0);
    meterCount = 0;
}

void MultibandSaturator::startRun() noexcept {
    splitterL.reset();
    splitterR.reset();
    firL.reset();
    firR.reset();
    for (auto* bands : {&bandsL, &bandsR}) {
        for (BandChannel& band : *bands) {
            band.oversampler.resetFilters();  // the dry histories stay, so the alignment never jumps
            band.oversampler4.resetFilters();
            band.dry4.reset();
            band.dc.reset();
            band.adaa.reset();
            band.shelf.reset();
        }
    }
    shelfCurrent = shelfTarget;
    wasActive = true;
}

std::pair<float, float> MultibandSaturator::shapeBand(float x, const SaturatorMath::BandShaper& shaper,
                                                      BandChannel& s, const BiquadCoefficients& shelf) noexcept {
    float dry, correction;
    if (factor == 2) {
        dry = s.oversampler.delayDry(x, revision) * shaper.trimGain;
        const auto [u0, u1] = s.oversampler.upsample(x, revision);
        if (shaper.active) {
            const float c0 = shaper.shapeCorrection(u0, s.adaa, revision);
            const float c1 = shaper.shapeCorrection(u1, s.adaa, revision);
            correction = s.oversampler.downsample(c0, c1, revision);
        } else {
            s.adaa.reset();
            correction = s.oversampler.downsample(0.0f, 0.0f, revision);
        }
    } else if (factor == 4) {
        dry = s.dry4.process(x, revision) * shaper.trimGain;
        const auto [a0, a1] = s.oversampler.upsample(x, revision);
        float v, w;
        if (shaper.active) {
            const auto [b0, b1] = s.oversampler4.upsample(a0, revision);
            const float c0 = shaper.shapeCorrection(b0, s.adaa, revision);
            const float c1 = shaper.shapeCorrection(b1, s.adaa, revision);
            v = s.oversampler4.downsample(c0, c1, revision);
            const auto [b2, b3] = s.oversampler4.upsample(a1, revision);
            const float c2 = shaper.shapeCorrection(b2, s.adaa, revision);
            const float c3 = shaper.shapeCorrection(b3, s.adaa, revision);
            w = s.oversampler4.downsample(c2, c3, revision);
        } else {
            s.adaa.reset();
            s.oversampler4.upsample(a0, revision);
            v = s.oversampler4.downsample(0.0f, 0.0f, revision);
            s.oversampler4.upsample(a1, revision);
            w = s.oversampler4.downsample(0.0f, 0.0f, revision);
        }
        correction = s.oversampler.downsample(v, w, revision);
    } else {
        correction = shaper.shapeCorrection(x, s.adaa, revision);
        dry = x * shaper.trimGain;
    }
    const float residual = s.dc.process(correction, dcCoefficient);
    return {s.shelf.process(dry + residual, shelf), residual};
}

std::pair<float, float> MultibandSaturator::process(float left, float right, const PrecisionSplitValues& precision,
                                                    float precisionBlend) noexcept {
    if (!wasActive) startRun();

    Bands l, r;
    if (revision < 2 && params.linearPhase) {
        l = firL.process(left, kernels.lower, kernels.upper);
        r = firR.process(right, kernels.lower, kernels.upper);
    } else {
        l = splitterL.process(left, params.split);
        r = splitterR.process(right, params.split);
    }
    if (revision >= 2) {
        const float s = std::clamp(precisionBlend, 0.0f, 1.0f);
        const float w = s * s * (3.0f - 2.0f * s);
        const Bands pl = SaturatorMath::precisionBands(precision.lowpass1Left, precision.lowpass2Left, precision.dryLeft);
        const Bands pr =
            SaturatorMath::precisionBands(precision.lowpass1Right, precision.lowpass2Right, precision.dryRight);
        const auto mix = [w](Bands& a, const Bands& b) {
            a.low += w * (b.low - a.low);
            a.mid += w * (b.mid - a.mid);
            a.high += w * (b.high - a.high);
        };
        mix(l, pl);
        mix(r, pr);
    }

    for (std::size_t b = 0; b < 3; ++b) glideCoefficients(shelfCurrent[b], shelfTarget[b], shelfStep);

    const float inL[3] = {l.low, l.mid, l.high};
    const float inR[3] = {r.low, r.mid, r.high};
    float yL = 0.0f, yR = 0.0f;
    for (std::size_t b = 0; b < 3; ++b) {
        const auto [outL, resL] = shapeBand(inL[b], shapers[b], bandsL[b], shelfCurrent[b]);
        const auto [outR, resR] = shapeBand(inR[b], shapers[b], bandsR[b], shelfCurrent[b]);
        yL += outL;
        yR += outR;
        meterInput[b] += double(inL[b]) * inL[b] + double(inR[b]) * inR[b];
        meterResidual[b] += double(resL) * resL + double(resR) * resR;
    }
    meterCount += 2;

    if (!params.autoGain) {
        compGain = 1.0f;
        compTarget = 1.0f;
        preciseGain.reset();
        return {yL, yR};
    }
    if (revision >= 3) {
        const double e = preciseEnergyCoeff;
        preciseGain.inputEnergy = e * preciseGain.inputEnergy + (1.0 - e) * (double(left) * left + double(right) * right) / 2.0;
        preciseGain.outputEnergy = e * preciseGain.outputEnergy + (1.0 - e) * (double(yL) * yL + double(yR) * yR) / 2.0;
        if (++preciseGain.counter >= 64) {
            preciseGain.counter = 0;
            preciseGain.target = (preciseGain.inputEnergy > 1e-12 && preciseGain.outputEnergy > 1e-12)
                                     ? std::clamp(std::sqrt(preciseGain.inputEnergy / preciseGain.outputEnergy), 0.5, 2.0)
                                     : 1.0;
        }
        preciseGain.gain += preciseCompAlpha * (preciseGain.target - preciseGain.gain);
        const float g = static_cast<float>(preciseGain.gain);
        return {g * yL, g * yR};
    }
    const float e = params.energyCoeff;
    inputEnergy = e * inputEnergy + (1.0f - e) * (left * left + right * right) / 2.0f;
    outputEnergy = e * outputEnergy + (1.0f - e) * (yL * yL + yR * yR) / 2.0f;
    if (++compCounter >= 64) {
        compCounter = 0;
        compTarget = (inputEnergy > 1e-12f && outputEnergy > 1e-12f)
                         ? std::clamp(std::sqrt(inputEnergy / outputEnergy), 0.5f, 2.0f)
                         : 1.0f;
    }
    compGain += params.compAlpha * (compTarget - compGain);
    return {compGain * yL, compGain * yR};
}

float MultibandSaturator::bandDensity(int band) const noexcept {
    if (meterCount < 1 || band < 0 || band > 2) return 0.0f;
    const auto b = static_cast<std::size_t>(band);
    const double count = meterCount;
    return static_cast<float>(std::sqrt(meterResidual[b] / count) / std::sqrt(std::max(meterInput[b] / count, 1e-12)));
}

double MultibandSaturator::latencySamples(int32_t oversample, int32_t processingRevision, bool linearPhase) noexcept {
    const int32_t revision = clampedProcessingRevision(processingRevision);
    const double l2 = revision < 3 ? 31.0 : 63.0;
    const int32_t f = std::clamp(oversample, 1, 4);
    const double shaping = f == 2 ? l2 : (f == 4 ? 1.5 * l2 : 0.0);
    return shaping + ((revision < 2 && linearPhase) ? 256.0 : 0.0);
}

void MultibandSaturator::reset() noexcept {
    splitterL.reset();
    splitterR.reset();
    firL.reset();
    firR.reset();
    for (auto* bands : {&bandsL, &bandsR}) {
        for (BandChannel& band : *bands) {
            band.oversampler.reset();
            band.oversampler4.reset();
            band.dry4.reset();
            band.dc.reset();
            band.adaa.reset();
            band.shelf.reset();
        }
    }
    shelfCurrent.fill(BiquadCoefficients{});
    wasActive = false;
    inputEnergy = outputEnergy = 0.0f;
    compCounter = 0;
    compGain = compTarget = 1.0f;
    preciseGain.reset();
}

}  // namespace velmar::live
