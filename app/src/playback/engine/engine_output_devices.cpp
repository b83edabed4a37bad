#include "playback/engine/engine_output_devices.h"

#include <QSettings>

#include <cmath>

#include "playback/engine/realtime_engine.h"
#include "playback/loading/sample_rate_converter.h"

namespace velmar::playback {

// ---------------------------------------------------------------------------------------------
// The engine's side of routing

void RealtimeEngine::setOutputDevice(std::optional<uint32_t> device, double deviceRate) {
    outputDevice_ = device;
    outputDeviceRate_ = std::isfinite(deviceRate) && deviceRate > 0.0 ? deviceRate : 0.0;
    // A stream is bound to its device when it opens: open the live one anew on the device.
    if (audioBox_) rebuildSourceNode(audioBox_->sr, audioBox_);
}

void RealtimeEngine::routePlayersTo(std::optional<uint32_t> device) {
    for (FilePlayer* player : {origPlayer_.get(), renderedMasterPlayer_.get(), referencePlayer_.get()}) {
        if (player != nullptr) player->setOutputDevice(device);
    }
}

bool RealtimeEngine::serveAtOutputRate() {
    if (!audioBox_) return false;
    const AudioDataPtr source = originalAudioBox_ ? originalAudioBox_ : audioBox_;
    const double rate = outputDeviceRate_ > 0.0 ? outputDeviceRate_ : outputRate_;
    if (!(rate > 0.0)) return false;
    // The stems of a mix are held at the rate they were loaded for; a mix is served as it is.
    if (stemMix_) {
        for (const AudioDataPtr& stem : stemMix_->boxes()) {
            if (stem && stem->sr != rate) return false;
        }
    }
    const int64_t framePosition = velmar_realtime_get_frame_position(realtimeState_);
    const double oldRate = audioBox_->sr;

    const int key = static_cast<int>(std::lround(rate));
    AudioDataPtr converted;
    if (auto cached = resampledAudioCache_.find(key); cached != resampledAudioCache_.end()) {
        converted = cached->second;
    } else {
        try {
            converted = source->sr == rate ? source : resample(source, rate);
        } catch (const std::exception&) {
            return false;
        }
        if (!converted) return false;
        resampledAudioCache_[key] = converted;
    }

    outputRate_ = rate;
    audioBox_ = converted;
    const double renderPosition = static_cast<double>(framePosition) / std::max(oldRate, 1.0) * rate;
    // The stream is stopped here (routing stopped it), so the callback cannot read these.
    velmar_realtime_set_render_position(realtimeState_, renderPosition);
    velmar_realtime_set_frame_position(realtimeState_, static_cast<int64_t>(renderPosition));
    publishDSPParameters();
    rebuildSourceNode(audioBox_->sr, audioBox_);
    return true;
}

void RealtimeEngine::outputStartFailed(const std::string& message) {
    setLiveEngineError(message);
    setIsPlaying(false);
    velmar_realtime_set_should_play(realtimeState_, false);
}

// ---------------------------------------------------------------------------------------------
// Routing bound to the engine

class EngineOutputDevices::Route final : public OutputRouteTarget {
public:
    Route(RealtimeEngine& engine, OutputDeviceProvider& provider) : engine_(engine), provider_(provider) {}

    bool isPlaying() const override {
        return engine_.isAudioEngineRunning() && velmar_realtime_get_should_play(engine_.realtimeState());
    }
    bool isStreamOpen() const override { return engine_.isAudioEngineRunning(); }
    void stopOutput() override { engine_.stopAudioEngine(); }
    void setOutputDevice(std::optional<uint32_t> deviceID) override {
        device_ = deviceID;
        engine_.setOutputDevice(deviceID, deviceID ? provider_.deviceSampleRate(*deviceID) : 0.0);
    }
    // The players follow the chosen device; without a choice they use the system default.
    void reroutePlayers(const std::optional<std::string>& uid) override {
        engine_.routePlayersTo(uid ? device_ : std::nullopt);
    }
    bool rebuildForCurrentOutputDevice() override { return engine_.serveAtOutputRate(); }
    bool startOutput() override { return engine_.startLiveEngineIfNeeded(); }
    void playbackFailed(const std::string& message) override { engine_.outputStartFailed(message); }

private:
    RealtimeEngine& engine_;
    OutputDeviceProvider& provider_;
    std::optional<uint32_t> device_;
};

EngineOutputDevices::EngineOutputDevices(RealtimeEngine& engine, std::unique_ptr<OutputDeviceProvider> provider,
                                         QSettings& settings, QObject* parent)
    : QObject(parent),
      engine_(engine),
      provider_(std::move(provider)),
      route_(std::make_unique<Route>(engine_, *provider_)),
      router_(std::make_unique<OutputDeviceRouter>(*provider_, *route_, settings)) {
    watch_.setInterval(WATCH_INTERVAL_MS);
    connect(&watch_, &QTimer::timeout, this, [this] {
        if (engine_.liveStreamFailed()) {
            streamFailed();
        } else {
            checkForChanges();
        }
    });
}

EngineOutputDevices::~EngineOutputDevices() = default;

void EngineOutputDevices::noteChanges(const std::vector<AudioOutputDevice>& devicesBefore,
                                      const std::optional<std::string>& selectedBefore) {
    if (router_->outputDevices() != devicesBefore) Q_EMIT outputDevicesChanged();
    if (router_->selectedOutputUID() != selectedBefore) Q_EMIT selectedOutputUIDChanged();
}

void EngineOutputDevices::start(bool watch) {
    const auto devices = router_->outputDevices();
    const auto selected = router_->selectedOutputUID();
    router_->start();
    lastDefault_ = provider_->defaultOutputDevice();
    noteChanges(devices, selected);
    if (watch) watch_.start();
}

void EngineOutputDevices::selectDevice(const std::optional<std::string>& uid) {
    const auto devices = router_->outputDevices();
    const auto selected = router_->selectedOutputUID();
    router_->selectDevice(uid);
    noteChanges(devices, selected);
}

void EngineOutputDevices::checkForChanges(bool force) {
    const bool streamOpen = engine_.isAudioEngineRunning();
    if (streamOpen && !force) return;
    const auto devices = router_->outputDevices();
    const auto selected = router_->selectedOutputUID();
    if (listOutputDevices(*provider_, streamOpen) != devices) router_->devicesChanged();
    const std::optional<uint32_t> fallback = provider_->defaultOutputDevice();
    if (fallback != lastDefault_) {
        lastDefault_ = fallback;
        router_->defaultDeviceChanged();
    }
    noteChanges(devices, selected);
}

}  // namespace velmar::playback
