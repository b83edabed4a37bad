#include "playback/engine/monitored_audio_player.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "bridge/input_file_check.h"
#include "playback/engine/engine_output_devices.h"
#include "playback/monitoring/monitoring_controls.h"
#include "playback/output/output_devices.h"

namespace velmar::playback {

namespace {

constexpr const char* ROUTE_ERROR_DOMAIN = "PortAudio";
constexpr int ROUTE_ERROR_CODE = -9996;  // PortAudio's "invalid device"
constexpr double MINIMUM_RATE = 8000.0;

DomainError formatError() { return DomainError(MONITORING_ERROR_DOMAIN, MONITORING_FORMAT_ERROR, MONITORING_FORMAT_MESSAGE); }

// The whole file as 32-bit floats at its own rate (one or two channels).
AudioDataPtr readAudioFile(const std::string& path) {
    SF_INFO info{};
    std::string problem;
    SNDFILE* file = bridge::openInputSoundFile(path, info, &problem);
    if (!problem.empty()) throw DomainError("Velmar", -1, problem);
    if (file == nullptr) throw DomainError("libsndfile", sf_error(nullptr), sf_strerror(nullptr));
    struct Closer {
        SNDFILE* file;
        ~Closer() { sf_close(file); }
    } closer{file};
    const double rate = static_cast<double>(info.samplerate);
    if (info.channels < 1 || info.channels > 2 || info.frames < 1 || !std::isfinite(rate) || rate < MINIMUM_RATE) {
        throw formatError();
    }
    const int channels = info.channels;
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    if (read < 1) throw formatError();
    std::vector<float> left(static_cast<size_t>(read)), right;
    if (channels == 2) right.resize(static_cast<size_t>(read));
    for (sf_count_t k = 0; k < read; ++k) {
        left[static_cast<size_t>(k)] = interleaved[static_cast<size_t>(k * channels)];
        if (channels == 2) right[static_cast<size_t>(k)] = interleaved[static_cast<size_t>(k * 2 + 1)];
    }
    return channels == 2 ? AudioData::make(std::move(left), std::move(right), rate)
                         : AudioData::make(std::move(left), rate);
}

}  // namespace

// The file player node: plays one scheduled segment of the file. The main thread hands a new
// segment over by writing its bounds, then its generation; the render thread takes a new
// generation at the top of a buffer and reports how far it got and when the segment ended.
struct MonitoredAudioPlayer::Node {
    std::atomic<bool> playing{false};
    std::atomic<uint64_t> generation{0};
    std::atomic<int64_t> start{0};
    std::atomic<int64_t> end{0};
    std::atomic<uint64_t> renderedGeneration{0};
    std::atomic<int64_t> renderedFrame{0};
    std::atomic<uint64_t> endedGeneration{0};
};

class MonitoredAudioPlayer::Renderer final : public AudioRenderer, public MonitoringInput {
public:
    Renderer(const AudioData& audio, Node& node, MonitoringProcessor& processor)
        : audio_(audio), node_(node), processor_(processor) {}

    void render(AudioBufferList& buffers, uint32_t frameCount) noexcept override {
        if (processor_.render(buffers, frameCount, this) != MonitoringStatus::ok) {
            for (uint32_t c = 0; c < std::min<uint32_t>(buffers.numberBuffers, 2); ++c) {
                if (buffers.data[c] != nullptr) std::fill_n(buffers.data[c], frameCount, 0.0f);
            }
        }
    }

    bool pull(AudioBufferList& buffers, uint32_t frameCount) noexcept override {
        const uint64_t generation = node_.generation.load(std::memory_order_acquire);
        if (generation != generation_) {
            generation_ = generation;
            position_ = node_.start.load(std::memory_order_relaxed);
        }
        float* left = buffers.data[0];
        float* right = buffers.data[1];
        if (!node_.playing.load(std::memory_order_acquire)) {
            std::fill_n(left, frameCount, 0.0f);
            std::fill_n(right, frameCount, 0.0f);
            return true;
        }
        const int64_t end = std::min(node_.end.load(std::memory_order_relaxed), audio_.total);
        for (uint32_t i = 0; i < frameCount; ++i) {
            if (position_ < end) {
                left[i] = audio_.l[position_];
                right[i] = audio_.r[position_];
                ++position_;
            } else {
                left[i] = 0.0f;
                right[i] = 0.0f;
            }
        }
        node_.renderedFrame.store(position_, std::memory_order_relaxed);
        node_.renderedGeneration.store(generation, std::memory_order_release);
        if (position_ >= end) node_.endedGeneration.store(generation, std::memory_order_release);
        return true;
    }

private:
    const AudioData& audio_;
    Node& node_;
    MonitoringProcessor& processor_;
    uint64_t generation_ = 0;
    int64_t position_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Creation

MonitoredAudioPlayer::MonitoredAudioPlayer(AudioDataPtr audio, MonitorEngineLink monitor,
                                           MonitoredPlayerOptions options)
    : audio_(std::move(audio)),
      duration_(static_cast<double>(audio_->total) / audio_->sr),
      monitor_(std::move(monitor)),
      options_(std::move(options)),
      processor_(std::make_unique<MonitoringProcessor>()),
      node_(std::make_unique<Node>()) {
    clock_ = options_.clock ? options_.clock : std::make_shared<scheduling::QtScheduler>();
    if (!options_.runner) options_.runner = makeThreadRunner();
    if (!options_.prepare) options_.prepare = prepareHeadphoneMonitor;
    if (!options_.openStream) {
        const AudioBackendKind backend = options_.backend ? *options_.backend : chosenAudioBackend();
        options_.openStream = [backend](const AudioStreamConfig& config, AudioRenderer& renderer,
                                        std::optional<uint32_t> device) {
            return openAudioOutput(backend, config, renderer, {}, device);
        };
    }
    renderer_ = std::make_unique<Renderer>(*audio_, *node_, *processor_);
}

std::unique_ptr<MonitoredAudioPlayer> MonitoredAudioPlayer::open(const std::string& path, MonitorEngineLink monitor,
                                                                 MonitoredPlayerOptions options) {
    AudioDataPtr audio = readAudioFile(path);
    std::unique_ptr<MonitoredAudioPlayer> player(
        new MonitoredAudioPlayer(std::move(audio), std::move(monitor), std::move(options)));
    if (player->processor_->allocate(player->audio_->sr, 2, player->audio_->sr, 2) != MonitoringStatus::ok) {
        throw formatError();
    }
    if (player->monitor_.headphones) player->configuration_ = player->monitor_.headphones->snapshot();
    if (player->monitor_.devices) player->routeUID_ = player->monitor_.devices->selectedOutputUID();
    player->routeOutput();
    return player;
}

MonitoredAudioPlayer::~MonitoredAudioPlayer() {
    closed_ = true;
    for (const QMetaObject::Connection& connection : observations_) disconnect(connection);
    for (auto* timer : {&seekTask_, &routeRecovery_, &clockTimer_}) cancelTimer(*timer);
    if (stream_) stream_->stop();
    stream_.reset();
    // A preparation in flight writes a monitor of the processor's stage: it ends first.
    options_.runner.reset();
}

AudioRenderer& MonitoredAudioPlayer::renderer() { return *renderer_; }

void MonitoredAudioPlayer::cancelTimer(std::optional<uint64_t>& timer) {
    if (timer) clock_->cancel(*timer);
    timer.reset();
}

bool MonitoredAudioPlayer::engineRunning() const { return stream_ && stream_->isRunning(); }

void MonitoredAudioPlayer::prepare(std::function<void(std::optional<std::string>)> done) {
    prepareDone_ = std::move(done);
    prepareFirst(configuration_);
}

void MonitoredAudioPlayer::prepareFirst(HeadphoneMonitoringConfiguration configuration) {
    live::HeadphoneMonitor* monitor = processor_->stage().monitors[0].get();
    auto error = std::make_shared<std::optional<std::string>>();
    QPointer<MonitoredAudioPlayer> self(this);
    options_.runner->run(
        [prepare = options_.prepare, configuration, monitor, rate = audio_->sr, error] {
            try {
                prepare(configuration, *monitor, rate, true);
            } catch (const std::exception& failure) {
                *error = failure.what();
            }
        },
        [self, configuration, error]() mutable {
            if (!self || self->closed_) return;
            auto finish = [&](std::optional<std::string> message) {
                auto done = std::move(self->prepareDone_);
                self->prepareDone_ = nullptr;
                if (done) done(std::move(message));
            };
            if (*error) {
                self->stop();
                finish(*error);
                return;
            }
            // The setup changed while the monitor was being prepared: prepare it again.
            if (self->monitor_.headphones) {
                const HeadphoneMonitoringConfiguration now = self->monitor_.headphones->snapshot();
                if (now.preset != configuration.preset || now.imported != configuration.imported) {
                    self->prepareFirst(now);
                    return;
                }
                configuration.enabled = now.enabled;
            }
            self->routeUID_ = self->monitor_.devices ? self->monitor_.devices->selectedOutputUID() : std::nullopt;
            try {
                self->routeOutput();
            } catch (const DomainError& failure) {
                self->stop();
                finish(failure.localizedDescription());
                return;
            }
            self->configuration_ = configuration;
            RealtimeState* state = self->processor_->state();
            velmar_realtime_publish_headphone_slot(state, 0);
            velmar_realtime_set_headphone_enabled(state, configuration.enabled);
            self->publishControls();
            self->prepared_ = true;
            if (!self->closed_ && self->monitor_.headphones) self->observeMonitoring();
            finish(std::nullopt);
        });
}

// ---------------------------------------------------------------------------------------------
// Routing

void MonitoredAudioPlayer::routeOutput() {
    std::optional<uint32_t> target;  // none: the default device
    if (routeUID_ && monitor_.devices) {
        for (const AudioOutputDevice& device : monitor_.devices->outputDevices()) {
            if (device.uid == *routeUID_) target = device.id;
        }
    }
    if (stream_ && routed_ && target == routedDevice_) return;
    // A stream is bound to its device when it opens: open it anew on the target.
    if (stream_) stream_->stop();
    stream_.reset();
    routed_ = false;
    stream_ = options_.openStream(AudioStreamConfig{audio_->sr, DEFAULT_BUFFER_FRAMES}, *renderer_, target);
    if (!stream_) throw DomainError(ROUTE_ERROR_DOMAIN, ROUTE_ERROR_CODE, OUTPUT_DEVICE_START_FAILED);
    routedDevice_ = target;
    routed_ = true;
}

void MonitoredAudioPlayer::recoverOutput() {
    if (closed_ || !prepared_ || routeRecovery_) return;
    routeResumeRequested_ = routeResumeRequested_ || isPlaying_;
    if (!routePosition_) routePosition_ = seekPosition_ ? *seekPosition_ : std::max(lastKnownTime_, currentTime());
    routeNeedsRebuild_ = true;
    pauseTransport();
    if (stream_) stream_->stop();
    QPointer<MonitoredAudioPlayer> self(this);
    routeRecovery_ = clock_->schedule(ROUTE_RECOVERY_SEC, [self] {
        if (!self || self->closed_) return;
        self->routeRecovery_.reset();
        self->routeUID_ = self->monitor_.devices ? self->monitor_.devices->selectedOutputUID() : std::nullopt;
        self->routed_ = false;
        try {
            self->routeOutput();
        } catch (const DomainError& failure) {
            // The route stays marked: the next play() tries again.
            self->routeResumeRequested_ = false;
            if (self->onError) self->onError(failure.localizedDescription());
            return;
        }
        self->setPosition(self->routePosition_.value_or(self->pausedTime_));
        const bool resume = self->routeResumeRequested_;
        self->routePosition_.reset();
        self->routeResumeRequested_ = false;
        self->routeNeedsRebuild_ = false;
        if (resume) self->play();
    });
}

// ---------------------------------------------------------------------------------------------
// Transport

bool MonitoredAudioPlayer::play() {
    if (closed_ || !prepared_) return false;
    if (routeRecovery_) {
        routeResumeRequested_ = true;
        return true;
    }
    if (routeNeedsRebuild_) {
        routeResumeRequested_ = true;
        recoverOutput();
        return true;
    }
    if (pausedTime_ >= duration_) setPosition(0.0);
    if (!scheduled_) schedule(pausedTime_ >= duration_ ? 0.0 : pausedTime_);
    if (!engineRunning() && (!stream_ || !stream_->start())) {
        if (onError) onError(OUTPUT_DEVICE_START_FAILED);
        return false;
    }
    node_->playing.store(true, std::memory_order_release);
    isPlaying_ = true;
    cancelTimer(clockTimer_);
    tick();
    return true;
}

void MonitoredAudioPlayer::tick() {
    QPointer<MonitoredAudioPlayer> self(this);
    clockTimer_ = clock_->schedule(CLOCK_SEC, [self] {
        if (!self) return;
        self->clockTimer_.reset();
        if (self->closed_ || !self->isPlaying_) return;
        self->lastKnownTime_ = self->currentTime();
        const uint64_t generation = self->playbackGeneration_;
        if (self->node_->endedGeneration.load(std::memory_order_acquire) == generation && self->finishFor_ != generation) {
            // The segment has been played to the end of the file.
            self->finishFor_ = generation;
            self->clock_->schedule(FINISH_DELAY_SEC, [self, generation] {
                if (!self || self->closed_ || self->playbackGeneration_ != generation || !self->isPlaying_) return;
                self->pauseTransport();
                self->pausedTime_ = self->duration_;
                self->lastKnownTime_ = self->duration_;
                if (self->onFinish) self->onFinish(*self);
            });
        }
        self->tick();
    });
}

void MonitoredAudioPlayer::schedule(double seconds) {
    const int64_t length = audio_->total;
    const int64_t start =
        std::clamp<int64_t>(static_cast<int64_t>(seconds * audio_->sr), 0, std::max<int64_t>(length - 1, 0));
    anchor_ = pausedTime_ = lastKnownTime_ = static_cast<double>(start) / audio_->sr;
    const uint64_t generation = ++playbackGeneration_;
    node_->start.store(start, std::memory_order_relaxed);
    node_->end.store(length, std::memory_order_relaxed);
    node_->generation.store(generation, std::memory_order_release);
    scheduled_ = true;
}

double MonitoredAudioPlayer::currentTime() const {
    if (!isPlaying_) return pausedTime_;
    if (node_->renderedGeneration.load(std::memory_order_acquire) != playbackGeneration_) return anchor_;
    const double seconds = static_cast<double>(node_->renderedFrame.load(std::memory_order_relaxed)) / audio_->sr;
    return std::clamp(seconds, 0.0, duration_);
}

void MonitoredAudioPlayer::setPosition(double seconds) {
    ++playbackGeneration_;
    node_->playing.store(false, std::memory_order_release);
    scheduled_ = false;
    isPlaying_ = false;
    pausedTime_ = lastKnownTime_ = seconds;
    // The processor restarts its headphone stage, holds 512 frames and ramps up again.
    processor_->reset();
}

void MonitoredAudioPlayer::setCurrentTime(double seconds) {
    const double target = std::isfinite(seconds) ? std::clamp(seconds, 0.0, duration_) : 0.0;
    if (routeRecovery_ || routeNeedsRebuild_) {
        cancelSeek();
        routePosition_ = target;
        setPosition(target);
        return;
    }
    cancelTimer(seekTask_);
    if (!isPlaying_) {
        cancelSeek();
        setPosition(target);
        return;
    }
    if (!seekRestoreVolume_) seekRestoreVolume_ = volume_;
    seekPosition_ = target;
    gainDuration_ = static_cast<float>(SEEK_FADE_SEC);
    volume_ = 0.0f;
    publishControls();
    QPointer<MonitoredAudioPlayer> self(this);
    seekTask_ = clock_->schedule(SEEK_JUMP_SEC, [self, target] {
        if (!self || self->closed_) return;
        self->seekTask_.reset();
        self->setPosition(target);
        self->volume_ = self->seekRestoreVolume_.value_or(self->volume_);
        self->seekRestoreVolume_.reset();
        self->seekPosition_.reset();
        self->publishControls();
        self->play();
    });
}

void MonitoredAudioPlayer::cancelSeek() {
    cancelTimer(seekTask_);
    if (seekRestoreVolume_) {
        volume_ = *seekRestoreVolume_;
        publishControls();
    }
    seekRestoreVolume_.reset();
    seekPosition_.reset();
}

void MonitoredAudioPlayer::pauseTransport() {
    const double time = currentTime();
    node_->playing.store(false, std::memory_order_release);
    cancelSeek();
    setPosition(time);
    cancelTimer(clockTimer_);
}

void MonitoredAudioPlayer::pause() {
    routeResumeRequested_ = false;
    pauseTransport();
}

void MonitoredAudioPlayer::stop() {
    if (closed_) return;
    routeResumeRequested_ = false;
    pauseTransport();
    closed_ = true;
    ++playbackGeneration_;
    ++observationGeneration_;
    ++configurationGeneration_;
    builder_.dropWaiting();
    cancelTimer(routeRecovery_);
    routeNeedsRebuild_ = false;
    routePosition_.reset();
    if (stream_) stream_->stop();
    scheduled_ = false;
    onFinish = nullptr;
    onError = nullptr;
    for (const QMetaObject::Connection& connection : observations_) disconnect(connection);
    observations_.clear();
}

void MonitoredAudioPlayer::setVolume(float value) {
    volume_ = value;
    publishControls();
}

void MonitoredAudioPlayer::setAuditionGain(float value) {
    auditionGain_ = value;
    publishControls();
}

// ---------------------------------------------------------------------------------------------
// Following the monitor engine

void MonitoredAudioPlayer::publishControls() {
    HeadphoneHandoff* headphones = monitor_.headphones.data();
    if (headphones == nullptr) return;
    MonitoringControls* monitoring = monitor_.monitoring.data();
    const DSPParameterBlock block =
        makeMonitoringParameters(auditionGain_, volume_, gainDuration_, monitoring ? monitoring->monitorModeCode() : 0,
                                 monitoring ? monitoring->channelMuteCode() : 0);
    velmar_realtime_publish_dsp_parameters(processor_->state(), &block);
    velmar_realtime_set_headphone_amounts(processor_->state(), static_cast<float>(headphones->correctionAmount()),
                                          static_cast<float>(headphones->roomMix()));
}

void MonitoredAudioPlayer::observeMonitoring() {
    const auto changed = [this] { monitoringChanged(); };
    if (HeadphoneHandoff* headphones = monitor_.headphones.data()) {
        observations_.push_back(connect(headphones, &HeadphoneHandoff::setupChanged, this, changed));
        observations_.push_back(connect(headphones, &HeadphoneHandoff::enabledChanged, this, changed));
        observations_.push_back(connect(headphones, &HeadphoneHandoff::readoutsChanged, this, changed));
    }
    if (MonitoringControls* monitoring = monitor_.monitoring.data()) {
        observations_.push_back(connect(monitoring, &MonitoringControls::monitorModeChanged, this, changed));
        observations_.push_back(connect(monitoring, &MonitoringControls::channelMuteChanged, this, changed));
    }
    if (EngineOutputDevices* devices = monitor_.devices.data()) {
        observations_.push_back(connect(devices, &EngineOutputDevices::selectedOutputUIDChanged, this, changed));
    }
}

void MonitoredAudioPlayer::monitoringChanged() {
    // One refresh on the next turn of the main thread covers every change until then.
    if (refreshQueued_ || closed_) return;
    refreshQueued_ = true;
    QPointer<MonitoredAudioPlayer> self(this);
    const uint64_t token = observationGeneration_;
    clock_->schedule(0.0, [self, token] {
        if (!self) return;
        self->refreshQueued_ = false;
        if (self->observationGeneration_ != token || self->closed_) return;
        self->refreshMonitoring();
    });
}

void MonitoredAudioPlayer::refreshMonitoring() {
    HeadphoneHandoff* headphones = monitor_.headphones.data();
    if (headphones == nullptr || closed_) return;
    publishControls();
    const std::optional<std::string> selected =
        monitor_.devices ? monitor_.devices->selectedOutputUID() : std::optional<std::string>();
    if (selected != routeUID_) {
        routeUID_ = selected;
        recoverOutput();
    }
    const HeadphoneMonitoringConfiguration now = headphones->snapshot();
    if (now == configuration_) return;
    RealtimeState* state = processor_->state();
    if (now.preset == configuration_.preset && now.imported == configuration_.imported) {
        // Only the enabled flag or the learned values differ: no rebuild; later learned values
        // are not taken over.
        configuration_.enabled = now.enabled;
        const int32_t slot = velmar_realtime_get_headphone_slot(state) & 1;
        velmar_realtime_set_headphone_enabled(
            state, now.enabled && processor_->stage().monitors[static_cast<size_t>(slot)]->prepared);
        return;
    }
    configuration_ = now;
    const uint64_t token = ++configurationGeneration_;
    QPointer<MonitoredAudioPlayer> self(this);
    builder_.submit([self, now, token] {
        if (self) self->prepareConfiguration(now, token);
    });
}

void MonitoredAudioPlayer::prepareConfiguration(const HeadphoneMonitoringConfiguration& configuration,
                                                uint64_t token) {
    if (closed_ || token != configurationGeneration_) {
        builder_.finishBuild();
        return;
    }
    RealtimeState* state = processor_->state();
    live::HeadphoneOutputStage& stage = processor_->stage();
    const int32_t published = velmar_realtime_get_headphone_slot(state) & 1;
    const bool running = engineRunning();
    if (running && (velmar_realtime_get_headphone_ack(state) & 1) != published) {
        QPointer<MonitoredAudioPlayer> self(this);
        clock_->schedule(HeadphoneHandoff::ACK_RETRY_SEC, [self, configuration, token] {
            if (self) self->prepareConfiguration(configuration, token);
        });
        return;
    }
    if (!running) {
        // No render thread runs for the stage: settle it on the published slot from here.
        stage.renderSlot = published;
        stage.fadeTargetSlot = published;
        stage.fadePos = 1.0f;
        velmar_realtime_ack_headphone_slot(state, published);
    }
    const int32_t spare = 1 - published;
    live::HeadphoneMonitor* monitor = stage.monitors[static_cast<size_t>(spare)].get();
    auto error = std::make_shared<std::optional<std::string>>();
    QPointer<MonitoredAudioPlayer> self(this);
    options_.runner->run(
        [prepare = options_.prepare, configuration, monitor, rate = audio_->sr, error] {
            try {
                prepare(configuration, *monitor, rate, true);
            } catch (const std::exception& failure) {
                *error = failure.what();
            }
        },
        [self, token, spare, error] {
            if (!self) return;
            if (token == self->configurationGeneration_ && !self->closed_) {
                if (*error) {
                    self->routeResumeRequested_ = false;
                    self->pauseTransport();
                    if (self->onError) self->onError(**error);
                } else {
                    velmar_realtime_publish_headphone_slot(self->processor_->state(), spare);
                    velmar_realtime_set_headphone_enabled(self->processor_->state(), self->configuration_.enabled);
                }
            }
            self->builder_.finishBuild();
        });
}

}  // namespace velmar::playback
