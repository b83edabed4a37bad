#include "live/stages/color_saturation_stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "laws/saturator_shelf_glide.h"
#include "live/dsp/live_kernel.h"

namespace velmar::live {

using MasteringDSPMath::BiquadCoefficients;
using MasteringDSPMath::ColorCurve;

namespace {

constexpr int PRECISION_TAPS = 32769;
constexpr int MAX_PRECISION_DELAY = 33024;

// The filter pair of the band limit in single precision.
float bandLimit(float x, const ColorBiquadCoefficients& hp, const ColorBiquadCoefficients& lp,
                ColorBiquadState& hs, ColorBiquadState& ls, int32_t revision) noexcept {
    if (revision < 3) {
        const auto step = [](float in, const MasteringDSPMath::BiquadCoefficients& c, ColorBiquadState& s) {
            const float y = c.b0 * in + s.z1;
            s.z1 = s.z2 + c.b1 * in - c.a1 * y;
            s.z2 = c.b2 * in - c.a2 * y;
            return y;
        };
        return step(step(x, hp.legacy, hs), lp.legacy, ls);
    }
    const auto step = [](double in, const MasteringDSPMath::PreciseBiquadCoefficients& c, ColorBiquadState& s) {
        const double y = c.b0 * in + s.preciseZ1;
        s.preciseZ1 = s.preciseZ2 + c.b1 * in - c.a1 * y;
        s.preciseZ2 = c.b2 * in - c.a2 * y;
        return y;
    };
    // The high-pass output is rounded to single precision before it enters the low-pass.
    const float h = static_cast<float>(step(static_cast<double>(x), hp.precise, hs));
    return static_cast<float>(step(static_cast<double>(h), lp.precise, ls));
}

using DoubleLanes = ColorBandLimitLanes::Lanes;
typedef float FloatPair __attribute__((vector_size(8)));

// One biquad step of both channels' double-precision memories, each lane in bandLimit's order.
DoubleLanes preciseStep(DoubleLanes in, const MasteringDSPMath::PreciseBiquadCoefficients& c, DoubleLanes& z1,
                        DoubleLanes& z2) noexcept {
    const DoubleLanes y = c.b0 * in + z1;
    z1 = z2 + c.b1 * in - c.a1 * y;
    z2 = c.b2 * in - c.a2 * y;
    return y;
}

// Each lane rounded to single precision, as bandLimit rounds between and after its filters.
DoubleLanes roundedToFloat(DoubleLanes v) noexcept {
    return __builtin_convertvector(__builtin_convertvector(v, FloatPair), DoubleLanes);
}

// colorCorrection of both channels at one step: the filters run per channel (from revision 3
// both at once, in two lanes) and the shaper takes the pair, so each channel keeps the bits of
// its single correction.
std::pair<float, float> correctionPair(float xl, float xr, const ColorBiquadCoefficients& hp,
                                       const ColorBiquadCoefficients& lp, ColorBiquadState& hpL, ColorBiquadState& lpL,
                                       SaturatorMath::ADAAState& adaaL, ColorBiquadState& hpR, ColorBiquadState& lpR,
                                       SaturatorMath::ADAAState& adaaR, ColorBandLimitLanes& precise, float shapedDrive,
                                       float bias, float biasShaped, float blend, ColorCurve curve,
                                       int32_t revision) noexcept {
    float bl, br;
    if (revision < 3) {
        bl = bandLimit(xl, hp, lp, hpL, lpL, revision);
        br = bandLimit(xr, hp, lp, hpR, lpR, revision);
    } else {
        const DoubleLanes h = roundedToFloat(
            preciseStep(DoubleLanes{static_cast<double>(xl), static_cast<double>(xr)}, hp.precise, precise.hpZ1,
                        precise.hpZ2));
        const FloatPair b = __builtin_convertvector(preciseStep(h, lp.precise, precise.lpZ1, precise.lpZ2), FloatPair);
        bl = b[0];
        br = b[1];
    }
    const auto [yl, yr] = SaturatorMath::ADAAState::processPair(adaaL, adaaR, (bl + bias) * shapedDrive,
                                                                (br + bias) * shapedDrive, curve, revision);
    return {blend * ((yl - biasShaped) / shapedDrive - bl), blend * ((yr - biasShaped) / shapedDrive - br)};
}

}  // namespace

ColorSaturationStage::ColorSaturationStage() : convolver(PartitionedFIR::make(PRECISION_TAPS, 1)) {}

ColorSaturationStage::ColorSaturationStage(std::unique_ptr<PartitionedFIR> precisionConvolver)
    : convolver(std::move(precisionConvolver)) {}

void ColorSaturationStage::keepDryAligned(float left, float right) noexcept {
    if (revision >= 2) precisionDry.process(left, right, 0);
}

float ColorSaturationStage::colorCorrection(float x, const ColorBiquadCoefficients& hp, const ColorBiquadCoefficients& lp,
                                            ColorBiquadState& hpState, ColorBiquadState& lpState,
                                            SaturatorMath::ADAAState& adaa, float shapedDrive, float bias,
                                            float biasShaped, float blend, ColorCurve curve,
                                            int32_t processingRevision) noexcept {
    const int32_t revision = clampedProcessingRevision(processingRevision);
    const float b = bandLimit(x, hp, lp, hpState, lpState, revision);
    const float u = (b + bias) * shapedDrive;
    const float y = adaa.process(u, curve, revision);
    return blend * ((y - biasShaped) / shapedDrive - b);
}

void ColorSaturationStage::beginBuffer(const ColorSaturationParameters& parameters) noexcept {
    params = parameters;
    revision = clampedProcessingRevision(parameters.processingRevision);
    factor = std::clamp(parameters.satOversample, 1, 4);
    const double rate = parameters.sampleRate;
    const float rateF = static_cast<float>(rate);

    multibandRequested = parameters.enabled && parameters.satMultiband;
    precisionRequested = multibandRequested && parameters.saturator.linearPhase && revision >= 2;
    precisionLength = PrecisionFIRDesign::powerOfTwo(0.1 * rate, 32768);
    delay = revision >= 2 ? std::clamp(precisionLength / 2 + 256, 0, MAX_PRECISION_DELAY) : 0;
    if (precisionRequested && !precisionSatWasRequested) {
        if (convolver) convolver->reset();
        precisionSatBlend = 0.0f;
        precisionSatWarmup = precisionLength + 257;
    }
    precisionSatWasRequested = precisionRequested;

    singleBandRequested = parameters.enabled && parameters.drive > 0.005f;
    modeTarget = multibandRequested ? 1.0f : 0.0f;
    qualityTarget = (singleBandRequested && !multibandRequested && factor == 4) ? 1.0f : 0.0f;

    if (singleBandRequested &&
        (std::fabs(bandCacheLo - parameters.driveBandLo) > 0.5f || std::fabs(bandCacheHi - parameters.driveBandHi) > 0.5f ||
         std::fabs(bandCacheRate - rate) > 0.5)) {
        bandHP = ColorBiquadCoefficients(EQBandType::highpass, parameters.driveBandLo, 2.0 * rate);
        bandLP = ColorBiquadCoefficients(EQBandType::lowpass, parameters.driveBandHi, 2.0 * rate);
        bandHP4 = ColorBiquadCoefficients(EQBandType::highpass, parameters.driveBandLo, 4.0 * rate);
        bandLP4 = ColorBiquadCoefficients(EQBandType::lowpass, parameters.driveBandHi, 4.0 * rate);
        bandCacheLo = parameters.driveBandLo;
        bandCacheHi = parameters.driveBandHi;
        bandCacheRate = rate;
        ++bandDesigns;
    }

    curve = MasteringDSPMath::colorCurve(parameters.driveCurve).value_or(ColorCurve::firm);
    shapedDrive = 1.0f + parameters.drive * parameters.driveMultiplier;
    bias = parameters.drive * parameters.driveBiasMax;
    biasShaped = singleBandRequested ? MasteringDSPMath::colorCurveValue(curve, bias * shapedDrive) : 0.0f;
    blend = std::min(std::max(parameters.drive, 0.0f) * std::max(parameters.driveBlendMax, 0.0f), 1.0f);

    qualityStep = 1.0f - std::exp(-1.0f / (0.025f * rateF));
    modeStep = 1.0f - std::exp(-1.0f / (0.035f * rateF));
    shelfStep = laws::saturator_shelf_glide_step(rateF);
    precisionStep = 1.0f / std::max(0.085f * rateF, 1.0f);
    dcCoefficient = std::exp(-2.0f * std::numbers::pi_v<float> * 5.0f / rateF);
    preciseEnergyCoeff = std::exp(-1.0 / (0.75 * rate));
    preciseCompAlpha = 1.0 - std::exp(-1.0 / (0.2 * rate));

    MultibandSaturatorParameters sat = parameters.saturator;
    sat.multiband = multibandRequested;
    sat.oversample = factor;
    sat.processingRevision = revision;
    sat.sampleRate = rate;
    sat.energyCoeff = parameters.driveEnergyCoeff;
    sat.compAlpha = parameters.driveCompAlpha;
    saturator.beginBuffer(sat);

    meterCorrection = meterDry = 0.0;
    meterCount = 0;
}

VELMAR_LIVE_KERNEL
std::pair<float, float> ColorSaturationStage::process(float left, float right) noexcept {
    PrecisionSplitValues precision;
    if (revision >= 2) {
        if ((precisionRequested || precisionSatBlend > 1e-5f) && convolver) {
            const VelmarFIROutput o = convolver->process(left, right);
            precision = {o.wet1Left, o.wet1Right, o.wet2Left, o.wet2Right, o.dryLeft, o.dryRight};
        }
        const auto [dl, dr] = precisionDry.process(left, right, delay);
        left = dl;
        right = dr;
        if (precisionSatWarmup >= 1) --precisionSatWarmup;
        const float target = (precisionRequested && precisionSatWarmup == 0) ? 1.0f : 0.0f;
        precisionSatBlend += std::clamp(target - precisionSatBlend, -precisionStep, precisionStep);
    }

    float& q = colorQualityBlend;
    q += qualityStep * (qualityTarget - q);
    if (std::fabs(qualityTarget - q) <= 4e-4f) q = qualityTarget;

    // Both channels in named values rather than two-element arrays: a pair of floats stored one by
    // one and read back as one 8-byte value stalls the store-to-load forwarding on every sample.
    Channel* channels[2] = {&channelL, &channelR};
    const auto alignedDry = [&](Channel& ch, float x) {
        const float d2 = ch.oversampler.delayDry(x, revision);
        const float d4 = ch.dry4.process(x, revision);
        return d2 + q * (d4 - d2);
    };
    const float dryL = alignedDry(channelL, left);
    const float dryR = alignedDry(channelR, right);

    float& m = satModeBlend;
    m += modeStep * (modeTarget - m);
    float multiL = 0.0f, multiR = 0.0f;
    if (m > 5e-4f) {
        const auto [ml, mr] = saturator.process(left, right, precision, precisionSatBlend);
        multiL = ml;
        multiR = mr;
    } else {
        saturator.skip();
    }

    float outL = dryL, outR = dryR;
    analyzerDry[0] = dryL;
    analyzerDry[1] = dryR;
    analyzerAdded[0] = analyzerAdded[1] = 0.0f;
    if (singleBandRequested && m <= 0.9995f) {
        if (!colorWasActive) {
            color2WasActive = color4WasActive = false;
            channelL.shelf.reset();
            channelR.shelf.reset();
            shelfCurrent = params.driveShelf;
            colorWasActive = true;
        }
        float c2L = 0.0f, c2R = 0.0f, c4L = 0.0f, c4R = 0.0f;
        if (q < 0.9995f) {
            if (!color2WasActive) {
                for (Channel* ch : channels) {
                    ch->oversampler.resetFilters();
                    ch->dc.reset();
                    ch->adaa.reset();
                    ch->hp.reset();
                    ch->lp.reset();
                }
                preciseBand = ColorBandLimitLanes{};
                color2WasActive = true;
            }
            // Both channels at once: their filter sums interleave, and each channel's steps keep
            // their order, so each gives its bits alone.
            Channel& l = channelL;
            Channel& r = channelR;
            const ColorOversampler::PairUpsample up =
                ColorOversampler::upsamplePair(l.oversampler, r.oversampler, left, right, revision);
            const auto correct = [&](float xl, float xr) {
                return correctionPair(xl, xr, bandHP, bandLP, l.hp, l.lp, l.adaa, r.hp, r.lp, r.adaa, preciseBand,
                                      shapedDrive, bias, biasShaped, blend, curve, revision);
            };
            const auto [k0l, k0r] = correct(up.l.first, up.r.first);
            const auto [k1l, k1r] = correct(up.l.second, up.r.second);
            const auto [downL, downR] =
                ColorOversampler::downsamplePair(l.oversampler, r.oversampler, k0l, k1l, k0r, k1r, revision);
            c2L = l.dc.process(downL, dcCoefficient);
            c2R = r.dc.process(downR, dcCoefficient);
        } else {
            color2WasActive = false;
        }
        if (q > 5e-4f) {
            if (!color4WasActive) {
                for (Channel* ch : channels) {
                    ch->oversampler4.resetFilters();
                    ch->oversampler4In.resetFilters();
                    ch->dc4.reset();
                    ch->adaa4.reset();
                    ch->hp4.reset();
                    ch->lp4.reset();
                }
                preciseBand4 = ColorBandLimitLanes{};
                color4WasActive = true;
            }
            // Four times the rate through two cascaded 2x oversamplers, both channels at once,
            // each channel's steps in its order.
            Channel& l = channelL;
            Channel& r = channelR;
            const auto correct = [&](float xl, float xr) {
                return correctionPair(xl, xr, bandHP4, bandLP4, l.hp4, l.lp4, l.adaa4, r.hp4, r.lp4, r.adaa4,
                                      preciseBand4, shapedDrive, bias, biasShaped, blend, curve, revision);
            };
            const ColorOversampler::PairUpsample outer =
                ColorOversampler::upsamplePair(l.oversampler4, r.oversampler4, left, right, revision);
            const float al[2] = {outer.l.first, outer.l.second}, ar[2] = {outer.r.first, outer.r.second};
            float dl[2], dr[2];
            for (int i = 0; i < 2; ++i) {
                const ColorOversampler::PairUpsample inner =
                    ColorOversampler::upsamplePair(l.oversampler4In, r.oversampler4In, al[i], ar[i], revision);
                const auto [k0l, k0r] = correct(inner.l.first, inner.r.first);
                const auto [k1l, k1r] = correct(inner.l.second, inner.r.second);
                const auto [downL, downR] =
                    ColorOversampler::downsamplePair(l.oversampler4In, r.oversampler4In, k0l, k1l, k0r, k1r, revision);
                dl[i] = downL;
                dr[i] = downR;
            }
            const auto [kl, kr] =
                ColorOversampler::downsamplePair(l.oversampler4, r.oversampler4, dl[0], dl[1], dr[0], dr[1], revision);
            c4L = l.dc4.process(kl, dcCoefficient);
            c4R = r.dc4.process(kr, dcCoefficient);
        } else {
            color4WasActive = false;
        }
        glideCoefficients(shelfCurrent, params.driveShelf, shelfStep);
        const float corrL = c2L + q * (c4L - c2L);
        const float corrR = c2R + q * (c4R - c2R);
        const float shelvedL = channelL.shelf.process(dryL + corrL, shelfCurrent);
        const float shelvedR = channelR.shelf.process(dryR + corrR, shelfCurrent);
        float gain;
        if (revision >= 3) {
            ColorGainCompensation& g = preciseGain;
            const double e = preciseEnergyCoeff;
            g.inputEnergy = e * g.inputEnergy + (1.0 - e) * (double(dryL) * dryL + double(dryR) * dryR) / 2.0;
            g.outputEnergy =
                e * g.outputEnergy + (1.0 - e) * (double(shelvedL) * shelvedL + double(shelvedR) * shelvedR) / 2.0;
            if (++g.counter >= 64) {
                g.counter = 0;
                g.target = (g.inputEnergy > 1e-12 && g.outputEnergy > 1e-12)
                               ? std::clamp(std::sqrt(g.inputEnergy / g.outputEnergy), 0.5, 2.0)
                               : 1.0;
            }
            g.gain += preciseCompAlpha * (g.target - g.gain);
            gain = static_cast<float>(g.gain);
        } else {
            const float e = params.driveEnergyCoeff;
            inputEnergy = e * inputEnergy + (1.0f - e) * (dryL * dryL + dryR * dryR) / 2.0f;
            outputEnergy = e * outputEnergy + (1.0f - e) * (shelvedL * shelvedL + shelvedR * shelvedR) / 2.0f;
            if (++compCounter >= 64) {
                compCounter = 0;
                compTarget = (inputEnergy > 1e-12f && outputEnergy > 1e-12f)
                                 ? std::clamp(std::sqrt(inputEnergy / outputEnergy), 0.5f, 2.0f)
                                 : 1.0f;
            }
            compGain += params.driveCompAlpha * (compTarget - compGain);
            gain = compGain;
        }
        outL = params.colorDeltaListen ? shelvedL - dryL : gain * shelvedL;
        outR = params.colorDeltaListen ? shelvedR - dryR : gain * shelvedR;
        analyzerAdded[0] = corrL * (1.0f - m);
        analyzerAdded[1] = corrR * (1.0f - m);
        meterCorrection += double(corrL) * corrL + double(corrR) * corrR;
        meterDry += double(dryL) * dryL + double(dryR) * dryR;
        meterCount += 2;
    } else {
        colorWasActive = color2WasActive = color4WasActive = false;
    }
    if (m > 5e-4f) {
        outL += m * (multiL - outL);
        outR += m * (multiR - outR);
    }
    return {outL, outR};
}

float ColorSaturationStage::colorDensity() const noexcept {
    if (meterCount < 1) return 0.0f;
    const double count = meterCount;
    return static_cast<float>(std::sqrt(meterCorrection / count) / std::sqrt(std::max(meterDry / count, 1e-12)));
}

double ColorSaturationStage::oversamplingLatency() const noexcept {
    const double l2 = revision < 3 ? 31.0 : 63.0;
    const double single = l2 * (1.0 + colorQualityBlend / 2.0);
    const double multi =
        MultibandSaturator::latencySamples(factor, revision, params.saturator.linearPhase && revision < 2);
    return single + satModeBlend * (multi - single);
}

void ColorSaturationStage::reset(const ColorSaturationParameters& current) noexcept {
    for (Channel* ch : {&channelL, &channelR}) *ch = Channel{};
    preciseBand = preciseBand4 = ColorBandLimitLanes{};
    shelfCurrent = BiquadCoefficients{};
    inputEnergy = outputEnergy = 0.0f;
    compCounter = 0;
    compGain = compTarget = 1.0f;
    preciseGain.reset();
    colorWasActive = color2WasActive = color4WasActive = false;
    if (convolver) convolver->reset();
    precisionDry.reset();
    precisionSatWasRequested = false;
    precisionSatWarmup = 0;
    precisionSatBlend = 0.0f;
    satModeBlend = 0.0f;
    saturator.reset();
    colorQualityBlend = (current.satOversample == 4 && current.drive > 0.005f && !current.satMultiband) ? 1.0f : 0.0f;
}

}  // namespace velmar::live
