// The full-song review: its task of engine steps, publishing, cancelling, applying the
// refinement, and level-matched listening to both renders.
#include "document/review/full_song_review.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "playback/output/playback_coordinator.h"

namespace velmar::document {

using ReviewOwner = playback::PlaybackCoordinator::Owner;

namespace {

// Discards a player: stopped now, destroyed on a later turn, since its own callbacks may be
// what led here.
void reviewRetire(std::unique_ptr<playback::MonitoredAudioPlayer>& player) {
    if (!player) return;
    player->stop();
    player.release()->deleteLater();
}

}  // namespace

// One review task: what it captured at the start and what its steps have found so far. The
// folder goes with the last holder of the run unless the run published it.
struct FullSongReviewController::Run {
    QPointer<AppModel> model;
    std::shared_ptr<const bridge::EngineRunner> engine;
    std::shared_ptr<bridge::RenderProcessHandle> handle;
    scheduling::TaskHandle token;
    model::Uuid generation;
    uint64_t session = 0;
    model::SmartAnalysisPermissions permissions;
    std::filesystem::path folder;
    bridge::MasterRenderRequest request;
    bridge::MasterRenderRequest reviewRequest;
    std::vector<model::Stem> stems;
    std::optional<model::MasterReport> report;
    std::optional<ReviewedMaster> baseline;
    std::optional<ReviewedMaster> alternative;
    std::optional<MasterReviewRefinement> proposal;
    std::optional<model::MasterReport> refinedReport;
    std::string outcome;
    bool keep = false;

    ~Run() {
        if (keep) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// One accepted listen request, as its preparation captured it.
struct FullSongReviewController::Listen {
    QPointer<AppModel> model;
    model::Uuid generation;
    scheduling::TaskHandle token;
    ReviewedMaster chosen;
    ReviewedMaster baseline;
    std::optional<double> at;
    double start = 0.0;
    bool alternative = false;
};

FullSongReviewController::FullSongReviewController(OpenPlayer openPlayer, scheduling::Scheduler& scheduler,
                                                   QObject* parent)
    : QObject(parent), openPlayer_(std::move(openPlayer)), scheduler_(scheduler) {}

FullSongReviewController::~FullSongReviewController() = default;

// ---- Observable fields ----

template <class T>
void FullSongReviewController::assign(T& field, const T& value, ReviewProp prop) {
    if (field == value) return;
    field = value;
    Q_EMIT changed(prop);
}

void FullSongReviewController::setWorking(bool value) { assign(working_, value, ReviewProp::working); }
void FullSongReviewController::setStage(const std::string& value) { assign(stage_, value, ReviewProp::stage); }
void FullSongReviewController::setError(const std::optional<std::string>& value) {
    assign(error_, value, ReviewProp::error);
}
void FullSongReviewController::setOutcome(const std::string& value) { assign(outcome_, value, ReviewProp::outcome); }
void FullSongReviewController::setIdentity(const std::optional<std::string>& value) {
    assign(identity_, value, ReviewProp::identity);
}
void FullSongReviewController::setSession(uint64_t value) { assign(session_, value, ReviewProp::session); }
void FullSongReviewController::setListeningToAlternative(bool value) {
    assign(listeningToAlternative_, value, ReviewProp::listeningToAlternative);
}
void FullSongReviewController::setIsPlaying(bool value) { assign(isPlaying_, value, ReviewProp::isPlaying); }
void FullSongReviewController::setPreparingMonitoring(bool value) {
    assign(preparingMonitoring_, value, ReviewProp::preparingMonitoring);
}

// ---- Starting, cancelling, currency ----

void FullSongReviewController::start(AppModel& model) {
    cancel();
    const auto input = model.effectiveInputURL();
    const auto engine = model.engine();
    const auto identity = model.fullSongReviewIdentity();
    if (!model.canReviewFullSong() || !input || !engine || !identity) {
        // Without an analysis and with no analysis under way, waiting would never help.
        const bool analysisMissing = input && !model.settings().analysis() && !model.isAnalyzing() &&
                                     !model.isInitialProcessing();
        setError(std::string(analysisMissing ? NEEDS_ANALYSIS : REFUSED));
        return;
    }
    auto run = std::make_shared<Run>();
    run->model = &model;
    // The review runs behind the user's work, five nice steps below it.
    run->engine = std::make_shared<const bridge::EngineRunner>(engine->inBackground());
    run->generation = generation_;
    run->session = model.sessionGeneration();
    run->permissions = model.smartAnalysisPermissions();
    run->folder = std::filesystem::path(model.renderFolder()) / (std::string(FOLDER_PREFIX) + model::Uuid::random().text());
    run->request = bridge::makeMasterRenderRequest(model.liveSettings(), *input,
                                                   (run->folder / CURRENT_FILE).string(), 0, 0.0, std::nullopt);
    run->reviewRequest = run->request;
    run->stems = model.stems();
    run->handle = std::make_shared<bridge::RenderProcessHandle>();
    run->token = std::make_shared<scheduling::TaskControl>();

    handle_ = run->handle;
    setIdentity(identity);
    setSession(run->session);
    setWorking(true);
    setStage(STAGE_RENDERING);
    task_ = run->token;
    QPointer<FullSongReviewController> guard(this);
    QMetaObject::invokeMethod(
        this, [guard, run] { if (guard) guard->begin(run); }, Qt::QueuedConnection);
}

void FullSongReviewController::cancel() {
    generation_ = model::Uuid::random();
    if (task_) task_->cancel();
    task_.reset();
    if (handle_) handle_->terminate();
    handle_.reset();
    stopPlayback();
    if (directory_) {
        std::error_code ignored;
        std::filesystem::remove_all(*directory_, ignored);
        directory_.reset();
    }
    // The results notify on every assignment, even when they were already gone.
    baseline_.reset();
    Q_EMIT changed(ReviewProp::baseline);
    alternative_.reset();
    Q_EMIT changed(ReviewProp::alternative);
    refinement_.reset();
    Q_EMIT changed(ReviewProp::refinement);
    setIdentity(std::nullopt);
    setWorking(false);
    setStage("");
    setError(std::nullopt);
    setOutcome("");
}

bool FullSongReviewController::isCurrent(const AppModel& model) const {
    if (!identity_ || session_ != model.sessionGeneration()) return false;
    const auto now = model.fullSongReviewIdentity();
    return now && *now == *identity_;
}

bool FullSongReviewController::apply(AppModel& model) {
    if (working_ || preparingMonitoring_ || !isCurrent(model) || !refinement_ || !alternative_ ||
        !model.canReviewFullSong()) {
        return false;
    }
    const MasterReviewRefinement refinement = *refinement_;
    stopPlayback();
    // One undo step covers every control the refinement changes.
    model.checkpoint();
    settings::SettingsStore& s = model.settings();
    if (refinement.compression) s.setCompression(*refinement.compression);
    if (refinement.compression2) s.setCompression2(*refinement.compression2);
    if (refinement.limiterPushDB) s.setLimiterPushDB(*refinement.limiterPushDB);
    if (refinement.bassControlAmount) s.setBassControlAmount(*refinement.bassControlAmount);
    model.updateSessionDirtyState();
    model.refreshMasteredWavePreview(true);
    model.setTransientStatus(APPLIED_STATUS, APPLIED_STATUS_SEC);
    return true;
}

// ---- The review task ----

bool FullSongReviewController::lapsed(const Run& run) const {
    return run.token->cancelled() || run.generation != generation_;
}

void FullSongReviewController::fail(const Run& run, const std::optional<std::string>& description) {
    // A newer review or a cancel owns the controller now.
    if (run.generation != generation_) return;
    setWorking(false);
    setStage("");
    handle_.reset();
    task_.reset();
    if (description) setError(std::string(FAILED_PREFIX) + *description);
}

template <class T>
void FullSongReviewController::engineStep(std::shared_ptr<Run> run,
                                          std::function<T(const bridge::RegisterProcess&)> work,
                                          void (FullSongReviewController::*then)(std::shared_ptr<Run>, T)) {
    QPointer<FullSongReviewController> guard(this);
    QThreadPool::globalInstance()->start([guard, run = std::move(run), work = std::move(work), then]() mutable {
        std::optional<T> value;
        std::string failure;
        const std::shared_ptr<bridge::RenderProcessHandle> handle = run->handle;
        try {
            value = work([handle](const std::shared_ptr<bridge::ChildProcess>& process) { handle->set(process); });
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // Back on the main thread; the application object outlives every controller, so the
        // result always arrives and the run (and its folder) is released there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, run = std::move(run), value = std::move(value), failure = std::move(failure), then]() mutable {
                if (!guard) return;
                FullSongReviewController& c = *guard;
                if (!value) {
                    c.fail(*run, c.lapsed(*run) ? std::nullopt : std::optional<std::string>(failure));
                    return;
                }
                if (c.lapsed(*run)) {
                    c.fail(*run, std::nullopt);
                    return;
                }
                (c.*then)(std::move(run), std::move(*value));
            },
            Qt::QueuedConnection);
    });
}

void FullSongReviewController::begin(std::shared_ptr<Run> run) {
    if (lapsed(*run)) return fail(*run, std::nullopt);
    std::error_code made;
    std::filesystem::create_directories(run->folder, made);
    if (made) return fail(*run, made.message());
    // A stem session is reviewed against the engine's own sum of its stems; the renders still
    // come from the stems themselves. A stereo song with the stem EQ is reviewed against its input.
    if (!run->request.stems.empty() && !run->request.stereoStemEQ) {
        setStage(STAGE_STEM_SOURCE);
        const std::string source = (run->folder / SOURCE_FILE).string();
        const auto engine = run->engine;
        const auto stems = run->stems;
        engineStep<std::string>(
            run,
            [engine, stems, source](const bridge::RegisterProcess& reg) {
                engine->stemSum(stems, source, reg);
                return source;
            },
            &FullSongReviewController::stemSourceReady);
        return;
    }
    renderCurrent(std::move(run));
}

void FullSongReviewController::stemSourceReady(std::shared_ptr<Run> run, std::string source) {
    run->reviewRequest.input = std::move(source);
    renderCurrent(std::move(run));
}

void FullSongReviewController::renderCurrent(std::shared_ptr<Run> run) {
    setStage(STAGE_RENDERING);
    const auto engine = run->engine;
    const auto request = run->request;
    engineStep<model::MasterReport>(
        run, [engine, request](const bridge::RegisterProcess& reg) { return engine->master(request, false, reg); },
        &FullSongReviewController::reviewCurrent);
}

void FullSongReviewController::reviewCurrent(std::shared_ptr<Run> run, model::MasterReport report) {
    run->report = std::move(report);
    setStage(STAGE_CHECKING);
    const auto engine = run->engine;
    const auto request = run->reviewRequest;
    engineStep<model::MasterReviewEvidence>(
        run, [engine, request](const bridge::RegisterProcess& reg) { return engine->reviewMaster(request, reg); },
        &FullSongReviewController::decide);
}

void FullSongReviewController::decide(std::shared_ptr<Run> run, model::MasterReviewEvidence evidence) {
    const model::MasterReport& report = *run->report;
    run->baseline = ReviewedMaster{run->request.output, report, evidence};
    const double limiterReduction = report.limiterGainReductionDB;
    run->proposal = MasterReviewPolicy::propose(run->request, evidence, limiterReduction, run->permissions);
    if (!run->proposal) {
        if (!evidence.findings.empty()) {
            run->outcome = OUTCOME_MARKED_PASSAGES;
        } else if (limiterReduction >= MasterReviewPolicy::LIMITER_REDUCTION_THRESHOLD_DB) {
            run->outcome = OUTCOME_LIMITER_ELEVATED;
        } else {
            run->outcome = OUTCOME_NO_CONCERN;
        }
        return publish(std::move(run));
    }
    setStage(STAGE_REFINING);
    bridge::MasterRenderRequest refined = run->request;
    if (run->proposal->compression) refined.compression = *run->proposal->compression;
    if (run->proposal->compression2) refined.compression2 = *run->proposal->compression2;
    if (run->proposal->bassControlAmount) refined.bassControlAmount = *run->proposal->bassControlAmount;
    if (run->proposal->limiterPushDB) refined.limiterPushDB = *run->proposal->limiterPushDB;
    refined.output = (run->folder / REFINED_FILE).string();
    const auto engine = run->engine;
    engineStep<model::MasterReport>(
        run, [engine, refined](const bridge::RegisterProcess& reg) { return engine->master(refined, false, reg); },
        &FullSongReviewController::reviewRefined);
}

void FullSongReviewController::reviewRefined(std::shared_ptr<Run> run, model::MasterReport report) {
    run->refinedReport = std::move(report);
    // The same source, trims and fades as the current master's review.
    bridge::MasterRenderRequest request = run->reviewRequest;
    request.output = (run->folder / REFINED_FILE).string();
    const auto engine = run->engine;
    engineStep<model::MasterReviewEvidence>(
        run, [engine, request](const bridge::RegisterProcess& reg) { return engine->reviewMaster(request, reg); },
        &FullSongReviewController::judgeRefined);
}

void FullSongReviewController::judgeRefined(std::shared_ptr<Run> run, model::MasterReviewEvidence evidence) {
    const model::MasterReport& current = *run->report;
    const model::MasterReport& refined = *run->refinedReport;
    const std::string file = (run->folder / REFINED_FILE).string();
    if (MasterReviewPolicy::accepts(run->baseline->evidence, evidence, current.after.lufs, refined.after.lufs,
                                    current.limiterGainReductionDB, refined.limiterGainReductionDB,
                                    refined.after.truePeakDB, current.plan.ceilingDB)) {
        run->alternative = ReviewedMaster{file, refined, std::move(evidence)};
        run->outcome = OUTCOME_ACCEPTED;
    } else {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        run->proposal.reset();
        run->outcome = OUTCOME_REJECTED;
    }
    publish(std::move(run));
}

void FullSongReviewController::publish(std::shared_ptr<Run> run) {
    if (!run->model || lapsed(*run) || run->model->sessionGeneration() != run->session) {
        return fail(*run, std::nullopt);
    }
    baseline_ = run->baseline;
    Q_EMIT changed(ReviewProp::baseline);
    alternative_ = run->alternative;
    Q_EMIT changed(ReviewProp::alternative);
    refinement_ = run->alternative ? run->proposal : std::nullopt;
    Q_EMIT changed(ReviewProp::refinement);
    setOutcome(run->outcome);
    directory_ = run->folder.string();
    setWorking(false);
    setStage("");
    handle_.reset();
    task_.reset();
    run->keep = true;
}

// ---- Listening ----

void FullSongReviewController::releaseCoordinator() {
    auto& coordinator = playback::PlaybackCoordinator::shared();
    if (coordinator.owner() == ReviewOwner::fullSongReview) coordinator.setOwner(std::nullopt);
}

void FullSongReviewController::listen(bool alternative, AppModel& model, std::optional<double> at) {
    if (preparingMonitoring_ || !isCurrent(model) || !baseline_) return;
    const std::optional<ReviewedMaster>& chosen = alternative ? alternative_ : baseline_;
    if (!chosen) return;
    double start = 0.0;
    if (!at) {
        if (alternative == listeningToAlternative_ && player_ && player_->isPlaying()) {
            // The same render again pauses it where it is.
            player_->pause();
            setIsPlaying(false);
            releaseCoordinator();
            return;
        }
        if (player_) {
            start = player_->currentTime();
        } else if (!baseline_->evidence.findings.empty()) {
            start = baseline_->evidence.findings.front().timeSec;
        }
    } else {
        start = *at;
    }
    // While the review owns the slot already nothing stops: the old player sounds until the hand-over.
    playback::PlaybackCoordinator::shared().claim(ReviewOwner::fullSongReview);
    playbackGeneration_ = model::Uuid::random();
    setPreparingMonitoring(true);
    setError(std::nullopt);

    auto request = std::make_shared<Listen>();
    request->model = &model;
    request->generation = playbackGeneration_;
    request->token = std::make_shared<scheduling::TaskControl>();
    request->chosen = *chosen;
    request->baseline = *baseline_;
    request->at = at;
    request->start = start;
    request->alternative = alternative;
    playbackTask_ = request->token;

    QPointer<FullSongReviewController> guard(this);
    scheduler_.schedule(0.0, [guard, request] {
        if (!guard) return;
        FullSongReviewController& c = *guard;
        if (!request->model || request->token->cancelled()) {
            c.playerPrepared(request, std::nullopt);
            return;
        }
        std::unique_ptr<playback::MonitoredAudioPlayer> made;
        try {
            made = c.openPlayer_(request->chosen.file, request->model->realtimePlayer());
        } catch (const std::exception& error) {
            c.playerPrepared(request, std::string(error.what()));
            return;
        }
        if (!made) {
            c.playerPrepared(request, std::string(PLAY_START_FAILED));
            return;
        }
        reviewRetire(c.preparing_);
        c.preparing_ = std::move(made);
        // Dropping the player (a stop) drops this continuation with it.
        c.preparing_->prepare([guard, request](std::optional<std::string> failure) {
            if (guard) guard->playerPrepared(request, std::move(failure));
        });
    });
}

void FullSongReviewController::playerPrepared(std::shared_ptr<Listen> request, std::optional<std::string> failure) {
    const bool ownRequest = playbackGeneration_ == request->generation;
    std::unique_ptr<playback::MonitoredAudioPlayer> made;
    if (ownRequest) made = std::move(preparing_);
    // However the preparation ends, an unchanged request is no longer being prepared.
    auto endPreparation = [this, &request] {
        if (playbackGeneration_ != request->generation) return;
        setPreparingMonitoring(false);
        playbackTask_.reset();
    };
    if (failure) {
        reviewRetire(made);
        endPreparation();
        listenFailed(*request, *failure);
        return;
    }
    if (!made) {
        endPreparation();
        return;
    }
    const auto& coordinator = playback::PlaybackCoordinator::shared();
    if (request->token->cancelled() || !ownRequest || !request->model || !isCurrent(*request->model) ||
        coordinator.owner() != ReviewOwner::fullSongReview) {
        reviewRetire(made);
        if (ownRequest) stopPlayback();
        endPreparation();
        return;
    }

    // Level match: the quieter render plays at unity, the louder one is turned down; never up.
    const double b = request->baseline.report.after.lufs;
    const double a = alternative_ ? alternative_->report.after.lufs : b;
    const double t = request->chosen.report.after.lufs;
    const double trim = std::min(std::min(a, b) - t, 0.0);
    made->setAuditionGain(static_cast<float>(std::pow(10.0, trim / 20.0)));
    made->setVolume(0.0f);

    // Position: where listening is now (a render heard to its end starts again), or the request's.
    const double d = made->duration();
    double h = request->at ? *request->at : (player_ ? player_->currentTime() : request->start);
    double position = std::min(std::max(h, 0.0), std::max(d - END_MARGIN_SEC, 0.0));
    if (!request->at && h >= d - END_MARGIN_SEC) position = 0.0;
    made->setCurrentTime(position);

    QPointer<FullSongReviewController> guard(this);
    made->onFinish = [guard](playback::MonitoredAudioPlayer& ended) {
        if (guard) guard->playbackEnded(ended);
    };
    QPointer<playback::MonitoredAudioPlayer> reporting(made.get());
    made->onError = [guard, reporting](const std::string& message) {
        if (guard && reporting) guard->playerError(reporting.data(), message);
    };

    if (!made->play()) {
        reviewRetire(made);
        endPreparation();
        listenFailed(*request, PLAY_START_FAILED);
        return;
    }

    // Hand-over: the previous player fades out while the new one fades in from silence.
    reviewRetire(outgoing_);
    outgoing_ = std::move(player_);
    player_ = std::move(made);
    QPointer<playback::MonitoredAudioPlayer> previous(outgoing_.get());
    if (outgoing_) {
        outgoing_->setGainDuration(FADE_SEC);
        outgoing_->setVolume(0.0f);
    }
    player_->setGainDuration(FADE_SEC);
    player_->setVolume(1.0f);
    setListeningToAlternative(request->alternative);
    setIsPlaying(true);
    if (previous) {
        scheduler_.schedule(OUTGOING_STOP_SEC, [guard, previous] {
            if (previous) previous->stop();
            if (guard && previous && guard->outgoing_.get() == previous.data()) reviewRetire(guard->outgoing_);
        });
    }
    endPreparation();
}

void FullSongReviewController::listenFailed(const Listen& request, const std::string& description) {
    if (playbackGeneration_ != request.generation) return;
    setError(std::string(PLAY_FAILED_PREFIX) + description);
    // A previous player that still plays keeps playing and keeps the slot.
    if (!player_ || !player_->isPlaying()) releaseCoordinator();
}

void FullSongReviewController::playbackEnded(playback::MonitoredAudioPlayer& ended) {
    if (&ended != player_.get()) return;
    setIsPlaying(false);
    if (!preparingMonitoring_) releaseCoordinator();
}

void FullSongReviewController::playerError(playback::MonitoredAudioPlayer* reporting, const std::string& message) {
    if (reporting == nullptr || reporting != player_.get()) return;
    setError(message);
    player_->pause();
    setIsPlaying(false);
    releaseCoordinator();
}

void FullSongReviewController::stopPlayback() {
    playbackGeneration_ = model::Uuid::random();
    if (playbackTask_) playbackTask_->cancel();
    playbackTask_.reset();
    setPreparingMonitoring(false);
    releaseCoordinator();
    reviewRetire(preparing_);
    reviewRetire(player_);
    reviewRetire(outgoing_);
    setIsPlaying(false);
}

void OwnedPartDeleter::operator()(FullSongReviewController* part) const { delete part; }

}  // namespace velmar::document
