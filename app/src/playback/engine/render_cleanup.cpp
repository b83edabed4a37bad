// The cleanup and detail stages of the live chain: resonance notches, smoothness bank, air bank,
// clarity, temporal shaping (slots 12 to 16) and de-ess, width by band, stereo detail and mono
// bass (slots 22 to 25). Render thread only: nothing here allocates, locks or waits; the stage
// objects were built with the engine.
#include <algorithm>
#include <cmath>
#include <span>

#include "playback/engine/realtime_engine.h"

namespace velmar::playback {
namespace {

live::ClarityStageSettings claritySettings(const DSPParameterBlock& b) {
    live::ClarityStageSettings s;
    s.enabled = b.clarityActive != 0;
    s.amount = b.clarityAmount;
    s.tilt = b.clarityTilt;
    s.maxBoostDB = b.clarityMaxBoostDB;
    s.maxCutDB = b.clarityMaxCutDB;
    s.lowHz = b.clarityLowHz;
    s.highHz = b.clarityHighHz;
    return s;
}

live::TemporalChannelStageSettings temporalChannel(const float (&values)[4]) {
    return {values[0], values[1], values[2], values[3]};
}

live::TemporalStageSettings temporalSettings(const DSPParameterBlock& b) {
    live::TemporalStageSettings s;
    s.enabled = b.temporalEnabled != 0;
    s.sensitivity = b.temporalSensitivity;
    s.transient = temporalChannel(b.temporalTransient);
    s.sustain = temporalChannel(b.temporalSustain);
    return s;
}

}  // namespace

int RealtimeEngine::prepareCleanupStages(const DSPParameterBlock& b, double sr, bool chainActive,
                                         int32_t revision) noexcept {
    cleanupRevision_ = revision;
    // Notches: the published set, applied per sample while the bank is active.
    resonanceNotchBank_.update(b, chainActive);
    notchesActive_ = resonanceNotchBank_.isActive();

    // Smoothness: reset when it becomes active; its bands come designed in the block.
    smoothnessActive_ = chainActive && b.soothe > 0.005f;
    if (smoothnessActive_) {
        if (!smoothnessWasActive_) smoothnessBank_.reset();
        for (int k = 0; k < live::RealtimeSmoothnessBank::BANDS; ++k) {
            smoothnessBank_.coefficients[static_cast<size_t>(k)] = {b.sootheB0[k], b.sootheB1[k], b.sootheB2[k],
                                                                    b.sootheA1[k], b.sootheA2[k]};
        }
        smoothnessBank_.hasCoefficients = true;
        const int solo = std::isfinite(b.sootheSoloBand) ? static_cast<int>(b.sootheSoloBand) : -1;
        smoothnessBank_.prepare(static_cast<float>(sr), b.soothe, b.sootheThreshold, b.sootheMaxReduction,
                                b.sootheLowHz, b.sootheHighHz, b.sootheSelectivity, b.sootheAttackSeconds,
                                b.sootheReleaseSeconds, live::RealtimeSmoothnessBank::stereoFromCode(b.sootheMidOnly),
                                b.sootheListen > 0.5f, solo);
    }
    smoothnessWasActive_ = smoothnessActive_;
    smoothnessMinGain_ = 1.0f;

    airBank_.applySettings(b, sr, static_cast<int>(cleanupFrames_));

    clarityBank_.prepare(sr, claritySettings(b), chainActive, b.clarityListen != 0, revision);
    clarityBank_.prepareMatch(b.matchCurve, chainActive);

    widthStage_.prepare(sr);
    temporalProcessor_.prepare(temporalSettings(b), sr);
    stereoDetailProcessor_.prepare(
        {b.stereoRecover > 0.0f, b.stereoRecover, b.stereoStereoize > 0.0f, b.stereoStereoize}, sr);

    deEsser_.prepare(b.deEss, b.deEssAlpha, sr, chainActive);

    cleanupCrossovers_.configure(sr, b.bassHz, std::span<const float>(b.dynEqResponse, 6));
    monoBass_.prepare(cleanupCrossovers_.bassHP, chainActive && b.bassHz > 1.0f, sr);
    widthCrossovers_ = {cleanupCrossovers_.lp180, cleanupCrossovers_.lp1k, cleanupCrossovers_.lp5k};
    widthTargets_ = {b.width, b.widthLow, b.widthLowMid, b.widthHighMid, b.widthHigh, b.widthGain};
    widthControlsRest_ = widthStage_.controlsRest(widthTargets_);

    return clarityBank_.latencyFrames;
}

void RealtimeEngine::resetCleanupState() noexcept {
    temporalProcessor_.reset();
    stereoDetailProcessor_.reset();
    widthStage_.reset();
    widthControlsRest_ = false;
    monoBass_.reset();
    deEsser_.reset();
    smoothnessBank_.reset();
    clarityBank_.reset();
    airBank_.reset();
    resonanceNotchBank_.reset();
    smoothnessWasActive_ = false;
}

void RealtimeEngine::finishCleanupStages() noexcept {
    RealtimeState* const state = realtimeState_;
    smoothnessGainReductionDB_ = smoothnessMinGain_ < 0.9999f ? -20.0f * std::log10(smoothnessMinGain_) : 0.0f;
    smoothnessBank_.drainBandReductions(
        [state](int band, float dB) { velmar_realtime_report_soothe_band(state, band, dB); });
    velmar_realtime_report_air(state, airBank_.consumeReductionDB());
    for (int band = 0; band < live::RealtimeClarity::METER_BANDS; ++band) {
        velmar_realtime_report_clarity_band(state, band, clarityBank_.meterDB(band));
    }
}

RealtimeEngine::StereoFrame RealtimeEngine::clarityDelayOriginal(float left, float right) noexcept {
    const auto [l, r] = clarityBank_.delayOriginal(left, right);
    return {l, r};
}

void RealtimeEngine::clarityProcessOriginal(float left, float right) noexcept { clarityBank_.process(left, right); }

void RealtimeEngine::applyResonanceNotches(StereoFrame& frame, RenderContext&) noexcept {
    if (notchesActive_) resonanceNotchBank_.process(frame.l, frame.r);
}

void RealtimeEngine::applySmoothness(StereoFrame& frame, RenderContext&) noexcept {
    if (!smoothnessActive_) return;
    const auto out = smoothnessBank_.process(frame.l, frame.r);
    frame = {out.left, out.right};
    smoothnessMinGain_ = std::min(smoothnessMinGain_, out.smallestGain);
}

void RealtimeEngine::applyAirBank(StereoFrame& frame, RenderContext&) noexcept {
    if (airBank_.isAudible()) airBank_.process(frame.l, frame.r);
}

void RealtimeEngine::applyClarity(StereoFrame& frame, RenderContext&) noexcept {
    const auto [l, r] = clarityBank_.process(frame.l, frame.r);
    frame = {l, r};
}

void RealtimeEngine::applyTemporal(StereoFrame& frame, RenderContext&) noexcept {
    const auto [l, r] = temporalProcessor_.process(frame.l, frame.r);
    frame = {l, r};
}

void RealtimeEngine::applyDeEss(StereoFrame& frame, RenderContext&) noexcept { deEsser_.process(frame.l, frame.r); }

void RealtimeEngine::applyWidth(StereoFrame& frame, RenderContext&) noexcept {
    if (!widthControlsRest_) widthStage_.smoothControls(widthTargets_);
    lostSide_ = widthStage_.process(frame.l, frame.r, widthCrossovers_, widthTargets_, cleanupRevision_);
}

void RealtimeEngine::applyStereoDetail(StereoFrame& frame, RenderContext&) noexcept {
    const auto [l, r] = stereoDetailProcessor_.process(frame.l, frame.r, lostSide_);
    frame = {l, r};
}

void RealtimeEngine::applyMonoBass(StereoFrame& frame, RenderContext&) noexcept { monoBass_.process(frame.l, frame.r); }

}  // namespace velmar::playback
