// The engine's side of the monitoring controls: what they read of the engine (playing state,
// rates, stems, the headphone monitor's meter) and what they set (the plain players' volumes
// and pans, the scope rings). Main thread.
#include <algorithm>

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/media_time.h"

namespace velmar::playback {

void RealtimeEngine::setUpMonitoring() {
    MonitoringHost host;
    host.state = realtimeState_;
    host.dsp = &dsp_;
    host.publishDSPParameters = [this] { publishDSPParameters(); };
    host.isPlaying = [this] { return isPlaying_; };
    host.playingReference = [this] { return playingReference_; };
    host.playingMastered = [this] { return playingMastered_; };
    host.hasData = [this] { return hasData_; };
    host.sampleRate = [this]() -> std::optional<double> {
        if (audioBox_) return audioBox_->sr;
        return std::nullopt;
    };
    host.stemCount = [this] { return stemMix_ ? std::min(stemMix_->count(), StemMix::MAX_STEMS) : 0; };
    host.setOriginalVolume = [this](float volume, double fade) {
        if (origPlayer_) origPlayer_->setVolume(volume, fade);
    };
    host.setRenderedMasterVolume = [this](float volume, double fade) {
        if (renderedMasterPlayer_) renderedMasterPlayer_->setVolume(volume, fade);
    };
    host.setReferenceVolume = [this](float volume, double fade) {
        if (referencePlayer_) referencePlayer_->setVolume(volume, fade);
    };
    host.applyChannelMuteToPlayers = [this] { applyChannelMuteToPlayers(); };
    host.setAnalyzedStemMask = [this](uint32_t mask) { setRenderAnalyzedStemMask(mask); };
    host.displayTick = [this] { tick(); };
    // The transport's tick rides the same clock as the visual pumps.
    host.displayClock = options_.displayClock;
    // Frame times come from the display clock the engine was given, so its ticks and the frames
    // share one time base.
    host.mediaTime = [this] { return options_.displayClock ? options_.displayClock->mediaTime() : mediaTimeSeconds(); };
    host.refreshVisualPumpRegistration = [this] {
        if (visualFeeds_) visualFeeds_->refreshRegistration();
    };
    host.stereoScopeFeed = &stereoScopeFeed_;
    host.upTime = mediaTimeSeconds;
    host.headphoneMeter = [this]() -> std::optional<HeadphoneMeterReading> {
        if (!velmar_realtime_get_headphone_enabled(realtimeState_)) return std::nullopt;
        const int32_t slot = velmar_realtime_get_headphone_slot(realtimeState_) & 1;
        const auto& monitor = headphoneOutput_.monitors[static_cast<size_t>(slot)];
        if (!monitor || monitor->meter == nullptr) return std::nullopt;
        HeadphoneMeterState* const meter = monitor->meter;
        return HeadphoneMeterReading{velmar_headphone_meter_progress(meter), velmar_headphone_meter_match(meter),
                                     velmar_headphone_meter_reserve(meter), velmar_headphone_meter_protection(meter),
                                     velmar_headphone_meter_peak(meter)};
    };
    host.clearScopeRings = [this] { meterTaps_.clearScopeRings(); };
    monitoring_ = std::make_unique<MonitoringControls>(std::move(host));
}

}  // namespace velmar::playback
