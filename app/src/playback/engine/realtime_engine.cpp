#include "playback/engine/realtime_engine.h"

#include <QMetaObject>
#include <QPointer>

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "playback/loading/sample_rate_converter.h"
#include "playback/loading/song_loading.h"
#include "playback/output/audio_stats.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace velmar::playback {
namespace {

// Hands what a worker made to the engine's thread in a queued call, which alone owns it from
// then on: the worker touches none of it again. Qt passes the call on under its event-queue lock
// inside libQt6Core, which ThreadSanitizer cannot see, so a build under it is told of that
// hand-over: the worker's writes come before the call.
template <class Call>
void handToEngineThread(QObject* engine, Call call) {
#if defined(__SANITIZE_THREAD__)
    auto handOver = std::make_unique<char>();
    __tsan_release(handOver.get());
    QMetaObject::invokeMethod(
        engine,
        [handOver = std::move(handOver), call = std::move(call)]() mutable {
            __tsan_acquire(handOver.get());
            call();
        },
        Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(engine, std::move(call), Qt::QueuedConnection);
#endif
}

}  // namespace

std::atomic<RealtimeState*> RealtimeEngine::launchState{nullptr};

// The live source: the stream and the renderer that feeds `box` to fillBuffer. Destroyed on the
// main thread, stream first, so the audio it held is freed only after nothing can render it.
class RealtimeEngine::SourceRenderer final : public AudioRenderer {
public:
    SourceRenderer(RealtimeEngine& engine, const AudioData& box) : engine_(engine), box_(box) {}
    void render(AudioBufferList& buffers, uint32_t frameCount) noexcept override {
        engine_.fillBuffer(frameCount, buffers, box_);
    }

private:
    RealtimeEngine& engine_;
    const AudioData& box_;
};

struct RealtimeEngine::LiveSource {
    AudioDataPtr box;
    double rate = 0.0;
    std::unique_ptr<SourceRenderer> renderer;
    std::unique_ptr<AudioOutputStream> stream;

    ~LiveSource() {
        if (stream) stream->stop();
        stream.reset();
        renderer.reset();
        box.reset();
    }
};

// A worker thread of a load; `finished` lets the main thread join it without waiting.
struct RealtimeEngine::LoadWorker {
    std::stop_source stop;
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread;
};

// What a song load's worker hands back to the main thread.
struct PreparedSongResult {
    uint64_t generation = 0;
    std::stop_token stop;
    bool resumePlayback = false;
    std::string path;
    std::optional<PreparedSong> song;
    std::optional<std::string> error;  // the description after the common prefix
    std::function<void(bool)> done;
    bool original = false;  // started by loadOriginal
};

namespace {

constexpr const char* LOAD_ERROR_PREFIX = "Could not load audio into the live mastering engine: ";

std::string lastPathComponent(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::vector<float> zeros(size_t count) { return std::vector<float>(count, 0.0f); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and teardown

RealtimeEngine::RealtimeEngine(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      backend_(options_.backend ? *options_.backend : chosenAudioBackend()),
      outputRate_(options_.outputSampleRate ? *options_.outputSampleRate : defaultOutputSampleRate(backend_)) {
    if (!options_.systemMemory) options_.systemMemory = [] { return SystemMemory::read(); };
    if (options_.offline) offlineStats_ = std::make_unique<AudioStats>(false, std::function<void(const std::string&)>{});
    clock_ = options_.clock ? options_.clock : std::make_shared<scheduling::QtScheduler>();

    precisionEQ_ = live::PartitionedFIR::make(PRECISION_TAPS, 0);
    std::unique_ptr<live::PartitionedFIR> precisionSaturation = live::PartitionedFIR::make(PRECISION_TAPS, 1);

    // Adopt the state prepared at launch, else make one; the engine cannot exist without it.
    realtimeState_ = launchState.exchange(nullptr);
    if (realtimeState_ == nullptr) realtimeState_ = velmar_realtime_state_create();
    if (realtimeState_ == nullptr || !precisionEQ_ || !precisionSaturation) {
        velmar_realtime_state_destroy(realtimeState_);
        throw std::runtime_error("Unable to allocate real-time state");
    }
    // The colour stage runs the precision saturation split on this convolver.
    colourStage_ = std::make_unique<live::ColorSaturationStage>(std::move(precisionSaturation));

    // Written twice over (see live::MirroredHistory), so the direct path reads one contiguous run.
    linearEQHistoryA_ = zeros(2 * LINEAR_EQ_HISTORY_LENGTH);
    linearEQHistoryB_ = zeros(2 * LINEAR_EQ_HISTORY_LENGTH);
    for (auto* delay : {&minimumEQDelayL_, &minimumEQDelayR_, &originalEQDelayL_, &originalEQDelayR_}) {
        *delay = zeros(EQ_DELAY_LENGTH);
    }

    // The process-wide statistics exist before any callback can reach them.
    AudioStats::shared();

    setUpMonitoring();
    setUpHeadphones();
    try {
        setUpVisualFeeds();
    } catch (...) {
        // No analyzer transform: the engine is not built, and what it adopted goes with it.
        translationCheck_.reset();
        headphones_.reset();
        monitoring_.reset();
        velmar_realtime_state_destroy(realtimeState_);
        realtimeState_ = nullptr;
        throw;
    }

    // The render thread holds a complete block from the start.
    publishDSPParameters();
}

RealtimeEngine::~RealtimeEngine() {
    // Fades, waits and the display tick end first: they use the state below.
    tasks_.destroyAll();
    monitoring_->stopDisplayTimer();
    visualFeeds_->leaveClock();
    translationCheck_.reset();
    headphones_.reset();
    // Loads still in flight see themselves stale; their workers stop and are joined.
    audioLoadGeneration_.fetch_add(1);
    if (audioLoadTask_) audioLoadTask_->request_stop();
    for (auto& worker : workers_) worker->stop.request_stop();

    velmar_realtime_set_should_play(realtimeState_, false);
    stopAudioEngine();
    // Every analysis queued before the end finishes before the rings it reads go.
    visualFeeds_->waitUntilIdle();
    destroySource();
    origPlayer_.reset();
    renderedMasterPlayer_.reset();
    referencePlayer_.reset();
    for (auto& worker : workers_) {
        if (worker->thread.joinable()) worker->thread.join();
    }
    workers_.clear();

    // Nothing can render any more: the state goes last.
    velmar_realtime_state_destroy(realtimeState_);
    realtimeState_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Observable state

void RealtimeEngine::setMasteredReady(bool value) {
    if (masteredReady_ == value) return;
    masteredReady_ = value;
    Q_EMIT masteredReadyChanged();
}

void RealtimeEngine::setDuration(double value) {
    if (duration_ == value) return;
    duration_ = value;
    Q_EMIT durationChanged();
}

void RealtimeEngine::setIsPlaying(bool value) {
    const bool changed = isPlaying_ != value;
    isPlaying_ = value;
    Q_EMIT isPlayingStream(value);
    if (changed) Q_EMIT isPlayingChanged();
}

void RealtimeEngine::setLiveEngineError(std::optional<std::string> value) {
    if (liveEngineError_ == value) return;
    liveEngineError_ = std::move(value);
    Q_EMIT liveEngineErrorChanged();
}

QString RealtimeEngine::liveEngineErrorText() const {
    return liveEngineError_ ? QString::fromStdString(*liveEngineError_) : QString();
}

double RealtimeEngine::sampleRate() const { return audioBox_ ? audioBox_->sr : 44100.0; }

double RealtimeEngine::visualAnalysisRate() const {
    if (source_ && source_->rate > 0.0) return source_->rate;
    return sampleRate();
}

void RealtimeEngine::publishDSPParameters() {
    dsp_.songSampleRate = audioBox_ ? std::optional<double>(audioBox_->sr) : std::nullopt;
    dsp_.playingMastered = playingMastered_ && !playingReference_;
    // The passage follows the trims and the song length; setAuditionRegion clears it.
    if (auditionRegion_) refreshAudibleAuditionRegion();
    live::publishDSPParameters(realtimeState_, dsp_);
}

// ---------------------------------------------------------------------------------------------
// Audio engine

bool RealtimeEngine::startLiveEngineIfNeeded() {
    if (audioEngineRunning_) return true;
    if (!source_ || !source_->stream) return false;
    if (!source_->stream->start()) {
        stopAudioEngine();
        return false;
    }
    audioEngineRunning_ = true;
    return true;
}

bool RealtimeEngine::liveStreamFailed() const {
    return audioEngineRunning_ && source_ && source_->stream && source_->stream->hasFailed();
}

void RealtimeEngine::stopAudioEngine() {
    if (source_ && source_->stream) source_->stream->stop();
    // Only now can no callback run: main-thread resets may touch the chain from here on.
    audioEngineRunning_ = false;
}

void RealtimeEngine::destroySource() {
    if (!source_) return;
    if (source_->stream) source_->stream->stop();
    audioEngineRunning_ = false;
    source_.reset();
}

void RealtimeEngine::rebuildSourceNode(double rate, AudioDataPtr box) {
    stopAudioEngine();
    destroySource();
    auto source = std::make_unique<LiveSource>();
    source->box = std::move(box);
    source->rate = rate;
    source->renderer = std::make_unique<SourceRenderer>(*this, *source->box);
    source->stream = openAudioOutput(backend_, AudioStreamConfig{rate, options_.bufferFrames}, *source->renderer,
                                     options_.refusedStarts, outputDevice_);
    source_ = std::move(source);
    // Another source or rate needs a monitor prepared for it (nothing is built when unchanged).
    if (headphones_) headphones_->applyConfiguration();
}

// ---------------------------------------------------------------------------------------------
// Loading

AudioDataPtr RealtimeEngine::decode(const std::string& path) { return decodeAudioFile(path); }

void RealtimeEngine::pruneWorkers() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->finished->load()) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void RealtimeEngine::startWorker(std::function<void(std::stop_token)> work, std::stop_source stop) {
    pruneWorkers();
    auto worker = std::make_unique<LoadWorker>();
    worker->stop = stop;
    worker->thread = std::thread([work = std::move(work), token = stop.get_token(), finished = worker->finished] {
        work(token);
        finished->store(true);
    });
    workers_.push_back(std::move(worker));
}

bool RealtimeEngine::loadIsCurrent(uint64_t generation, const std::stop_token& stop) const {
    return !stop.stop_requested() && generation == audioLoadGeneration_.load();
}

void RealtimeEngine::loadOriginal(const std::string& path) {
    releaseSessionAudio();
    setLiveEngineError(std::nullopt);
    origPlayer_ = FilePlayer::open(path, backend_, outputRate_, nullptr, false);
    if (origPlayer_) origPlayer_->prepareToPlay();
    setDuration(origPlayer_ ? origPlayer_->duration() : 0.0);
    setPlayingMastered(true);
    setPlayingReference(false);
    std::stop_source task;
    audioLoadTask_ = task;
    // The load belongs to this song: a later song, a release or the engine's end makes it lapse.
    startSongLoad(path, audioLoadGeneration_.load(), true, {}, task, true);
}

void RealtimeEngine::loadAudioIntoEngine(const std::string& path, std::optional<uint64_t> generation,
                                         bool resumePlayback, std::function<void(bool)> done) {
    startSongLoad(path, generation, resumePlayback, std::move(done), std::stop_source());
}

void RealtimeEngine::startSongLoad(const std::string& path, std::optional<uint64_t> generation, bool resumePlayback,
                                   std::function<void(bool)> done, std::stop_source stop, bool original) {
    const auto finish = [&done](bool installed) {
        if (done) done(installed);
    };
    if (stop.stop_requested()) return finish(false);
    const uint64_t current = generation ? *generation : audioLoadGeneration_.fetch_add(1) + 1;
    if (current != audioLoadGeneration_.load()) return finish(false);

    const double outputRate = outputRate_;
    const std::function<SystemMemory()> memory = options_.systemMemory;
    QPointer<RealtimeEngine> self(this);
    startWorker(
        [this, self, path, outputRate, memory, current, resumePlayback, done, original](std::stop_token token) {
            auto result = std::make_shared<PreparedSongResult>();
            result->original = original;
            result->generation = current;
            result->stop = token;
            result->resumePlayback = resumePlayback;
            result->path = path;
            result->done = done;
            try {
                result->song = prepareSongLoad(path, outputRate, memory, token,
                                               [this, current] { return current != audioLoadGeneration_.load(); });
            } catch (const RealtimeAudioLoadError& error) {
                result->error = error.errorDescription();
            } catch (const DomainError& error) {
                result->error = error.localizedDescription();
            } catch (const std::exception& error) {
                result->error = error.what();
            }
            // The engine outlives its workers (it joins them), so `this` is valid here; the
            // queued call is dropped if the engine is gone by the time it would run.
            handToEngineThread(this, [self, result = std::move(result)] {
                if (self) self->installSong(*result);
            });
        },
        stop);
}

void RealtimeEngine::installSong(PreparedSongResult& result) {
    const auto finish = [&result](bool installed) {
        if (result.done) result.done(installed);
    };
    if (!loadIsCurrent(result.generation, result.stop)) return finish(false);

    if (result.error) {
        hasData_ = false;
        setMasteredReady(false);
        setLiveEngineError(LOAD_ERROR_PREFIX + *result.error);
        if (result.original) {
            Q_EMIT originalLoadFailed(result.path, *result.error);
        }
        if (result.resumePlayback && pendingMasteredPlay_) {
            pendingMasteredPlay_ = false;
            if (renderedMasterPlayer_ && renderedMasterPlayer_->play()) {
                setPlayingMastered(true);
                setIsPlaying(true);
            }
        }
        return finish(false);
    }
    if (!result.song) return finish(false);
    PreparedSong& song = *result.song;

    // Silence first, so the callback never sees the source change under it.
    velmar_realtime_set_should_play(realtimeState_, false);
    originalAudioBox_ = song.original;
    audioBox_ = song.converted;
    resampledAudioCache_[static_cast<int>(std::lround(audioBox_->sr))] = audioBox_;
    hasData_ = true;
    setMasteredReady(true);
    setLiveEngineError(std::nullopt);
    setDuration(static_cast<double>(song.frameLength) / song.fileRate);
    if (analysisSampleRate_ != song.fileRate) {
        analysisSampleRate_ = song.fileRate;
    }
    Q_EMIT analysisSampleRateChanged(analysisSampleRate_);
    setDspSourcePeakDB(song.level.peakDB);
    dsp_sourceRMSDB_ = song.level.rmsDB;
    publishDSPParameters();
    velmar_realtime_set_render_position(realtimeState_,
                                        static_cast<double>(velmar_realtime_get_frame_position(realtimeState_)));
    rebuildSourceNode(audioBox_->sr, audioBox_);

    if (result.resumePlayback) {
        if (playingMastered_ && !playingReference_ && (pendingMasteredPlay_ || isPlaying_)) playMastered();
    } else {
        origPlayer_ = FilePlayer::open(result.path, backend_, outputRate_, nullptr, false);
        if (origPlayer_) {
            const double position =
                static_cast<double>(velmar_realtime_get_frame_position(realtimeState_)) / audioBox_->sr;
            origPlayer_->setCurrentTime(std::min(std::max(duration_ - 0.001, 0.0), position));
            origPlayer_->setVolume(dsp_.dsp_originalAuditionGain, 0.0);
            origPlayer_->prepareToPlay();
        }
    }
    Q_EMIT songInstalled();
    finish(true);
}

void RealtimeEngine::adoptOfflineAudio(AudioDataPtr box) {
    if (audioBox_ == box) return;
    audioBox_ = std::move(box);
    if (audioBox_) setDuration(static_cast<double>(audioBox_->total) / audioBox_->sr);
}

void RealtimeEngine::loadStemsIntoEngine(const std::vector<std::string>& paths, const std::vector<float>& gainsDB,
                                         double headroomDB, std::optional<uint64_t> generation, bool stereoEQ,
                                         std::function<void(bool)> done) {
    const uint64_t current = generation ? *generation : audioLoadGeneration_.load();
    const std::stop_source stop;
    // Stems are converted to the output rate; a device at 8,000 Hz or less gets 48,000 Hz.
    const double rate = outputRate_ > 8000.0 ? outputRate_ : 48000.0;
    QPointer<RealtimeEngine> self(this);
    startWorker(
        [this, self, paths, gainsDB, headroomDB, current, stereoEQ, rate, done](std::stop_token token) {
            std::vector<AudioDataPtr> boxes;
            std::optional<std::string> failedName;
            bool lapsed = false;
            for (const std::string& path : paths) {
                if (token.stop_requested() || current != audioLoadGeneration_.load()) {
                    lapsed = true;
                    break;
                }
                try {
                    boxes.push_back(resample(decodeAudioFile(path, token), rate));
                } catch (const std::exception&) {
                    failedName = lastPathComponent(path);
                    boxes.clear();
                    break;
                }
            }
            handToEngineThread(this, [self, boxes = std::move(boxes), failedName = std::move(failedName), lapsed,
                                      gainsDB, headroomDB, current, token, stereoEQ, done]() mutable {
                const auto finish = [&done](bool installed) {
                    if (done) done(installed);
                };
                if (!self) return;
                if (lapsed || !self->loadIsCurrent(current, token)) return finish(false);
                if (failedName) {
                    self->setLiveEngineError("Could not decode " + *failedName + " for live monitoring.");
                    return finish(false);
                }
                self->installStemBoxes(std::move(boxes), gainsDB, headroomDB, stereoEQ);
                finish(true);
            });
        },
        stop);
}

void RealtimeEngine::publishStemMix(std::shared_ptr<const StemMix> mix) {
    stemMix_ = mix;
    const int32_t slot = velmar_realtime_stem_mix_write_slot(realtimeState_);
    if (slot < 0 || slot > 2) return;
    // The slot is neither published nor held by the render thread: the mix it kept (if any) can
    // go now, on this thread.
    retainedStemMixSlots_[static_cast<size_t>(slot)] = mix;
    velmar_realtime_publish_stem_mix(realtimeState_, slot, const_cast<StemMix*>(mix.get()));
}

}  // namespace velmar::playback
