// The album batch on the model: up to W songs rendered at once by the engine, each exported in the
// album's format and checked on the same pool thread, and recorded on the main thread. Names,
// numbers, tags and the order of the finished exports come from the queue as it stood when the
// batch started, never from which song finished first, so the files are the same whatever W is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge/engine_runner.h"
#include "bridge/master_render_request.h"
#include "core/usable_processors.h"
#include "document/album/album_batch.h"
#include "document/album/album_processor.h"
#include "document/album/album_render_pool.h"
#include "document/app_model.h"
#include "exporting/export_verification.h"

namespace velmar::document {

// What one pool thread brings back for a song.
struct AlbumJob::AlbumTrackOutcome {
    std::optional<model::MasterReport> report;
    std::optional<bridge::ExportQualityAssessment> assessment;
    std::string message;  // the failure, when there is no assessment
};

struct AlbumJob::AlbumBatchRun {
    struct Item {
        AlbumTrack track;  // as copied when the batch started
        int number = 1;    // its position in the queue then, from 1
        std::shared_ptr<bridge::RenderProcessHandle> handle = std::make_shared<bridge::RenderProcessHandle>();
        bool started = false;
        bool finished = false;
        std::optional<exporting::FinishedExportReview> review;
    };
    scheduling::TaskHandle token;
    std::stop_source stop;
    std::vector<Item> items;
    std::optional<bridge::MasterRenderRequest> settings;  // currentSettings mode only
    bool currentSettingsMode = false;
    std::map<model::Uuid, bridge::MasterRenderRequest> planned;
    std::string targetID;
    model::ExportFormat format = model::ExportFormat::wav24;
    std::int64_t sampleRate = 0;
    model::DitherMode dither = model::DitherMode::off;
    std::string folder;                      // the album's folder
    std::optional<std::string> folderError;  // why it could not be made
    std::string album, artist, year, genre;
    size_t next = 0;       // the first item not started
    size_t running = 0;
    size_t finished = 0;   // D
    size_t committed = 0;  // items whose export review is in the model's list, in album order
};

namespace {

std::int64_t albumSampleRateHz(model::ExportSampleRate rate) {
    switch (rate) {
    case model::ExportSampleRate::hz44100: return 44100;
    case model::ExportSampleRate::hz48000: return 48000;
    case model::ExportSampleRate::hz88200: return 88200;
    case model::ExportSampleRate::hz96000: return 96000;
    case model::ExportSampleRate::source: break;
    }
    return 0;
}

std::string albumTemporaryFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : folder.string();
}

// Makes the album's folder `name` inside the chosen `destination` (made with its parents when
// missing). The album folder is made relative to the chosen folder and must be a real folder: a
// link there, which could lead the files out of the chosen folder, is refused. Returns the path,
// or the error's text.
std::pair<std::string, std::optional<std::string>> makeAlbumFolder(const std::string& destination,
                                                                   const std::string& name) {
    const std::string path = (std::filesystem::path(destination) / name).string();
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    const int parent = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return {path, "The folder \u201c" + destination + "\u201d could not be opened: " + std::strerror(errno)};
    }
    std::optional<std::string> failure;
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
        failure = "The album folder \u201c" + name + "\u201d could not be made: " + std::strerror(errno);
    } else {
        const int folder = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            failure = "The album folder \u201c" + name + "\u201d is not a folder: " + std::strerror(errno);
        } else {
            ::close(folder);
        }
    }
    ::close(parent);
    return {path, failure};
}

// Everything a pool thread needs for one song, copied on the main thread.
struct AlbumTrackWork {
    std::optional<bridge::MasterRenderRequest> request;
    AlbumTrack track;
    std::string renderPath;
    std::string finalPath;
    std::optional<std::string> folderError;
    std::string targetID;
    std::int64_t sampleRate = 0;
    double plannedLUFS = 0.0;
    model::ExportFormat format = model::ExportFormat::wav24;
    model::DitherMode dither = model::DitherMode::off;
    model::ExportMetadata metadata;
    std::shared_ptr<bridge::RenderProcessHandle> handle;
};

}  // namespace

namespace {

// One song on its pool thread: the render into a temporary WAV, then the export's encode,
// measurement, judgement and placement; the temporary render is deleted afterwards.
AlbumJob::AlbumTrackOutcome masterAlbumTrack(const bridge::EngineRunner& runner, bridge::MasterWorker& worker,
                                             const AlbumTrackWork& work, std::stop_token stop);

}  // namespace

AlbumJob::~AlbumJob() { stopAlbumBatch(); }

size_t AlbumJob::albumWorkerCount() const { return albumPool_ ? albumPool_->workers() : 0; }

void AlbumJob::stopAlbumBatch() {
    if (albumBatch_) {
        albumBatch_->stop.request_stop();
        for (auto& item : albumBatch_->items)
            if (item.started && !item.finished) item.handle->terminate();
    }
    albumPool_.reset();
}

void AlbumJob::runAlbumMaster(const std::string& destination, bool retryFailedOnly) {
    if (!engine_) return;
    AlbumProcessor& queue = album();
    if (!queue.canRun()) return;

    auto run = std::make_shared<AlbumBatchRun>();
    run->currentSettingsMode = queue.processing() == model::AlbumProcessingMode::currentSettings;
    if (run->currentSettingsMode && inputURL_) {
        bridge::MasterRenderRequest request =
            bridge::makeMasterRenderRequest(liveSettings(), *inputURL_, *inputURL_, 0, 0.0, std::nullopt);
        request.fadeIn = request.fadeOut = request.fadeInShape = request.fadeOutShape = 0.0;
        request.trimStart = request.trimEnd = 0.0;
        request.stems = model::RenderStems{};
        request.stereoStemEQ = false;
        run->settings = std::move(request);
    }
    if (!retryFailedOnly) setFinishedExportReviews({});

    queue.setIsRunning(true);
    queue.setCompleted(false);
    queue.setProgress(0.0);
    queue.setDestinationFolder(destination);
    queue.setStage("Preparing\u2026");

    const std::vector<AlbumTrack> tracks = queue.tracks();
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (retryFailedOnly && tracks[i].status.kind != AlbumTrackStatus::Case::failed) continue;
        AlbumBatchRun::Item item;
        item.track = tracks[i];
        item.number = static_cast<int>(i + 1);
        run->items.push_back(std::move(item));
    }
    queue.modifyTracks([&](std::vector<AlbumTrack>& live) {
        for (AlbumTrack& track : live)
            for (const auto& item : run->items)
                if (item.track.id == track.id) track.status = AlbumTrack::Status::queued();
    });

    run->planned = queue.plannedRequests();
    run->targetID = queue.targetID();
    run->format = queue.format();
    run->sampleRate = albumSampleRateHz(queue.sampleRate());
    run->dither = store_.ditherMode();
    run->album = queue.album();
    run->artist = queue.artist();
    run->year = queue.year();
    run->genre = queue.genre();
    std::tie(run->folder, run->folderError) = makeAlbumFolder(destination, albumbatch::albumFolderName(queue.album()));
    // Listed before any song's work file exists there, so that a kill midway leaves nothing for good.
    if (!run->folderError) noteExportWorkFolder(run->folder);

    // W: the memory a render of the longest song needs, read from the cached analyses.
    double longestSamples = 0.0;
    for (const auto& item : run->items) {
        const auto cached = queue.analysisCache().find(item.track.id);
        if (cached == queue.analysisCache().end()) continue;
        const model::Analysis& a = cached->second.analysis;
        const double rate = std::max<double>(a.sampleRate, static_cast<double>(run->sampleRate));
        longestSamples = std::max(longestSamples, a.durationSec * rate * a.channels);
    }
    albumbatch::WorkerBudget budget;
    // The processors this process may run on: a pinned copy runs as many renders as it has cores.
    budget.hardwareThreads = usable_processor_count();
    budget.tracks = run->items.size();
    budget.memAvailableBytes = albumbatch::memAvailableBytes();
    budget.longestSamples = longestSamples;
    budget.override = albumbatch::workerOverrideFromEnvironment();

    scheduling::TaskHandle& task = work_.task(WorkTask::albumTask);
    if (task) task->cancel();
    stopAlbumBatch();
    run->token = std::make_shared<scheduling::TaskControl>();
    task = run->token;
    albumBatch_ = run;
    const std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    albumPool_ = std::make_shared<AlbumRenderPool>(albumbatch::albumWorkerCount(budget),
                                                   [runner] { return runner->makeMasterWorker(); });
    later([run](AppModel& m) {
        if (m.work_.task(WorkTask::albumTask) != run->token) return;
        if (run->token->cancelled() || run->items.empty()) {
            m.finishAlbum(run->token->cancelled());
            return;
        }
        m.startAlbumTracks(run);
    });
}

void AlbumJob::startAlbumTracks(const std::shared_ptr<AlbumBatchRun>& run) {
    AlbumProcessor& queue = album();
    const size_t count = run->items.size();
    while (!run->token->cancelled() && run->next < count && run->running < albumPool_->workers()) {
        const size_t index = run->next++;
        AlbumBatchRun::Item& item = run->items[index];
        item.started = true;
        ++run->running;
        queue.modifyTracks([&](std::vector<AlbumTrack>& live) {
            const auto track = std::find_if(live.begin(), live.end(), [&](const AlbumTrack& t) { return t.id == item.track.id; });
            if (track != live.end()) track->status = AlbumTrack::Status::mastering();
        });
        queue.setProgress(std::min(static_cast<double>(run->finished) / static_cast<double>(count), 0.99));
        queue.setStage("Mastering " + item.track.title + " (" + std::to_string(index + 1) + "/" +
                       std::to_string(count) + ")");
        work_.process(WorkProcess::albumProcessHandle) = item.handle;

        AlbumTrackWork work;
        if (run->settings) {
            work.request = run->settings;
        } else if (!run->currentSettingsMode) {
            const auto planned = run->planned.find(item.track.id);
            if (planned != run->planned.end()) work.request = planned->second;
        }
        work.track = item.track;
        work.renderPath = (std::filesystem::path(albumTemporaryFolder()) /
                           ("velmar_album_" + model::Uuid::random().text() + ".wav"))
                              .string();
        work.finalPath =
            (std::filesystem::path(run->folder) / albumbatch::trackFileName(item.number, item.track.title, run->format))
                .string();
        work.folderError = run->folderError;
        work.targetID = run->targetID;
        work.sampleRate = run->sampleRate;
        work.plannedLUFS = item.track.proposedLUFS.value_or(0.0);
        work.format = run->format;
        work.dither = run->dither;
        work.metadata = model::ExportMetadata{item.track.title, run->artist, run->album, std::to_string(item.number),
                                              run->year, run->genre, ""};
        work.handle = item.handle;
        const std::shared_ptr<const bridge::EngineRunner> runner = engine_;
        const std::weak_ptr<AppModel*> weak = life_;
        albumPool_->start([runner, work = std::move(work), stop = run->stop.get_token(), weak, run,
                           index](bridge::MasterWorker& worker) {
            AlbumTrackOutcome outcome = masterAlbumTrack(*runner, worker, work, stop);
            QMetaObject::invokeMethod(
                QThreadPool::globalInstance(),
                [weak, run, index, outcome = std::move(outcome)]() mutable {
                    if (const auto life = weak.lock()) (**life).finishAlbumTrack(run, index, std::move(outcome));
                },
                Qt::QueuedConnection);
        });
    }
}

void AlbumJob::finishAlbumTrack(const std::shared_ptr<AlbumBatchRun>& run, size_t index, AlbumTrackOutcome outcome) {
    if (albumBatch_ != run || work_.task(WorkTask::albumTask) != run->token || index >= run->items.size()) return;
    AlbumProcessor& queue = album();
    AlbumBatchRun::Item& item = run->items[index];
    item.finished = true;
    --run->running;
    ++run->finished;
    const double count = static_cast<double>(run->items.size());

    std::vector<AlbumTrack> tracks = queue.tracks();
    const auto live = std::find_if(tracks.begin(), tracks.end(), [&](const AlbumTrack& t) { return t.id == item.track.id; });
    if (!outcome.assessment) {
        if (live != tracks.end()) live->status = AlbumTrack::Status::failed(outcome.message);
    } else {
        const std::string finalName =
            albumbatch::trackFileName(item.number, item.track.title, run->format);
        exporting::FinishedExportReview review;
        review.name = finalName;
        review.fileURL = (std::filesystem::path(run->folder) / finalName).string();
        review.assessment = *outcome.assessment;
        item.review = std::move(review);
        if (live != tracks.end()) {
            const model::MasterReport& report = *outcome.report;
            live->status = AlbumTrack::Status::done();
            live->renderedLUFS = report.after.lufs;
            live->renderedTruePeakDB = report.after.truePeakDB;
            live->renderedCrestDB = report.after.crestFactorDB;
            live->limiterReductionDB = report.limiterGainReductionDB;
            for (const std::string& w : outcome.assessment->warnings) live->warnings.push_back(w);
            for (const std::string& w : albumbatch::renderWarnings(report, albumbatch::targetCeilingDBTP(run->targetID),
                                                                   item.track.proposedLUFS.value_or(0.0)))
                live->warnings.push_back(w);
        }
    }
    queue.setTracks(tracks);
    // The finished exports join the model's list in album order, whichever song finished first.
    std::vector<exporting::FinishedExportReview> reviews;
    while (run->committed < run->items.size() && run->items[run->committed].finished) {
        if (auto& review = run->items[run->committed].review) reviews.push_back(std::move(*review));
        ++run->committed;
    }
    if (!reviews.empty()) {
        modifyFinishedExportReviews([&](std::vector<exporting::FinishedExportReview>& list) {
            for (auto& review : reviews) list.push_back(std::move(review));
        });
    }
    queue.setProgress(std::min(static_cast<double>(run->finished) / count, 0.99));
    if (run->running == 0) queue.setStage("");

    if (run->token->cancelled()) {
        // A cancelled batch starts nothing more; it closes once its running songs came back. When
        // every song had started, nothing was left out and the batch closes as finished.
        if (run->running == 0) finishAlbum(run->next < run->items.size());
        return;
    }
    startAlbumTracks(run);
    if (run->running == 0 && run->next >= run->items.size()) finishAlbum(false);
}

void AlbumJob::finishAlbum(bool cancelled) {
    AlbumProcessor& queue = album();
    queue.setIsRunning(false);
    if (!cancelled) queue.setProgress(1.0);
    queue.setCompleted(!cancelled);
    const size_t failed = static_cast<size_t>(std::count_if(queue.tracks().begin(), queue.tracks().end(), [](const AlbumTrack& t) {
        return t.status.kind == AlbumTrackStatus::Case::failed;
    }));
    queue.setStage(albumbatch::finishStage(cancelled, failed));
    work_.process(WorkProcess::albumProcessHandle).reset();
}

void AlbumJob::cancelAlbumMaster() {
    if (scheduling::TaskHandle& task = work_.task(WorkTask::albumTask)) task->cancel();
    if (const auto& handle = work_.process(WorkProcess::albumProcessHandle)) handle->terminate();
    if (albumBatch_) {
        // Every running song's engine processes end now, not only the latest one's.
        albumBatch_->stop.request_stop();
        for (auto& item : albumBatch_->items)
            if (item.started && !item.finished) item.handle->terminate();
    }
    album().setIsRunning(false);
    album().setStage("Cancelled.");
}

namespace {

AlbumJob::AlbumTrackOutcome masterAlbumTrack(const bridge::EngineRunner& runner, bridge::MasterWorker& worker,
                                             const AlbumTrackWork& work, std::stop_token stop) {
    AlbumJob::AlbumTrackOutcome outcome;
    if (!work.request) {
        outcome.message = "render error";
        return outcome;
    }
    bridge::MasterRenderRequest request = *work.request;
    request.input = work.track.url;
    request.output = work.renderPath;
    request.target = work.targetID;
    request.outputSampleRate = work.sampleRate;
    request.targetLUFSOverride = work.plannedLUFS;
    request.fadeIn = work.track.fadeIn;
    request.fadeOut = work.track.fadeOut;
    request.fadeInShape = work.track.fadeInShape;
    request.fadeOutShape = work.track.fadeOutShape;
    request.trimStart = work.track.trimStart;
    request.trimEnd = work.track.trimEnd;
    const auto registerProcess = [handle = work.handle](const std::shared_ptr<bridge::ChildProcess>& process) {
        handle->set(process);
    };
    // On the thread's own worker, its request cancelled by the batch's stop; a one-shot run the
    // worker falls back to is handed to the song's handle, which the cancel ends too.
    try {
        outcome.report = runner.masterOn(worker, request, stop, registerProcess);
    } catch (const std::exception&) {
        std::error_code ignored;
        std::filesystem::remove(work.renderPath, ignored);
        outcome.message = "render error";
        return outcome;
    }
    if (work.folderError) {
        outcome.message = *work.folderError;
    } else {
        try {
            outcome.assessment = exporting::encodeAndVerifyExport(
                work.format, work.renderPath, work.finalPath, outcome.report->after,
                albumbatch::targetCeilingDBTP(work.targetID), work.dither, work.metadata, &runner, registerProcess, stop);
        } catch (const std::exception& error) {
            outcome.message = error.what();
        }
    }
    std::error_code ignored;
    std::filesystem::remove(work.renderPath, ignored);
    return outcome;
}

}  // namespace

}  // namespace velmar::document
