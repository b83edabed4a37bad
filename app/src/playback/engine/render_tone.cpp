// The tone stages of the live chain: control smoothing, input gain, DC, rumble and click
// removal, the live EQ biquads in their input and post positions, and the linear-phase EQ with
// its minimum-phase reference ring. Render thread only (the reset may also run on the main
// thread while the stream is stopped): nothing here allocates, locks or waits.
#include <algorithm>
#include <cmath>

#include "playback/engine/realtime_engine.h"
#include "playback/engine/render_context.h"

namespace velmar::playback {

namespace {

constexpr size_t CENTRE_TAP = RealtimeEngine::LINEAR_EQ_HISTORY_LENGTH / 2;

}  // namespace

void RealtimeEngine::resetToneState() noexcept {
    liveEQ_.clearStates();
    postEQ_.clearStates();
    LinearEQTaps& taps = *linearEQTaps_;
    for (auto* kernel : {&taps.oldMid, &taps.oldSide, &taps.targetMid, &taps.targetSide, &taps.workingMid,
                         &taps.workingSide}) {
        kernel->fill(0.0f);
        (*kernel)[CENTRE_TAP] = 1.0f;
    }
    linearEQRenderedRevision_ = -1;
    linearEQKernelMorph_ = 1.0f;
    linearEQTargetMidIdentity_ = linearEQTargetSideIdentity_ = true;
    masteredEQPathWasEnabled_ = false;
    dcLpL_ = dcLpR_ = rumbleLpL_ = rumbleLpR_ = clickPrevL_ = clickPrevR_ = 0.0f;
    controlSmoothingReady_ = false;
    smoothInputGain_ = smoothOutputGain_ = smoothLimiterPush_ = 1.0f;
    smoothWidth_ = smoothWidthLow_ = smoothWidthLowMid_ = smoothWidthHighMid_ = smoothWidthHigh_ = 1.0f;
    smoothWidthGain_ = 1.0f;
    smoothCompThreshold_ = smoothComp2Threshold_ = -60.0f;
    smoothCompRatio_ = smoothComp2Ratio_ = 1.0f;
    // The settings-dependent start values come from the newest published block.
    const DSPParameterBlock published = velmar_realtime_read_dsp_parameters(realtimeState_);
    dynamicEQ_.reset(published);
    bassControl_.reset();
    deMud_.reset();
    harshness_.reset();
}

void RealtimeEngine::prepareToneStages(RenderContext& context) noexcept {
    const DSPParameterBlock& p = *context.block;
    const float rate = static_cast<float>(context.sr);
    context.kEQ = static_cast<double>(1.0f - std::exp(-1.0f / (0.004f * rate)));
    context.kC = 1.0f - std::exp(-1.0f / (0.01f * rate));
    const float k = context.kC;
    context.controlsRest =
        controlSmoothingReady_ && glideRests(smoothInputGain_, p.inputGain, k) &&
        glideRests(smoothOutputGain_, p.gain, k) && glideRests(smoothLimiterPush_, p.limiterPush, k) &&
        glideRests(smoothWidth_, p.width, k) && glideRests(smoothWidthLow_, p.widthLow, k) &&
        glideRests(smoothWidthLowMid_, p.widthLowMid, k) && glideRests(smoothWidthHighMid_, p.widthHighMid, k) &&
        glideRests(smoothWidthHigh_, p.widthHigh, k) && glideRests(smoothWidthGain_, p.widthGain, k) &&
        glideRests(smoothCompThreshold_, p.thresh, k) && glideRests(smoothCompRatio_, p.ratio, k) &&
        glideRests(smoothComp2Threshold_, p.comp2Thresh, k) && glideRests(smoothComp2Ratio_, p.comp2Ratio, k);
    const bool active = context.processing;
    context.dcOn = active && p.dcRemove != 0;
    context.rumbleOn = active && p.subRumble > 0.005f;
    context.clickOn = active && p.clickPop > 0.005f;
    context.clickThreshold = 0.42f - std::min(0.2f, 0.14f * p.clickPop);
    context.clickMix = 0.32f * p.clickPop;
    prepareLinearPhaseEQ(context);
    liveEQ_.prepare(renderEQ_, context.inputEQBandCount, false, context.kEQ);
    postEQ_.prepare(renderEQ_, context.inputEQBandCount, true, context.kEQ);
    dynamicEQCrossovers_.configure(context.sr, p.bassHz, p.dynEqResponse);
    dynamicEQ_.prepare(p, context.sr, dynamicEQCrossovers_.dynEqTiming, active);
    bassControl_.prepare(p, context.sr, active);
    context.deMudOn = active && p.deMud > 0.005f;
    context.harshnessOn = active && p.harshness > 0.005f;
    context.mudEnvelopeCoeff = static_cast<float>(std::exp(-1.0 / (context.sr * 0.01989)));
    context.harshEnvelopeCoeff = static_cast<float>(std::exp(-1.0 / (context.sr * 0.00995)));
}

void RealtimeEngine::prepareLinearPhaseEQ(RenderContext& context) noexcept {
    const LinearEQBlock* block = context.linearEQ;
    const int n = block != nullptr ? std::clamp(block->tapCount, 1, LINEAR_EQ_HISTORY_LENGTH) : 1;
    const int precision = live::LiveEQDesign::precisionLength(context.sr) - 1;
    if (context.revision >= 2) {
        context.ringLength = precision + 256;
        context.eqLatency = precision / 2 + 256;
    } else {
        context.ringLength = n;
        context.eqLatency = std::min(std::max(0, n - 1), std::max(0, block != nullptr ? block->latency : 0));
    }
    if (linearEQHistoryIndex_ >= context.ringLength) linearEQHistoryIndex_ = 0;
    const bool enabled = block != nullptr && block->enabled == 1;
    context.linearEQEnabled = enabled;
    context.linearInputAfterBiquads = block != nullptr && block->mixed == 1;
    context.linearTapCount = n;

    LinearEQTaps& taps = *linearEQTaps_;
    const size_t count = static_cast<size_t>(n);
    if (block != nullptr && block->revision != linearEQRenderedRevision_) {
        const float* mid = velmar_realtime_linear_eq_mid_taps(block);
        const float* side = velmar_realtime_linear_eq_side_taps(block);
        if (mid != nullptr && side != nullptr) {
            const bool idle = !enabled && linearEQBlend_ <= 0.0001f;
            if (linearEQRenderedRevision_ < 0 || idle) {
                for (auto* kernel : {&taps.oldMid, &taps.targetMid, &taps.workingMid}) {
                    std::copy(mid, mid + count, kernel->begin());
                }
                for (auto* kernel : {&taps.oldSide, &taps.targetSide, &taps.workingSide}) {
                    std::copy(side, side + count, kernel->begin());
                }
                linearEQKernelMorph_ = 1.0f;
            } else {
                taps.oldMid = taps.workingMid;
                taps.oldSide = taps.workingSide;
                std::copy(mid, mid + count, taps.targetMid.begin());
                std::copy(side, side + count, taps.targetSide.begin());
                linearEQKernelMorph_ = 0.0f;
            }
            linearEQTargetMidIdentity_ = block->midIdentity != 0;
            linearEQTargetSideIdentity_ = block->sideIdentity != 0;
            linearEQRenderedRevision_ = block->revision;
        }
    }
    if (linearEQKernelMorph_ < 1.0f) {
        const float span = static_cast<float>(std::max(1.0, 0.085 * context.sr));
        linearEQKernelMorph_ = std::min(1.0f, linearEQKernelMorph_ + static_cast<float>(context.frameCount) / span);
        const float s = live::smoothstep(linearEQKernelMorph_);
        for (size_t k = 0; k < count; ++k) {
            taps.workingMid[k] = taps.oldMid[k] + s * (taps.targetMid[k] - taps.oldMid[k]);
            taps.workingSide[k] = taps.oldSide[k] + s * (taps.targetSide[k] - taps.oldSide[k]);
        }
    }

    if (enabled != linearEQWasEnabled_ && enabled) {
        std::fill(linearEQHistoryA_.begin(), linearEQHistoryA_.end(), 0.0f);
        std::fill(linearEQHistoryB_.begin(), linearEQHistoryB_.end(), 0.0f);
        if (context.revision >= 2 && precisionEQ_) precisionEQ_->reset();
        linearEQWarmupRemaining_ = context.ringLength;
    }
    linearEQWasEnabled_ = enabled;
    context.linearBlendStep = static_cast<float>(1.0 / std::max(1.0, 0.085 * context.sr));
}

void RealtimeEngine::smoothControls(StereoFrame&, RenderContext& context) noexcept {
    if (context.controlsRest) return;
    const DSPParameterBlock& p = *context.block;
    const float k = controlSmoothingReady_ ? context.kC : 1.0f;
    const auto glide = [k](float& value, float target) { value += (target - value) * k; };
    if (!controlSmoothingReady_) {
        // The first sample after a reset starts every control at its target.
        smoothInputGain_ = p.inputGain;
        smoothOutputGain_ = p.gain;
        smoothLimiterPush_ = p.limiterPush;
        smoothWidth_ = p.width;
        smoothWidthLow_ = p.widthLow;
        smoothWidthLowMid_ = p.widthLowMid;
        smoothWidthHighMid_ = p.widthHighMid;
        smoothWidthHigh_ = p.widthHigh;
        smoothWidthGain_ = p.widthGain;
        smoothCompThreshold_ = p.thresh;
        smoothCompRatio_ = p.ratio;
        smoothComp2Threshold_ = p.comp2Thresh;
        smoothComp2Ratio_ = p.comp2Ratio;
        controlSmoothingReady_ = true;
        return;
    }
    glide(smoothInputGain_, p.inputGain);
    glide(smoothOutputGain_, p.gain);
    glide(smoothLimiterPush_, p.limiterPush);
    glide(smoothWidth_, p.width);
    glide(smoothWidthLow_, p.widthLow);
    glide(smoothWidthLowMid_, p.widthLowMid);
    glide(smoothWidthHighMid_, p.widthHighMid);
    glide(smoothWidthHigh_, p.widthHigh);
    glide(smoothWidthGain_, p.widthGain);
    glide(smoothCompThreshold_, p.thresh);
    glide(smoothCompRatio_, p.ratio);
    glide(smoothComp2Threshold_, p.comp2Thresh);
    glide(smoothComp2Ratio_, p.comp2Ratio);
}

void RealtimeEngine::applyInputGain(StereoFrame& frame, RenderContext&) noexcept {
    frame.l *= smoothInputGain_;
    frame.r *= smoothInputGain_;
}

void RealtimeEngine::removeDC(StereoFrame& frame, RenderContext& context) noexcept {
    if (!context.dcOn) return;
    const float alpha = context.block->dcAlpha;
    frame.l = live::removeLowBand(frame.l, dcLpL_, alpha, 1.0f);
    frame.r = live::removeLowBand(frame.r, dcLpR_, alpha, 1.0f);
}

void RealtimeEngine::reduceSubRumble(StereoFrame& frame, RenderContext& context) noexcept {
    if (!context.rumbleOn) return;
    const float alpha = context.block->rumbleAlpha;
    const float amount = context.block->subRumble;
    frame.l = live::removeLowBand(frame.l, rumbleLpL_, alpha, amount);
    frame.r = live::removeLowBand(frame.r, rumbleLpR_, alpha, amount);
}

void RealtimeEngine::suppressClicks(StereoFrame& frame, RenderContext& context) noexcept {
    if (!context.clickOn) return;
    frame.l = live::suppressClick(frame.l, clickPrevL_, context.clickThreshold, context.clickMix);
    frame.r = live::suppressClick(frame.r, clickPrevR_, context.clickThreshold, context.clickMix);
}

void RealtimeEngine::applyInputEQ(StereoFrame& frame, RenderContext& context) noexcept {
    context.preEQ = frame;
    liveEQ_.process(frame.l, frame.r);
}

void RealtimeEngine::applyPostEQ(StereoFrame& frame, RenderContext&) noexcept {
    postEQ_.process(frame.l, frame.r);
}

void RealtimeEngine::applyDynamicEQ(StereoFrame& frame, RenderContext&) noexcept {
    if (dynamicEQ_.running()) dynamicEQ_.process(frame.l, frame.r);
}

void RealtimeEngine::applyBassControl(StereoFrame& frame, RenderContext& context) noexcept {
    if (!bassControl_.running()) return;
    bassControl_.process(frame.l, frame.r, bcPrimeLevel_.load(std::memory_order_relaxed), smoothInputGain_, context.kC);
}

void RealtimeEngine::applyDeMud(StereoFrame& frame, RenderContext& context) noexcept {
    if (!context.deMudOn) return;
    const DSPParameterBlock& p = *context.block;
    deMud_.process(frame.l, frame.r, p.mudLowAlpha, p.mudHighAlpha, context.mudEnvelopeCoeff, p.deMud,
                   live::BandCleaner::DE_MUD);
}

void RealtimeEngine::applyHarshness(StereoFrame& frame, RenderContext& context) noexcept {
    if (!context.harshnessOn) return;
    const DSPParameterBlock& p = *context.block;
    harshness_.process(frame.l, frame.r, p.harshLowAlpha, p.harshHighAlpha, context.harshEnvelopeCoeff, p.harshness,
                       live::BandCleaner::HARSHNESS);
}

float RealtimeEngine::linearChannel(const float* history, const float* taps, bool identity,
                                    const RenderContext& context) noexcept {
    const int n = context.ringLength;
    if (identity && linearEQKernelMorph_ >= 1.0f) {
        return live::MirroredHistory::read(history, linearEQHistoryIndex_, n, context.eqLatency);
    }
    return live::dotProduct(taps, history + live::MirroredHistory::start(linearEQHistoryIndex_, n), n);
}

void RealtimeEngine::applyLinearPhaseEQ(StereoFrame& frame, RenderContext& context) noexcept {
    // The minimum-phase reference: the biquad output delayed like the linear path.
    const int ring = context.ringLength;
    const size_t at = static_cast<size_t>(linearEQHistoryIndex_);
    minimumEQDelayL_[at] = frame.l;
    minimumEQDelayR_[at] = frame.r;
    const size_t read = static_cast<size_t>(context.ringBehind(linearEQHistoryIndex_));
    const StereoFrame reference{minimumEQDelayL_[read], minimumEQDelayR_[read]};

    const float step = context.linearBlendStep;
    const bool runs = context.linearEQEnabled || linearEQBlend_ > 0.0f || linearEQWarmupRemaining_ > 0;
    if (!runs) {
        frame = reference;
        linearEQBlend_ = std::max(0.0f, linearEQBlend_ - step);
        linearEQHistoryIndex_ = context.ringAfter(linearEQHistoryIndex_);
        return;
    }

    const StereoFrame input = context.linearInputAfterBiquads ? frame : context.preEQ;
    const float mid = (input.l + input.r) / 2.0f;
    const float side = (input.l - input.r) / 2.0f;
    float midOut, sideOut;
    if (context.revision >= 2) {
        const VelmarFIROutput out = precisionEQ_->process(mid, side);
        midOut = out.wet1Left;
        sideOut = out.wet1Right;
    } else {
        live::MirroredHistory::write(linearEQHistoryA_.data(), linearEQHistoryIndex_, ring, mid);
        live::MirroredHistory::write(linearEQHistoryB_.data(), linearEQHistoryIndex_, ring, side);
        midOut = linearChannel(linearEQHistoryA_.data(), linearEQTaps_->workingMid.data(), linearEQTargetMidIdentity_,
                               context);
        sideOut = linearChannel(linearEQHistoryB_.data(), linearEQTaps_->workingSide.data(),
                                linearEQTargetSideIdentity_, context);
    }
    const StereoFrame linear{midOut + sideOut, midOut - sideOut};

    if (linearEQWarmupRemaining_ > 0) {
        --linearEQWarmupRemaining_;
    } else if (context.linearEQEnabled) {
        linearEQBlend_ = std::min(1.0f, linearEQBlend_ + step);
    } else {
        linearEQBlend_ = std::max(0.0f, linearEQBlend_ - step);
    }
    const float s = live::smoothstep(std::clamp(linearEQBlend_, 0.0f, 1.0f));
    frame.l = reference.l + s * (linear.l - reference.l);
    frame.r = reference.r + s * (linear.r - reference.r);
    linearEQHistoryIndex_ = context.ringAfter(linearEQHistoryIndex_);
}

}  // namespace velmar::playback
