// The codec preview: one run renders (or reuses) the final export source, encodes it to MP3 320
// and AAC 256 through the lossy true-peak loop, one format at a time off the main thread, and has
// the engine measure each decoded file; the user then hears the two files one at a time through
// the monitored player at matched loudness. Generations instead of locks: every late step of a
// run compares the run's generation, every late step of a preparation the playback generation,
// and a step that lost changes nothing in the model.
#include "document/core/codec_preview.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <utility>

#include "bridge/audio_decode.h"
#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "document/core/work_errors.h"
#include "exporting/lossy_export.h"
#include "playback/monitoring/monitoring_controls.h"
#include "playback/output/playback_coordinator.h"

namespace velmar::document {

namespace {

using CodecOwner = playback::PlaybackCoordinator::Owner;

void codecPreviewRemove(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void codecPreviewClearOwner() {
    auto& coordinator = playback::PlaybackCoordinator::shared();
    if (coordinator.owner() == CodecOwner::codec) coordinator.setOwner(std::nullopt);
}

// Ends a player for good; its deletion waits for the event loop, since this may run inside one
// of its own callbacks.
void codecPreviewRetire(std::unique_ptr<playback::MonitoredAudioPlayer>& player) {
    if (!player) return;
    player->stop();
    player.release()->deleteLater();
}

// play() reports a stream that will not start through onError as well; here the caller reports
// it once, in its own words, so the callback is held back for the call.
bool codecAuditionPlay(playback::MonitoredAudioPlayer& player) {
    auto onError = std::move(player.onError);
    player.onError = nullptr;
    const bool playing = player.play();
    if (playing) player.onError = std::move(onError);
    return playing;
}

}  // namespace

const char* codecPreviewExtension(model::ExportFormat format) {
    return format == model::ExportFormat::mp3High ? ".mp3" : ".m4a";
}

CodecPreviewEncode exportCodecPreviewEncode() {
    return [](model::ExportFormat format, const std::string& source, const std::string& destination, float ceilingDB,
              std::stop_token stop) {
        const model::ExportMetadata untagged;
        if (format == model::ExportFormat::mp3High) {
            exporting::encodeMP3(source, destination, untagged, ceilingDB, {}, stop);
        } else {
            exporting::encodeAAC(source, destination, untagged, ceilingDB, {}, stop);
        }
    };
}

CodecPreviewResult encodeCodecPreviewFormat(model::ExportFormat format, const std::string& source, double ceilingDB,
                                            const bridge::EngineRunner& runner, const CodecPreviewEncode& encode,
                                            std::stop_token stop) {
    // Made new and private (0600, never an existing name); the encoder replaces it in one step.
    const std::string destination =
        runner.tempFolder().createFile(CODEC_PREVIEW_FILE_PREFIX, codecPreviewExtension(format)).keep();
    try {
        encode(format, source, destination, static_cast<float>(ceilingDB), stop);
        // The analysis is the engine's, of the decoded file, over its whole length.
        const auto analysis = runner.analyze(destination, model::SmartIntent::balanced, 3);
        CodecPreviewResult result;
        result.id = model::Uuid::random();
        result.format = format;
        result.truePeakDB = analysis.record.truePeakDB;
        result.lufs = analysis.record.lufs;
        result.ceilingDB = ceilingDB;
        result.previewURL = destination;
        return result;
    } catch (...) {
        codecPreviewRemove(destination);
        throw;
    }
}

std::optional<float> codecPreviewAuditionGain(const std::vector<CodecPreviewResult>& results, const std::string& url) {
    const CodecPreviewResult* match = nullptr;
    double quietest = std::numeric_limits<double>::infinity();
    for (const CodecPreviewResult& result : results) {
        if (result.previewURL == url && match == nullptr) match = &result;
        if (std::isfinite(result.lufs)) quietest = std::min(quietest, result.lufs);
    }
    if (match == nullptr || !std::isfinite(match->lufs)) return std::nullopt;
    const double reductionDB = std::min(quietest - match->lufs, 0.0);
    return static_cast<float>(std::pow(10.0, reductionDB / 20.0));
}

double codecPreviewStartPosition(double durationSec, double startSec) {
    const double latest = std::max(durationSec - CODEC_PREVIEW_END_MARGIN_SEC, 0.0);
    return std::max(std::min(latest, startSec), 0.0);
}

// ---- The run ----

void ExportJob::runCodecPreview() {
    if (!inputURL_ || !engine_ || codecPreviewRunning_) return;
    stopCodecPreview();
    setCodecPreviewFingerprint(model().currentRenderFingerprintData());
    setCodecPreviewRate(model::sampleRateHz(store_.exportSampleRate()));

    auto run = std::make_shared<CodecPreviewRun>();
    run->generation = codecPreview_.generation;
    run->token = std::make_shared<scheduling::TaskControl>();
    run->ceilingDB = store_.target().ceilingDBTP;
    run->sessionGeneration = sessionGeneration_;
    run->encode = codecPreviewEncoder();
    setCodecPreviewRunning(true);
    setCodecPreviewError(std::nullopt);
    setCodecPreviewResults({});

    if (auto& previous = work_.task(WorkTask::codecPreviewTask)) previous->cancel();
    work_.task(WorkTask::codecPreviewTask) = run->token;
    codecPreview_.run = run;

    auto handle = std::make_shared<bridge::RenderProcessHandle>();
    work_.process(WorkProcess::codecPreviewHandle) = handle;
    // A fresh source stops the model's own render; it is started again when the run ends.
    run->stoppedMasterRender = isPreparingExportMaster();
    renderFinalExportSource(handle, run->stop.get_token(), [run](AppModel& m, FinalExportResult result) {
        m.codecPreviewSourceReady(run, std::move(result));
    });
}

void ExportJob::codecPreviewSourceReady(const std::shared_ptr<CodecPreviewRun>& run, FinalExportResult result) {
    if (!result.source) {
        codecPreviewFail(run, result.error);
        return;
    }
    run->source = result.source->url;
    if (result.source->reused) {
        run->stoppedMasterRender = false;
    } else {
        run->freshSource = result.source->url;
    }
    codecPreviewNextFormat(run, 0);
}

void ExportJob::codecPreviewNextFormat(const std::shared_ptr<CodecPreviewRun>& run, size_t index) {
    if (run->token->cancelled() || codecPreview_.generation != run->generation) {
        codecPreviewFail(run, std::make_exception_ptr(bridge::OperationCancelled()));
        return;
    }
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    const std::string input = run->source;
    const model::ExportFormat format = CODEC_PREVIEW_FORMATS[index];
    const double ceiling = run->ceilingDB;
    const CodecPreviewEncode encode = run->encode;
    const std::stop_token stop = run->stop.get_token();
    QThreadPool::globalInstance()->start([guard, run, runner, input, format, ceiling, encode, stop, index] {
        std::optional<CodecPreviewResult> result;
        std::exception_ptr error;
        try {
            if (!runner) throw std::runtime_error("The engine is not available.");
            result = encodeCodecPreviewFormat(format, input, ceiling, *runner, encode, stop);
        } catch (...) {
            error = std::current_exception();
        }
        if (!guard) {
            if (result) codecPreviewRemove(result->previewURL);
            return;
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, run, index, result = std::move(result), error]() mutable {
                if (!guard) {
                    if (result) codecPreviewRemove(result->previewURL);
                    return;
                }
                guard->codecPreviewFormatDone(run, index, std::move(result), error);
            },
            Qt::QueuedConnection);
    });
}

void ExportJob::codecPreviewFormatDone(const std::shared_ptr<CodecPreviewRun>& run, size_t index,
                                      std::optional<CodecPreviewResult> result, std::exception_ptr error) {
    if (result) run->created.push_back(result->previewURL);
    if (codecPreview_.generation != run->generation || run->token->cancelled()) {
        codecPreviewFail(run, std::make_exception_ptr(bridge::OperationCancelled()));
        return;
    }
    if (!result) {
        codecPreviewFail(run, error);
        return;
    }
    run->results.push_back(std::move(*result));
    setCodecPreviewResults(run->results);
    if (index + 1 < CODEC_PREVIEW_FORMATS.size()) {
        codecPreviewNextFormat(run, index + 1);
        return;
    }
    setCodecPreviewRunning(false);
    work_.process(WorkProcess::codecPreviewHandle).reset();
    work_.task(WorkTask::codecPreviewTask).reset();
    codecPreview_.run.reset();
    codecPreviewReleaseSource(*run);
}

void ExportJob::codecPreviewFail(const std::shared_ptr<CodecPreviewRun>& run, std::exception_ptr error) {
    for (const std::string& file : run->created) codecPreviewRemove(file);
    run->created.clear();
    codecPreviewReleaseSource(*run);
    if (codecPreview_.generation != run->generation) return;
    work_.process(WorkProcess::codecPreviewHandle).reset();
    work_.task(WorkTask::codecPreviewTask).reset();
    codecPreview_.run.reset();
    setCodecPreviewResults({});
    setCodecPreviewRunning(false);
    if (!isCancellation(error) && !run->token->cancelled()) {
        setCodecPreviewError(errorDescription(error));
    }
}

void ExportJob::codecPreviewReleaseSource(CodecPreviewRun& run) {
    // A source rendered for the run is nobody else's: without this every run would leave a
    // full-size WAV behind until the next start.
    if (run.freshSource) model().deleteTempRender(run.freshSource);
    run.freshSource.reset();
    if (run.stoppedMasterRender) {
        run.stoppedMasterRender = false;
        // The master the run interrupted is still wanted, unless the document changed meanwhile.
        if (run.sessionGeneration == sessionGeneration_ && inputURL_) {
            scheduleAutomaticMaster();
            if (!isExportCurrent_ && !isExporting_) model().master();
        }
    }
}

void ExportJob::stopCodecPreview() {
    pauseCodecAudition();
    codecPreviewClearOwner();
    codecPreview_.generation = model::Uuid::random();
    if (auto& handle = work_.process(WorkProcess::codecPreviewHandle)) {
        handle->terminate();
        handle.reset();
    }
    setCodecPreviewFingerprint(std::nullopt);
    if (codecPreview_.run) codecPreview_.run->stop.request_stop();
    codecPreview_.run.reset();
    if (auto& task = work_.task(WorkTask::codecPreviewTask)) {
        task->cancel();
        task.reset();
    }
    codecPreviewRetire(codecPreview_.player);
    codecPreview_.loadedURL.reset();
    setCodecPreviewPlayingURL(std::nullopt);
    setCodecPreviewRunning(false);
    for (const CodecPreviewResult& result : codecPreviewResults_) codecPreviewRemove(result.previewURL);
    setCodecPreviewResults({});
}

CodecPreviewEncode ExportJob::codecPreviewEncoder() const { return exportCodecPreviewEncode(); }

// ---- The audition ----

playback::MonitoredPlayerOptions ExportJob::codecAuditionPlayerOptions() const {
    playback::MonitoredPlayerOptions options;
    options.backend = services_.playerOptions.backend;
    // The model's one scheduler times the player too (a no-op deleter: the model does not own it).
    options.clock = std::shared_ptr<scheduling::Scheduler>(services_.scheduler, [](scheduling::Scheduler*) {});
    return options;
}

void ExportJob::pauseCodecAudition() {
    codecPreview_.playbackGeneration = model::Uuid::random();
    if (auto& task = work_.task(WorkTask::codecPreviewAuditionTask)) {
        task->cancel();
        task.reset();
    }
    codecPreviewRetire(codecPreview_.preparing);
    setCodecPreviewLoadingURL(std::nullopt);
    // pause() also clears the route-recovery resume, so a recovered output does not restart it.
    if (codecPreview_.player) codecPreview_.player->pause();
    setCodecPreviewPlayingURL(std::nullopt);
    codecPreviewClearOwner();
}

void ExportJob::toggleCodecPreview(const std::string& url) {
    if (!model().codecPreviewIsCurrent()) return;
    if (url == codecPreviewPlayingURL_ || url == codecPreviewLoadingURL_) {
        pauseCodecAudition();
        return;
    }
    const double start = codecPreview_.player ? codecPreview_.player->currentTime() : 0.0;
    pauseCodecAudition();
    playback::PlaybackCoordinator::shared().claim(CodecOwner::codec);

    if (codecPreview_.player && codecPreview_.loadedURL == url) {
        if (codecAuditionPlay(*codecPreview_.player)) {
            setCodecPreviewPlayingURL(url);
            return;
        }
        codecPreviewRetire(codecPreview_.player);
        codecPreview_.loadedURL.reset();
        setCodecPreviewError(std::string(CODEC_PREVIEW_RESUME_FAILED));
        codecPreviewClearOwner();
        return;
    }
    codecPreviewRetire(codecPreview_.player);
    codecPreview_.loadedURL.reset();
    setCodecPreviewLoadingURL(url);
    auto token = std::make_shared<scheduling::TaskControl>();
    work_.task(WorkTask::codecPreviewAuditionTask) = token;
    const model::Uuid generation = codecPreview_.playbackGeneration;

    // The preview files are MP3 and M4A: the player reads the decode the measurement left in the
    // runner's cache (decoded again, off the main thread, when it was dropped).
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, runner, url, token, generation, start] {
        std::optional<std::string> resolved;
        std::string failure;
        try {
            resolved = runner ? runner->decodeCache().resolvedPath(url, bridge::EngineRunner::nativeExtensions())
                              : url;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (!guard) return;
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, url, token, generation, start, resolved, failure] {
                if (guard) guard->codecAuditionResolved(url, token, generation, start, resolved, failure);
            },
            Qt::QueuedConnection);
    });
}

bool ExportJob::codecAuditionLapsed(const scheduling::TaskHandle& token, const model::Uuid& generation) const {
    return token->cancelled() || codecPreview_.playbackGeneration != generation || !model().codecPreviewIsCurrent() ||
           playback::PlaybackCoordinator::shared().owner() != CodecOwner::codec;
}

void ExportJob::codecAuditionResolved(const std::string& url, const scheduling::TaskHandle& token,
                                     const model::Uuid& generation, double start,
                                     const std::optional<std::string>& resolved, const std::string& failure) {
    if (codecPreview_.playbackGeneration != generation) return;
    if (!resolved) {
        codecAuditionFailed(generation, failure);
        return;
    }
    if (codecAuditionLapsed(token, generation)) return;
    // The live engine's headphone monitoring, monitor mode and output device, which the audition follows.
    playback::MonitorEngineLink link;
    link.headphones = &player_->headphones();
    link.monitoring = &player_->monitoring();
    link.devices = codecPreview_.devices;
    try {
        codecPreview_.preparing =
            playback::MonitoredAudioPlayer::open(*resolved, std::move(link), codecAuditionPlayerOptions());
    } catch (const std::exception& error) {
        codecAuditionFailed(generation, error.what());
        return;
    }
    QPointer<AppModel> guard(&model());
    codecPreview_.preparing->prepare([guard, url, token, generation, start](std::optional<std::string> error) {
        if (guard) guard->codecAuditionPrepared(url, token, generation, start, error);
    });
}

void ExportJob::codecAuditionPrepared(const std::string& url, const scheduling::TaskHandle& token,
                                     const model::Uuid& generation, double start,
                                     const std::optional<std::string>& error) {
    if (error) {
        codecAuditionFailed(generation, *error);
        return;
    }
    std::unique_ptr<playback::MonitoredAudioPlayer> made = std::move(codecPreview_.preparing);
    if (!made) return;
    if (codecAuditionLapsed(token, generation)) {
        codecPreviewRetire(made);
        return;
    }
    if (const auto gain = codecPreviewAuditionGain(codecPreviewResults_, url)) made->setAuditionGain(*gain);
    made->setCurrentTime(codecPreviewStartPosition(made->duration(), start));

    QPointer<AppModel> guard(&model());
    made->onFinish = [guard](playback::MonitoredAudioPlayer& finished) {
        if (!guard || guard->codecPreview_.player.get() != &finished) return;
        guard->setCodecPreviewPlayingURL(std::nullopt);
        codecPreviewClearOwner();
    };
    QPointer<playback::MonitoredAudioPlayer> weakPlayer(made.get());
    made->onError = [guard, weakPlayer](const std::string& message) {
        if (!guard || !weakPlayer || guard->codecPreview_.player.get() != weakPlayer.data()) return;
        guard->setCodecPreviewError(message);
        guard->pauseCodecAudition();
    };
    codecPreview_.player = std::move(made);
    codecPreview_.loadedURL = url;
    setCodecPreviewLoadingURL(std::nullopt);
    work_.task(WorkTask::codecPreviewAuditionTask).reset();

    if (codecAuditionPlay(*codecPreview_.player)) {
        setCodecPreviewPlayingURL(url);
        return;
    }
    codecPreviewRetire(codecPreview_.player);
    codecPreview_.loadedURL.reset();
    codecAuditionFailed(generation, CODEC_PREVIEW_PLAY_FAILED);
}

void ExportJob::codecAuditionFailed(const model::Uuid& generation, const std::string& description) {
    if (codecPreview_.playbackGeneration != generation) return;
    setCodecPreviewLoadingURL(std::nullopt);
    work_.task(WorkTask::codecPreviewAuditionTask).reset();
    codecPreviewRetire(codecPreview_.preparing);
    codecPreviewRetire(codecPreview_.player);
    codecPreview_.loadedURL.reset();
    setCodecPreviewPlayingURL(std::nullopt);
    setCodecPreviewError(CODEC_PREVIEW_PREPARE_FAILED + description);
    codecPreviewClearOwner();
}

}  // namespace velmar::document
