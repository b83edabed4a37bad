// The meter taps of the live render callback. Render thread only (resetMeterTaps also on the
// main thread while the stream is stopped): nothing here allocates, locks or waits.
#include "playback/realtime_engine.h"

namespace velmar::playback {

void RealtimeEngine::prepareMeters(live::MeterBufferContext& meters, double sampleRate) noexcept {
    meters = live::MeterBufferContext{};
    meterTaps_.beginBuffer(realtimeState_, sampleRate);
}

void RealtimeEngine::resetMeterTaps() noexcept { meterTaps_.reset(); }

void RealtimeEngine::noteBypassAnalyzerTap(live::MeterBufferContext& meters, float left, float right) noexcept {
    meters.analyzerTap = {left, right, left, right, left, right, 0.0f, 0.0f};
}

void RealtimeEngine::tapAnalyzer(const live::MeterBufferContext& meters) noexcept {
    if (meterTaps_.analyzerEnabled()) meterTaps_.writeAnalyzer(meters.analyzerTap);
}

void RealtimeEngine::tapMeteredOutput(float left, float right, uint32_t frameInBuffer) noexcept {
    meterTaps_.tapOutput(left, right, frameInBuffer);
}

void RealtimeEngine::tapHeardOutput(float left, float right) noexcept { meterTaps_.tapHeard(left, right); }

void RealtimeEngine::reportMeters(uint32_t frameCount, const live::MeterBufferContext& meters) noexcept {
    meterTaps_.endBuffer(frameCount, meters.gains, meters.reports);
}

}  // namespace velmar::playback
