// The dynamics and colour stages of the live chain as the render callback drives them: the bus
// compressors with Impact, colour, analog depth, and the output gain, push and limiters at the
// end. The stage objects and their maths live in the live library; this file only prepares them
// once per buffer from the buffer's parameter copy, runs them per frame and resets them.
// Render thread, except publishSaturatorKernels (main thread).
#include <algorithm>
#include <cmath>
#include <span>

#include "live/dsp/saturator_math.h"
#include "playback/engine/realtime_engine.h"
#include "playback/engine/render_context.h"

namespace velmar::playback {

namespace {

live::MasteringDSPMath::BiquadCoefficients biquad(const VelmarBiquadCoefficients& c) {
    return {c.b0, c.b1, c.b2, c.a1, c.a2};
}

live::SaturatorMath::ButterworthCoefficients butterworth(const VelmarBiquadCoefficients& c) {
    return {c.b0, c.b1, c.b2, c.a1, c.a2};
}

// The colour fields of one published block at the song's rate.
live::ColorSaturationParameters colourParameters(const DSPParameterBlock& b, double sampleRate) {
    live::ColorSaturationParameters p;
    p.enabled = b.processingOn != 0;
    p.processingRevision = b.processingRevision;
    p.drive = b.drive;
    p.driveBiasMax = b.driveBiasMax;
    p.driveMultiplier = b.driveMultiplier;
    p.driveBlendMax = b.driveBlendMax;
    p.driveCurve = b.driveCurve;
    p.driveShelf = biquad(b.driveShelf);
    p.driveBandLo = b.driveBandLo;
    p.driveBandHi = b.driveBandHi;
    p.driveEnergyCoeff = b.driveEnergyCoeff;
    p.driveCompAlpha = b.driveCompAlpha;
    p.colorDeltaListen = b.colorDeltaListen != 0;
    p.satMultiband = b.satMultiband != 0;
    p.satOversample = b.satOversample;
    p.sampleRate = sampleRate;
    live::MultibandSaturatorParameters& s = p.saturator;
    s.linearPhase = b.satLinearPhase != 0;
    s.autoGain = b.satAutoGain != 0;
    s.split = {butterworth(b.satLP1), butterworth(b.satHP1), butterworth(b.satLP2), butterworth(b.satHP2)};
    for (size_t k = 0; k < 3; ++k) {
        live::SaturatorMath::BandShaper& shaper = s.shapers[k];
        shaper.drive = b.satDrive[k];
        shaper.bias = b.satBias[k];
        shaper.biasShaped = b.satBiasShaped[k];
        shaper.blend = b.satBlend[k];
        shaper.trimGain = b.satTrimGain[k];
        shaper.active = b.satActive[k] != 0;
        shaper.curve = live::MasteringDSPMath::colorCurve(b.satCurve[k]).value_or(live::MasteringDSPMath::ColorCurve::firm);
        s.shelves[k] = {b.satShelfB0[k], b.satShelfB1[k], b.satShelfB2[k], b.satShelfA1[k], b.satShelfA2[k]};
    }
    return p;
}

}  // namespace

RealtimeEngine::DynamicsLatencies RealtimeEngine::prepareDynamicsStages(const DSPParameterBlock& p,
                                                                        double sr) noexcept {
    DynamicsLatencies latencies;
    // The shared crossover, K-weighting, dynamic-EQ timing and mono-bass designs; cheap unless
    // the rate or the responses changed.
    crossovers_.configure(sr, p.bassHz, std::span<const float>(p.dynEqResponse, 6));

    dynamicsSection_.beginBuffer(live::LiveDynamicsSection::Settings::from(p), sr, crossovers_);
    latencies.busCompressorDelay1 = dynamicsSection_.stage1().effectiveDelayFrames();
    latencies.busCompressorDelay2 = dynamicsSection_.stage2().effectiveDelayFrames();
    latencies.dynamicsEngagement = dynamicsSection_.engagement();

    colourStage_->beginBuffer(colourParameters(p, sr));
    latencies.colourDelay = colourStage_->precisionDelay();
    latencies.colourOversamplingLatency = colourStage_->oversamplingLatency();

    analogDepthParameters_ = live::AnalogDepthLiveParameters::make(
        p.analogDepth, p.analogWeight, p.analogDimension, p.analogMotion, p.analogEra, p.analogDrive2x != 0,
        p.colorDeltaListen != 0, static_cast<float>(sr));
    analogDepthMeters_ = live::AnalogDepthMeters{};

    // A new rate reconfigures both limiters here, on the render thread; a change of the adaptive
    // limiter's active state resets it.
    limiterStage_.beginBuffer(live::LiveLimiterStage::Settings::from(p), sr);
    latencies.limiterLookaheadSamples = static_cast<double>(limiterStage_.classic().lookaheadSamples());
    latencies.adaptiveLimiterActive = limiterStage_.adaptiveActive();
    limiterControlStep_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.01 * sr)));
    limiterGainTarget_ = p.gain;
    limiterPushTarget_ = p.limiterPush;
    limiterPostTarget_ = p.postLimiterGain;
    if (!limiterControlsReady_) {
        limiterOutputGain_ = p.gain;
        limiterPushGain_ = p.limiterPush;
        limiterPostGain_ = p.postLimiterGain;
        limiterControlsReady_ = true;
    }
    limiterControlsRest_ = glideRests(limiterOutputGain_, limiterGainTarget_, limiterControlStep_) &&
                           glideRests(limiterPushGain_, limiterPushTarget_, limiterControlStep_) &&
                           glideRests(limiterPostGain_, limiterPostTarget_, limiterControlStep_);
    return latencies;
}

void RealtimeEngine::resetDynamicsState() noexcept {
    dynamicsSection_.reset();
    limiterStage_.reset();
    limiterControlsReady_ = false;
    limiterOutputGain_ = 1.0f;
    limiterPushGain_ = 1.0f;
    limiterPostGain_ = 1.0f;
    // The colour stage's quality blend starts where the latest published settings put it.
    const DSPParameterBlock latest = velmar_realtime_read_dsp_parameters(realtimeState_);
    colourStage_->reset(colourParameters(latest, outputRate_));
    analogDepthProcessor_.reset();
}

void RealtimeEngine::applyBusCompressors(StereoFrame& frame, RenderContext&) noexcept {
    const auto [l, r] = dynamicsSection_.process(frame.l, frame.r);
    frame = {l, r};
}

void RealtimeEngine::applyImpact(StereoFrame&, RenderContext&) noexcept {
    // Impact shapes the section's three bands before they are summed, so it runs inside
    // applyBusCompressors; this slot has nothing left to do.
}

void RealtimeEngine::applyColour(StereoFrame& frame, RenderContext&) noexcept {
    const auto [l, r] = colourStage_->process(frame.l, frame.r);
    frame = {l, r};
}

void RealtimeEngine::applyAnalogDepth(StereoFrame& frame, RenderContext&) noexcept {
    const std::pair<float, float> in{frame.l, frame.r};
    const auto out = analogDepthProcessor_.process(in, analogDepthParameters_);
    analogDepthMeters_.add(in, out, analogDepthProcessor_);
    frame = {out.first, out.second};
}

void RealtimeEngine::applyOutputAndLimiter(StereoFrame& frame, RenderContext&) noexcept {
    if (!limiterControlsRest_) {
        limiterOutputGain_ += (limiterGainTarget_ - limiterOutputGain_) * limiterControlStep_;
        limiterPushGain_ += (limiterPushTarget_ - limiterPushGain_) * limiterControlStep_;
        limiterPostGain_ += (limiterPostTarget_ - limiterPostGain_) * limiterControlStep_;
    }
    const auto [l, r] =
        limiterStage_.process(frame.l, frame.r, limiterOutputGain_, limiterPushGain_, limiterPostGain_);
    frame = {l, r};
}

void RealtimeEngine::publishSaturatorKernels(double lowerHz, double upperHz) {
    const live::SaturatorCrossovers crossovers = live::saturatorCrossovers(lowerHz, upperHz);
    const double rate = sampleRate();
    const float rateF = static_cast<float>(rate);
    if (dsp_.dsp_processingRevision >= 2) {
        const live::PrecisionSatKernelKey key{rate, crossovers.lower, crossovers.upper};
        if (key == precisionSatKernelKey_ || colourStage_->precisionSaturation() == nullptr) return;
        const std::vector<float> lower = live::SaturatorMath::makePrecisionLowpassKernel(crossovers.lower, rateF);
        const std::vector<float> upper = live::SaturatorMath::makePrecisionLowpassKernel(crossovers.upper, rateF);
        if (colourStage_->precisionSaturation()->publish(lower, upper, rate)) precisionSatKernelKey_ = key;
    } else if (dsp_.dsp_satLinearPhase) {
        const int taps = live::SaturatorMath::FIRState::TAPS;
        const std::vector<float> lower = live::SaturatorMath::makeLowpassKernel(crossovers.lower, rateF, taps);
        const std::vector<float> upper = live::SaturatorMath::makeLowpassKernel(crossovers.upper, rateF, taps);
        colourStage_->multiband().publishKernels(lower, upper);
    }
}

}  // namespace velmar::playback
