// The meter taps of the live render callback. Render thread only (resetMeterTaps also on the
// main thread while the stream is stopped): nothing here allocates, locks or waits.
#include "playback/engine/realtime_engine.h"
#include "playback/engine/render_context.h"

namespace velmar::playback {

void RealtimeEngine::prepareMeters(RenderContext& context) noexcept {
    context.meters = live::MeterBufferContext{};
    context.meters.stems.count = context.stemCount;
    meterTaps_.beginBuffer(realtimeState_, context.sr);
}

void RealtimeEngine::resetMeterTaps() noexcept { meterTaps_.reset(); }

void RealtimeEngine::noteBypassAnalyzerTap(live::MeterBufferContext& meters, float left, float right) noexcept {
    meters.analyzerTap = {left, right, left, right, left, right, 0.0f, 0.0f};
}

void RealtimeEngine::noteColourAnalyzerTap(live::MeterBufferContext& meters) const noexcept {
    const live::ColorSaturationStage& colour = *colourStage_;
    meters.analyzerTap.colourInputL = colour.analyzerDry[0];
    meters.analyzerTap.colourInputR = colour.analyzerDry[1];
    meters.analyzerTap.colourAddedL = colour.analyzerAdded[0];
    meters.analyzerTap.colourAddedR = colour.analyzerAdded[1];
}

void RealtimeEngine::tapAnalyzer(const live::MeterBufferContext& meters) noexcept {
    if (meterTaps_.analyzerEnabled()) meterTaps_.writeAnalyzer(meters.analyzerTap);
}

void RealtimeEngine::tapMeteredOutput(float left, float right, uint32_t frameInBuffer) noexcept {
    meterTaps_.tapOutput(left, right, frameInBuffer);
}

void RealtimeEngine::tapHeardOutput(float left, float right) noexcept { meterTaps_.tapHeard(left, right); }

void RealtimeEngine::collectStageMeters(live::MeterBufferContext& meters) const noexcept {
    // Every stage restarts these values at the top of its buffer, so a stage that did not run
    // (the bypass route, or switched off) leaves them neutral: gains 1, nothing to report.
    live::StageGainAccumulators& gains = meters.gains;
    gains.noteCompressorGain(dynamicsSection_.bufferGain());
    gains.noteBassGain(bassControl_.bufferGain());
    gains.noteSmoothingGain(smoothnessMinGain_);
    gains.dynamicEQGain = dynamicEQ_.keptGains();

    live::StageMeterReports& reports = meters.reports;
    meters.stems.fill(reports);

    const live::LiveDynamicsSection::Reports dynamics = dynamicsSection_.endBuffer();
    reports.impactActive = dynamics.impactActive;
    reports.impactDB = dynamics.impactDB;

    const live::ColorSaturationStage& colour = *colourStage_;
    if (colour.singleBandRanThisBuffer()) {
        reports.colourCount = 1;
        reports.colourDensity = colour.colorDensity();
    }
    if (colour.multiband().ranThisBuffer()) {
        reports.saturationCount = 1;
        for (int b = 0; b < 3; ++b) reports.saturationDensity[static_cast<size_t>(b)] = colour.multiband().bandDensity(b);
    }

    reports.analogDepthCount = analogDepthMeters_.count;
    if (analogDepthMeters_.count >= 1) {
        reports.analogDepthAddedRatio = analogDepthMeters_.density();
        reports.analogDepthMotionDB = analogDepthMeters_.motionDB();
    }
}

void RealtimeEngine::reportMeters(uint32_t frameCount, live::MeterBufferContext& meters) noexcept {
    collectStageMeters(meters);
    meterTaps_.endBuffer(frameCount, meters.gains, meters.reports);
}

}  // namespace velmar::playback
