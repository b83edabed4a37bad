// The passage gain match's controller: a main-thread state machine on Qt timers with one
// background worker per measurement.
#include "playback/monitoring/passage_match_controller.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <charconv>
#include <exception>
#include <filesystem>

#include "bridge/audio_decode.h"

namespace velmar::playback {

bool usesFullMix(const FullMixConditions& c) {
    return !(c.anyStemMuted || c.anyStemSoloed || c.anyStemListened || c.stereoStemEQSolo || c.stereoStemEQDelta ||
             c.colorDeltaListen || c.sootheDeltaListen || c.clarityDeltaListen || c.airDeltaListen ||
             c.dynEqDeltaListen || c.bassControlDeltaListen || c.resonanceListen || c.saturatorSoloBand ||
             c.sootheSoloBand || c.dynEqSoloBand);
}

std::optional<bridge::MasterRenderRequest> passageOriginalRequest(const bridge::MasterRenderRequest& full,
                                                                  const SongEdges& edges) {
    if (full.stems.empty() || full.stereoStemEQ) return std::nullopt;
    auto request = bridge::MasterRenderRequest::albumNeutral(full.input, full.output, full.target, full.preset);
    request.stems = full.stems;
    request.stemChainOrder = full.stemChainOrder;
    request.analysisJSON = full.analysisJSON;
    request.toneEnabled = false;
    request.stereoEnabled = false;
    request.characterEnabled = false;
    request.colorEnabled = false;
    request.dynamicsEnabled = false;
    request.loudnessEnabled = false;
    request.dcRemove = false;
    request.truePeakSafetyLock = false;
    request.trimStart = edges.trimStart;
    request.trimEnd = edges.trimEnd;
    request.fadeIn = edges.fadeIn;
    request.fadeOut = edges.fadeOut;
    request.fadeInShape = edges.fadeInShape;
    request.fadeOutShape = edges.fadeOutShape;
    return request;
}

// Everything one measurement captured when it started.
struct PassageMatchController::Measurement {
    uint64_t token = 0;
    uint64_t generation = 0;
    PassageMatchModel* model = nullptr;
    std::string identity;
    std::string stamp;
    std::string referenceURL;
    std::string songURL;
    PassageMatchRange passage;
    std::shared_ptr<const bridge::EngineRunner> engine;
    std::stop_source workerStop;
};

struct PassageMatchController::WorkerResult {
    std::optional<std::array<double, 3>> levels;
    bool cancelled = false;
    std::string error;
};

namespace {

std::string matchedMessage(double seconds) {
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, seconds, std::chars_format::fixed, 1);
    return "Matched " + std::string(number, written.ptr) + " seconds \u00b7 quieter source retained";
}

}  // namespace

PassageMatchController::PassageMatchController(QObject* parent) : QObject(parent) {}

PassageMatchController::~PassageMatchController() {
    if (process_) process_->terminate();
    for (Worker& worker : workers_) worker.thread.request_stop();
    workers_.clear();  // joins; a finished worker's queued reply is dropped with this object
}

void PassageMatchController::setSelected(bool value) {
    if (selected_ == value) return;
    selected_ = value;
    Q_EMIT selectedChanged();
}

void PassageMatchController::setSeconds(double value) {
    if (seconds_ == value) return;
    seconds_ = value;
    Q_EMIT secondsChanged();
}

void PassageMatchController::setWorking(bool value) {
    if (working_ == value) return;
    working_ = value;
    Q_EMIT workingChanged();
}

void PassageMatchController::setMessage(std::string text) {
    if (message_ == text) return;
    message_ = std::move(text);
    Q_EMIT messageChanged();
}

void PassageMatchController::setLevels(std::optional<std::vector<double>> value) {
    if (levels_ == value) return;
    levels_ = std::move(value);
    Q_EMIT levelsChanged();
}

std::optional<PassageMatchRange> PassageMatchController::range(PassageMatchModel& model) const {
    PassageMatchPlayer& player = model.player();
    PassageRangeInputs in;
    in.cues = model.referenceCues();
    in.songDuration = player.duration();
    in.referenceDuration = player.referenceDuration();
    in.trimStart = model.trimStart();
    in.trimEnd = model.trimEnd();
    in.seconds = seconds_;
    in.loop = player.auditionRegion();
    return choosePassage(in);
}

void PassageMatchController::start(PassageMatchModel& model) {
    if (!model.canEditAuditionRegions() || !model.passageMatchUsesFullMix()) return;
    const auto song = model.effectiveInputURL();
    const auto reference = model.referenceURL();
    const auto passage = range(model);
    auto engine = model.engine();
    const auto identity = model.fullSongReviewIdentity();
    if (!song || !reference || !passage || !engine || !identity) return;
    const auto stamp = referenceStamp(*reference);
    if (!stamp) return;

    invalidate(model.player());
    setSelected(true);
    if (!model.isExportCurrent()) model.verifyMaster();

    auto m = std::make_shared<Measurement>();
    m->token = ++token_;
    m->generation = model.sessionGeneration();
    m->model = &model;
    m->identity = *identity;
    m->stamp = *stamp;
    m->referenceURL = *reference;
    m->songURL = *song;
    m->passage = *passage;
    m->engine = std::move(engine);
    running_ = m;
    setWorking(true);
    setMessage(model.isWorking() ? PREPARING_MESSAGE : MEASURING_MESSAGE);
    QTimer::singleShot(0, this, [this, m] { pollRender(m); });
}

void PassageMatchController::pollRender(const std::shared_ptr<Measurement>& m) {
    if (m->token != token_) return;  // invalidated or replaced: dropped without a trace
    PassageMatchModel& model = *m->model;
    if (model.isWorking()) {
        QTimer::singleShot(RENDER_POLL_MS, this, [this, m] {
            if (m->token != token_) return;
            if (m->model->sessionGeneration() != m->generation) {
                fail(m, CANCELLED_MESSAGE);
                return;
            }
            pollRender(m);
        });
        return;
    }
    if (!model.isExportCurrent() || !model.masteredURL() || !stillMatches(*m)) {
        fail(m, std::string(passageMeasurementDescription(PassageMeasurementError::changed)));
        return;
    }
    launchWorker(m);
}

bool PassageMatchController::stillMatches(const Measurement& m) const {
    PassageMatchModel& model = *m.model;
    const auto identity = model.fullSongReviewIdentity();
    if (!identity || *identity != m.identity) return false;
    const auto stamp = referenceStamp(m.referenceURL);
    if (!stamp || *stamp != m.stamp) return false;
    if (!model.passageMatchUsesFullMix()) return false;
    if (model.referenceURL() != std::optional<std::string>(m.referenceURL)) return false;
    return range(model) == std::optional<PassageMatchRange>(m.passage);
}

void PassageMatchController::launchWorker(const std::shared_ptr<Measurement>& m) {
    PassageMatchModel& model = *m->model;
    setMessage(MEASURING_MESSAGE);
    PassageSourceEnvelope envelope;
    envelope.duration = model.player().duration();
    envelope.trimStart = model.trimStart();
    envelope.trimEnd = model.trimEnd();
    envelope.fadeIn = model.fadeIn();
    envelope.fadeOut = model.fadeOut();
    envelope.inShape = model.fadeInShape();
    envelope.outShape = model.fadeOutShape();

    std::shared_ptr<bridge::PrivateTempFile> original;
    try {
        original = std::make_shared<bridge::PrivateTempFile>(
            m->engine->tempFolder().createFile("velmar-passage-", ".wav"));
        original->closeFd();
    } catch (const std::exception& error) {
        fail(m, error.what());
        return;
    }
    const auto request = model.passageOriginalRequest(original->path());
    process_ = std::make_shared<bridge::RenderProcessHandle>();

    pruneWorkers();
    auto done = std::make_shared<std::atomic<bool>>(false);
    QPointer<PassageMatchController> self(this);
    std::jthread thread([self, m, done, original, request, handle = process_, envelope,
                         trimStart = model.trimStart(), mastered = *model.masteredURL()](std::stop_token stop) {
        WorkerResult result;
        try {
            const bridge::EngineRunner& engine = *m->engine;
            const double duration = m->passage.duration;
            double originalLevel = 0.0;
            if (request) {
                engine.master(*request, false, [handle](const std::shared_ptr<bridge::ChildProcess>& process) {
                    handle->set(process);
                });
                if (stop.stop_requested()) throw PassageMeasurementCancelled();
                originalLevel =
                    PassageLoudness::measure(original->path(), m->passage.song - trimStart, duration, std::nullopt, stop);
            } else {
                if (stop.stop_requested()) throw PassageMeasurementCancelled();
                const std::string song =
                    engine.decodeCache().resolvedPath(m->songURL, bridge::EngineRunner::nativeExtensions(), stop);
                originalLevel = PassageLoudness::measure(song, m->passage.song, duration, envelope, stop);
            }
            const double masteredLevel =
                PassageLoudness::measure(mastered, m->passage.song - trimStart, duration, std::nullopt, stop);
            const std::string reference =
                engine.decodeCache().resolvedPath(m->referenceURL, bridge::EngineRunner::nativeExtensions(), stop);
            const double referenceLevel =
                PassageLoudness::measure(reference, m->passage.reference, duration, std::nullopt, stop);
            result.levels = std::array<double, 3>{originalLevel, masteredLevel, referenceLevel};
        } catch (const PassageMeasurementCancelled&) {
            result.cancelled = true;
        } catch (const bridge::OperationCancelled&) {
            result.cancelled = true;
        } catch (const std::exception& error) {
            result.error = error.what();
        }
        // The original's render file is removed on every exit; a failure to remove is ignored.
        std::error_code ignored;
        std::filesystem::remove(original->path(), ignored);
        done->store(true);
        QMetaObject::invokeMethod(
            self.data(), [self, m, result] {
                if (self) self->finishWorker(m, result);
            },
            Qt::QueuedConnection);
    });
    m->workerStop = thread.get_stop_source();
    workers_.push_back(Worker{std::move(thread), std::move(done)});
}

void PassageMatchController::finishWorker(const std::shared_ptr<Measurement>& m, const WorkerResult& result) {
    pruneWorkers();
    if (m->token != token_) return;
    if (result.cancelled) {
        fail(m, CANCELLED_MESSAGE);
        return;
    }
    if (!result.error.empty() || !result.levels) {
        fail(m, result.error);
        return;
    }
    const std::string changed(passageMeasurementDescription(PassageMeasurementError::changed));
    if (m->model->sessionGeneration() != m->generation || !stillMatches(*m)) {
        fail(m, changed);
        return;
    }
    const auto& levels = *result.levels;
    const auto gains = PassageMatchGains::measured(levels[0], levels[1], levels[2]);
    if (!gains) {
        fail(m, std::string(passageMeasurementDescription(PassageMeasurementError::silent)));
        return;
    }
    setLevels(std::vector<double>(levels.begin(), levels.end()));
    setWorking(false);
    running_.reset();
    process_.reset();
    PassageMatchPlayer& player = m->model->player();
    player.setPassageMatchGains(*gains);
    player.setGainMatchEnabled(true);
    setMessage(matchedMessage(m->passage.duration));
}

void PassageMatchController::fail(const std::shared_ptr<Measurement>& m, const std::string& message) {
    if (m->token != token_) return;
    setWorking(false);
    running_.reset();
    setLevels(std::nullopt);
    process_.reset();
    m->model->player().setPassageMatchGains(std::nullopt);
    setMessage(message);
}

void PassageMatchController::invalidate(PassageMatchPlayer& player) {
    if (!working_ && !levels_ && !player.passageMatchGains()) return;
    const bool hadWork = working_ || levels_.has_value();
    ++token_;
    if (running_) {
        running_->workerStop.request_stop();
        running_.reset();
    }
    if (process_) {
        process_->terminate();
        process_.reset();
    }
    setWorking(false);
    setLevels(std::nullopt);
    player.setPassageMatchGains(std::nullopt);
    if (hadWork) setMessage(TRACK_MATCHING_MESSAGE);
}

void PassageMatchController::pruneWorkers() {
    workers_.remove_if([](const Worker& worker) { return worker.done->load(); });
}

}  // namespace velmar::playback
