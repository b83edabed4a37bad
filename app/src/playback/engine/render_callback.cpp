// The live render callback: the frame around the mastering chain. Render thread only: nothing
// here allocates, frees, locks, waits or touches a file.
#include <algorithm>
#include <cmath>

#include "playback/engine/realtime_engine.h"
#include "playback/engine/render_context.h"
#include "playback/output/audio_stats.h"

namespace velmar::playback {

namespace {

constexpr float RENDER_CALLBACK_FADE_PI = 3.1415925f;

int64_t truncated(double value) { return static_cast<int64_t>(value); }

// Round to nearest, halves away from zero.
int64_t rounded(double value) { return static_cast<int64_t>(std::round(value)); }

bool finitePair(float left, float right) { return std::isfinite(left) && std::isfinite(right); }

// The fade-in and fade-out at the seam of a wrapping region, at frame `index` of [S, E).
float seamGain(int64_t index, int64_t S, int64_t E, float seam) {
    return std::min(1.0f, static_cast<float>(std::max<int64_t>(0, std::min(index - S, E - 1 - index))) / seam);
}

}  // namespace

void RealtimeEngine::resetDSPState() noexcept {
    std::fill(linearEQHistoryA_.begin(), linearEQHistoryA_.end(), 0.0f);
    std::fill(linearEQHistoryB_.begin(), linearEQHistoryB_.end(), 0.0f);
    for (auto* delay : {&minimumEQDelayL_, &minimumEQDelayR_, &originalEQDelayL_, &originalEQDelayR_}) {
        std::fill(delay->begin(), delay->end(), 0.0f);
    }
    linearEQHistoryIndex_ = 0;
    linearEQWarmupRemaining_ = 0;
    linearEQBlend_ = 0.0f;
    linearEQWasEnabled_ = false;
    precisionColorOriginal_.reset();
    resetMeterTaps();
    if (precisionEQ_) precisionEQ_->reset();
    resetDynamicsState();
    resetToneState();
    resetCleanupState();
    resetStemState();
}

void RealtimeEngine::prepareStages(RenderContext& context) noexcept {
    // Defaults for a buffer without a linear-EQ block; the tone stages replace them with the
    // ring length, latency and enabling of the acquired block and revision.
    context.linearEQEnabled = false;
    context.ringLength = EQ_DELAY_LENGTH;
    context.eqLatency = 0;
    if (linearEQHistoryIndex_ >= context.ringLength) linearEQHistoryIndex_ = 0;
    prepareToneStages(context);
    context.clarityLatency = prepareCleanupStages(*context.block, context.sr, context.processing, context.revision);
    prepareMeters(context);
    prepareStemSection(context);
    // The dynamics, colour and limiter stages report the latencies they add this buffer; the
    // callback sums them with the EQ and clarity latencies for the trim fades.
    const DynamicsLatencies dynamics = prepareDynamicsStages(*context.block, context.sr);
    context.busCompressorDelay1 = dynamics.busCompressorDelay1;
    context.busCompressorDelay2 = dynamics.busCompressorDelay2;
    context.dynamicsEngagement = dynamics.dynamicsEngagement;
    context.colourDelay = dynamics.colourDelay;
    context.colourOversamplingLatency = dynamics.colourOversamplingLatency;
    context.limiterLookaheadSamples = dynamics.limiterLookaheadSamples;
    context.adaptiveLimiterActive = dynamics.adaptiveLimiterActive;
}

void RealtimeEngine::runChain(StereoFrame& frame, RenderContext& context) noexcept {
    runInputStages(frame, context);
    runLaterStages(frame, context);
}

void RealtimeEngine::runInputStages(StereoFrame& frame, RenderContext& context) noexcept {
    smoothControls(frame, context);         //  1 control smoothing
    applyInputGain(frame, context);         //  2 input gain
    removeDC(frame, context);               //  3 DC removal
    reduceSubRumble(frame, context);        //  4 sub-rumble reduction
    suppressClicks(frame, context);         //  5 click and pop suppression (pre-EQ tap)
    context.meters.analyzerTap.preL = frame.l;
    context.meters.analyzerTap.preR = frame.r;
    applyInputEQ(frame, context);           //  6 input-position EQ bands
}

bool RealtimeEngine::inputStagesRunAsBlock(const RenderContext& context) const noexcept {
    // Resting controls leave every smoothed value (the input gain among them, which bass control
    // reads later in the frame) as it is for the whole buffer; the stem path's frames depend on
    // its listen crossfade, which runs after the chain.
    return context.processing && context.controlsRest && context.stemCount == 0 &&
           context.frameCount <= INPUT_BLOCK_FRAMES;
}

void RealtimeEngine::runInputStagesAsBlock(int64_t index, const AudioData& box, RenderContext& context) noexcept {
    InputBlock& block = *inputBlock_;
    const int64_t S = context.playStart, E = context.playEnd, total = box.total;
    const float seam = static_cast<float>(context.seam);
    // The frames' sources as the frame loop reads them, through stages 2-5 (the control glides
    // rest), then the input EQ over all of them.
    for (uint32_t k = 0; k < context.frameCount; ++k) {
        const bool inRange = S <= index && index < E && index < total;
        const int64_t next = context.wrapping && index + 1 >= E ? S : index + 1;
        StereoFrame x{0.0f, 0.0f};
        if (inRange) x = {box.l[index], box.r[index]};
        if (context.wrapping) {
            const float g = seamGain(index, S, E, seam);
            x.l *= g;
            x.r *= g;
        }
        applyInputGain(x, context);
        removeDC(x, context);
        reduceSubRumble(x, context);
        suppressClicks(x, context);
        block.preL[k] = block.l[k] = x.l;
        block.preR[k] = block.r[k] = x.r;
        index = next;
    }
    liveEQ_.processBlock(block.l.data(), block.r.data(), context.frameCount, block.work.data());
}

void RealtimeEngine::runLaterStages(StereoFrame& frame, RenderContext& context) noexcept {
    applyLinearPhaseEQ(frame, context);     //  7 minimum-phase ring and linear-phase EQ
    applyDynamicEQ(frame, context);         //  8 dynamic EQ (post-EQ tap)
    context.meters.analyzerTap.postL = frame.l;
    context.meters.analyzerTap.postR = frame.r;
    applyBassControl(frame, context);       //  9 bass control
    applyDeMud(frame, context);             // 10 de-mud
    applyHarshness(frame, context);         // 11 harshness
    applyResonanceNotches(frame, context);  // 12 resonance notches, listened notch
    applySmoothness(frame, context);        // 13 smoothness bank
    applyAirBank(frame, context);           // 14 air bank
    applyClarity(frame, context);           // 15 clarity processor
    applyTemporal(frame, context);          // 16 temporal processor
    applyBusCompressors(frame, context);    // 17 bus compressors 1 and 2
    applyImpact(frame, context);            // 18 impact
    applyPostEQ(frame, context);            // 19 post-placed EQ bands
    applyColour(frame, context);            // 20 colour (colour analyzer taps)
    noteColourAnalyzerTap(context.meters);
    applyAnalogDepth(frame, context);       // 21 analog depth
    applyDeEss(frame, context);             // 22 de-ess
    applyWidth(frame, context);             // 23 width by band
    applyStereoDetail(frame, context);      // 24 stereo detail
    applyMonoBass(frame, context);          // 25 mono bass
    applyOutputAndLimiter(frame, context);  // 26 output gain, limiter push, limiter
}

void RealtimeEngine::fillBuffer(uint32_t frameCount, AudioBufferList& abl, const AudioData& box) noexcept {
    if (abl.numberBuffers < 2 || abl.data[0] == nullptr || abl.data[1] == nullptr) return;
    float* const outLeft = abl.data[0];
    float* const outRight = abl.data[1];
    AudioStats& stats = offlineStats_ ? *offlineStats_ : AudioStats::shared();
    const uint64_t start = stats.stamp();
    RealtimeState* const state = realtimeState_;

    RenderContext context;
    context.sr = box.sr;
    context.frameCount = frameCount;
    context.headphone = headphoneOutput_.begin(state, box.sr, velmar_realtime_get_should_play(state));
    if (velmar_realtime_consume_dsp_reset(state)) {
        resetDSPState();
        headphoneOutput_.reset(context.headphone);
    }
    if (!velmar_realtime_get_should_play(state)) {
        std::fill(outLeft, outLeft + frameCount, 0.0f);
        std::fill(outRight, outRight + frameCount, 0.0f);
        stats.record(start, frameCount, box.sr);
        return;
    }

    // ---- Preparation -------------------------------------------------------------------------
    context.mix = static_cast<const StemMix*>(velmar_realtime_acquire_stem_mix(state));
    context.stemCount = context.mix != nullptr ? std::min(context.mix->count(), StemMix::MAX_STEMS) : 0;
    // Only the stems read the snapshot, a copy of several kilobytes: a buffer without them leaves it.
    if (context.stemCount > 0) renderStemEQ_ = velmar_realtime_read_stem_eq(state);
    const uint64_t epoch = velmar_realtime_transport_epoch(state);
    const double renderPosition = velmar_realtime_get_render_position(state);
    renderEQ_ = velmar_realtime_read_eq(state);
    context.inputEQBandCount = std::clamp(renderEQ_.count, 0, 8);
    renderParameters_ = velmar_realtime_read_dsp_parameters(state);
    const DSPParameterBlock& p = renderParameters_;
    context.block = &p;
    context.processing = p.processingOn != 0;
    context.revision = p.processingRevision;
    context.linearEQ = velmar_realtime_acquire_linear_eq(state);
    cleanupFrames_ = frameCount;
    prepareStages(context);

    // Switching the master path on restarts the linear path from its warm-up.
    if (context.processing && !masteredEQPathWasEnabled_ && context.linearEQEnabled) {
        std::fill(linearEQHistoryA_.begin(), linearEQHistoryA_.end(), 0.0f);
        std::fill(linearEQHistoryB_.begin(), linearEQHistoryB_.end(), 0.0f);
        if (context.revision >= 2 && precisionEQ_) precisionEQ_->reset();
        linearEQWarmupRemaining_ = context.ringLength;
        linearEQBlend_ = 0.0f;
    }
    masteredEQPathWasEnabled_ = context.processing;

    const double sr = box.sr;
    context.auditionGlide = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * sr)));
    context.auditionGainsRest = glideRests(renderAuditionGain_, p.auditionGain, context.auditionGlide) &&
                                glideRests(renderOriginalAuditionGain_, p.originalAuditionGain, context.auditionGlide);
    context.monitorFadeStep = static_cast<float>(1.0 / std::max(1.0, 0.006 * sr));

    // Playing range, wrap, seam and fades.
    const int64_t total = box.total;
    const int64_t T0 = std::min(std::max<int64_t>(0, total - 1), truncated(double(p.trimStart) * sr));
    const int64_t T1 = std::max(T0 + 1, std::min(total, total - truncated(double(p.trimEnd) * sr)));
    const bool regionValid = double(p.regionStart) + 0.0005 < double(p.regionEnd);
    int64_t S = T0, E = T1;
    if (regionValid) {
        const int64_t R0 = std::min(std::max<int64_t>(0, total - 1), truncated(double(p.regionStart) * sr));
        const int64_t R1 = std::max(R0 + 1, std::min(total, truncated(double(p.regionEnd) * sr)));
        S = std::max(T0, R0);
        E = std::min(T1, R1);
    }
    context.trimStart = T0;
    context.trimEnd = T1;
    context.playStart = S;
    context.playEnd = E;
    context.wrapping = p.auditionRegion != 0 && S < E;
    context.seam = std::max<int64_t>(1, std::min(truncated(0.004 * sr), (E - S) / 2));
    context.fadeInFrames = regionValid ? 0 : truncated(sr * double(p.fadeIn));
    context.fadeOutFrames = regionValid ? 0 : truncated(sr * double(p.fadeOut));
    context.fadeInPower = std::exp2(2.0f * p.fadeInShape);
    context.fadeOutPower = std::exp2(-2.0f * p.fadeOutShape);
    context.trimmedLength = std::max<int64_t>(1, T1 - T0);

    // Chain latency heard at the output.
    double latency = double(context.eqLatency) + context.clarityLatency + context.colourDelay;
    if (context.stemCount > 0) latency += double(live::StemPath::latencyFrames(sr));
    if (context.processing) {
        latency += context.colourOversamplingLatency +
                   (context.busCompressorDelay1 + context.busCompressorDelay2) * context.dynamicsEngagement;
        // The classic limiter always delays by its lookahead; the adaptive one adds its own.
        latency += context.limiterLookaheadSamples;
        if (context.adaptiveLimiterActive) latency += double(std::max<int64_t>(1, rounded(0.0025 * sr)));
    }
    const int64_t latencyFrames = rounded(latency);

    int64_t index = truncated(renderPosition);
    if (context.wrapping && (index < S || index >= E)) index = S;

    const bool stereoStemEQ = context.mix != nullptr && context.mix->stereoEQ();
    const float fadeTarget = p.monitorFade;
    float fade = monitorFadeRendered_;
    const float seam = static_cast<float>(context.seam);

    const bool inputBlock = inputStagesRunAsBlock(context);
    if (inputBlock) runInputStagesAsBlock(index, box, context);

    // ---- Frames ------------------------------------------------------------------------------
    for (uint32_t k = 0; k < frameCount; ++k) {
        const bool inRange = S <= index && index < E && index < total;
        const int64_t next = context.wrapping && index + 1 >= E ? S : index + 1;

        StereoFrame x{0.0f, 0.0f};
        live::StemPath::Frame stems;
        if (context.stemCount > 0) {
            stems = stemSectionOutput(index, inRange, box);
            x = {stems.l, stems.r};
        } else if (inRange) {
            x = {box.l[index], box.r[index]};
        }
        if (context.wrapping) {
            const float g = seamGain(index, S, E, seam);
            x.l *= g;
            x.r *= g;
        }

        // The unprocessed path, delayed like the chain.
        const size_t at = static_cast<size_t>(linearEQHistoryIndex_);
        if (stereoStemEQ) {
            originalEQDelayL_[at] = inRange ? box.l[index] : 0.0f;
            originalEQDelayR_[at] = inRange ? box.r[index] : 0.0f;
        } else {
            originalEQDelayL_[at] = x.l;
            originalEQDelayR_[at] = x.r;
        }
        const size_t read = static_cast<size_t>(context.ringBehind(linearEQHistoryIndex_));
        const float oL = originalEQDelayL_[read], oR = originalEQDelayR_[read];
        // The original is delayed by the clarity frame like the processed path.
        StereoFrame dry = clarityDelayOriginal(oL, oR);
        if (context.revision >= 2) {
            const auto delayed = precisionColorOriginal_.process(dry.l, dry.r, std::min(context.colourDelay, 33024));
            dry = {delayed.first, delayed.second};
        }

        StereoFrame y = x;
        if (inputBlock) {
            const InputBlock& block = *inputBlock_;
            context.preEQ = {block.preL[k], block.preR[k]};
            context.meters.analyzerTap.preL = block.preL[k];
            context.meters.analyzerTap.preR = block.preR[k];
            y = {block.l[k], block.r[k]};
            runLaterStages(y, context);
        } else if (context.processing) {
            runChain(y, context);
        } else {
            minimumEQDelayL_[at] = x.l;
            minimumEQDelayR_[at] = x.r;
            linearEQHistoryIndex_ = context.ringAfter(linearEQHistoryIndex_);
            if (context.revision >= 2) colourStage_->keepDryAligned(oL, oR);
            clarityProcessOriginal(oL, oR);
            y = dry;
            noteBypassAnalyzerTap(context.meters, x.l, x.r);
        }
        tapAnalyzer(context.meters);

        // Trim fades follow the heard output: the sample heard now left the source L frames ago.
        const int64_t n = (index - T0) - latencyFrames;
        float gIn = 1.0f, gOut = 1.0f;
        const int64_t Fi = context.fadeInFrames, Fo = context.fadeOutFrames, C = context.trimmedLength;
        if (Fi >= 1 && n >= 0 && n < Fi) {
            const float position = static_cast<float>(std::min(n, Fi - 1)) / static_cast<float>(std::max<int64_t>(1, Fi - 1));
            gIn = std::pow(std::sin(position * (RENDER_CALLBACK_FADE_PI / 2.0f)), context.fadeInPower);
        }
        if (Fo >= 1 && n >= std::max<int64_t>(0, C - Fo)) {
            const int64_t q = n - (C - Fo);
            const float position = static_cast<float>(std::min(q, Fo - 1)) / static_cast<float>(std::max<int64_t>(1, Fo - 1));
            gOut = std::pow(std::sin((1.0f - position) * (RENDER_CALLBACK_FADE_PI / 2.0f)), context.fadeOutPower);
        }
        const float trimFade = gIn * gOut;
        float pL = trimFade * y.l, pR = trimFade * y.r;
        tapMeteredOutput(pL, pR, k);
        if (context.stemCount > 0) stemPath_.crossfadeListen(pL, pR, stems, trimFade);

        if (!context.auditionGainsRest) {
            renderAuditionGain_ += (p.auditionGain - renderAuditionGain_) * context.auditionGlide;
            renderOriginalAuditionGain_ += (p.originalAuditionGain - renderOriginalAuditionGain_) * context.auditionGlide;
        }
        const float A = context.processing ? renderAuditionGain_ : renderOriginalAuditionGain_;

        if (fade < fadeTarget) fade = std::min(fade + context.monitorFadeStep, fadeTarget);
        else if (fade > fadeTarget) fade = std::max(fade - context.monitorFadeStep, fadeTarget);

        const float G = 1.0f + (A - 1.0f) * (1.0f - stemPath_.listenBlend());
        float oLeft = fade * (pL * G), oRight = fade * (pR * G);

        if (p.monitorMode == 3) {
            oLeft = (oLeft - oRight) / 2.0f;
            oRight = -oLeft;
        } else if (p.monitorMode == 2 || p.monoCheck != 0) {
            const float mid = (oLeft + oRight) / 2.0f;
            oLeft = mid;
            oRight = mid;
        }
        if (p.channelMute == 1) oLeft = 0.0f;
        else if (p.channelMute == 2) oRight = 0.0f;
        if (!finitePair(oLeft, oRight)) oLeft = oRight = 0.0f;
        tapHeardOutput(oLeft, oRight);

        outLeft[k] = oLeft;
        outRight[k] = oRight;
        index = next;
    }

    // ---- End of the buffer -------------------------------------------------------------------
    // The headphone stage last, over the whole buffer: nothing in the frames reads what it gives.
    headphoneOutput_.processBuffer(outLeft, outRight, frameCount, context.headphone);
    monitorFadeRendered_ = fade;
    headphoneOutput_.end(state, context.headphone);
    finishCleanupStages();
    reportStemMeters(context.meters);
    reportMeters(frameCount, context.meters);
    if (velmar_realtime_transport_epoch(state) == epoch) {
        const double position = context.wrapping ? static_cast<double>(index) : renderPosition + frameCount;
        velmar_realtime_set_render_position(state, position);
        velmar_realtime_set_frame_position(state, truncated(velmar_realtime_get_render_position(state)));
    }
    velmar_realtime_release_linear_eq(state);
    velmar_realtime_release_stem_mix(state);
    stats.record(start, frameCount, box.sr);
}

}  // namespace velmar::playback
