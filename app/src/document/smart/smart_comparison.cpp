// Compare strengths: the run of three intents, cancelling, currency, level-matched listening
// with a shared song position, and adopting the chosen direction.
#include "document/smart/smart_comparison.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "model/records/json_io.h"
#include "playback/output/playback_coordinator.h"
#include "smart/advisor.h"
#include "smart/genre_families.h"
#include "smart/music_context_advisor.h"
#include "smart/music_nn_context_provider.h"
#include "smart/music_nn_feature.h"
#include "smart/personalization_store.h"

namespace velmar::document {

using CompareOwner = playback::PlaybackCoordinator::Owner;
using P = SmartComparisonProp;

std::string SmartComparisonCandidate::id() const { return std::string(model::word(intent)); }

std::string smartComparisonName(model::SmartIntent intent) {
    switch (intent) {
    case model::SmartIntent::transparent: return "Gentle";
    case model::SmartIntent::balanced: return "Balanced";
    case model::SmartIntent::competitive: return "Bold";
    }
    return "Balanced";
}

std::string smartComparisonDescription(model::SmartIntent intent) {
    switch (intent) {
    case model::SmartIntent::transparent: return "Preserve dynamics; lighter processing";
    case model::SmartIntent::balanced: return "Measured all-purpose master";
    case model::SmartIntent::competitive: return "Denser, louder when the mix can take it";
    }
    return "";
}

float smartComparisonAuditionGain(double lufs, const std::vector<double>& all) {
    double quietest = lufs;
    if (!all.empty()) quietest = *std::min_element(all.begin(), all.end());
    const double gainDB = std::min(quietest - lufs, 0.0);
    return static_cast<float>(std::pow(10.0, gainDB / 20.0));
}

double smartComparisonStartPosition(double p, double d) {
    constexpr double END_MARGIN_SEC = 0.01;
    if (p >= d - END_MARGIN_SEC) return 0.0;
    return std::min(std::max(p, 0.0), std::max(d - END_MARGIN_SEC, 0.0));
}

std::string smartComparisonTimeLabel(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) return "0:00";
    const auto whole = static_cast<long long>(std::floor(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string smartComparisonValue(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::optional<std::string> smartComparisonAlikeNote(const std::vector<SmartComparisonCandidate>& candidates) {
    std::array<const model::MasterReport*, 3> reports{};
    for (const SmartComparisonCandidate& c : candidates) {
        for (std::size_t i = 0; i < reports.size(); ++i) {
            if (SMART_COMPARISON_INTENTS[i] == c.intent) reports[i] = &c.report;
        }
    }
    if (std::find(reports.begin(), reports.end(), nullptr) != reports.end()) return std::nullopt;
    bool stepped = true;
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        const double moreCrest = reports[i]->after.crestFactorDB - reports[i + 1]->after.crestFactorDB;
        const double moreLimiting = reports[i + 1]->limiterGainReductionDB - reports[i]->limiterGainReductionDB;
        const bool apart = moreCrest >= SMART_COMPARISON_APART_DB || moreLimiting >= SMART_COMPARISON_APART_DB;
        const bool reversed = moreCrest <= -SMART_COMPARISON_APART_DB || moreLimiting <= -SMART_COMPARISON_APART_DB;
        if (!apart || reversed) stepped = false;
    }
    if (stepped) return std::nullopt;
    return "The three directions came out alike in dynamics on this song: crest Gentle " +
           smartComparisonValue(reports[0]->after.crestFactorDB) + ", Balanced " +
           smartComparisonValue(reports[1]->after.crestFactorDB) + ", Bold " +
           smartComparisonValue(reports[2]->after.crestFactorDB) + " dB; limiting " +
           smartComparisonValue(reports[0]->limiterGainReductionDB) + ", " +
           smartComparisonValue(reports[1]->limiterGainReductionDB) + ", " +
           smartComparisonValue(reports[2]->limiterGainReductionDB) + " dB. Choose by listening.";
}

bridge::MasterRenderRequest smartComparisonRequest(const bridge::MasterRenderRequest& smart,
                                                   const SmartComparisonCapture& capture) {
    bridge::MasterRenderRequest r = smart;
    const bridge::MasterRenderRequest& b = capture.base;
#define VELMAR_COMPARE_KEEP(field) r.field = b.field;
    // What a direction never changes: the song's edit, its stems and the stage layout.
    VELMAR_COMPARE_KEEP(processingRevision)
    VELMAR_COMPARE_KEEP(clarity)
    VELMAR_COMPARE_KEEP(fadeIn)
    VELMAR_COMPARE_KEEP(fadeOut)
    VELMAR_COMPARE_KEEP(fadeInShape)
    VELMAR_COMPARE_KEEP(fadeOutShape)
    VELMAR_COMPARE_KEEP(trimStart)
    VELMAR_COMPARE_KEEP(trimEnd)
    VELMAR_COMPARE_KEEP(stems)
    VELMAR_COMPARE_KEEP(stemChainOrder)
    VELMAR_COMPARE_KEEP(stereoStemEQ)
    VELMAR_COMPARE_KEEP(toneEnabled)
    VELMAR_COMPARE_KEEP(stereoEnabled)
    VELMAR_COMPARE_KEEP(characterEnabled)
    VELMAR_COMPARE_KEEP(colorEnabled)
    VELMAR_COMPARE_KEEP(dynamicsEnabled)
    VELMAR_COMPARE_KEEP(loudnessEnabled)
    VELMAR_COMPARE_KEEP(saturatorBands)
    VELMAR_COMPARE_KEEP(saturatorXover1)
    VELMAR_COMPARE_KEEP(saturatorXover2)
    VELMAR_COMPARE_KEEP(saturatorLinearPhase)
    // The sections Smart may not change keep the user's values.
    const model::SmartAnalysisPermissions& allowed = capture.permissions;
    if (!allowed.tone) {
        VELMAR_COMPARE_KEEP(eqJSON)
        VELMAR_COMPARE_KEEP(dynEqLowAmt)
        VELMAR_COMPARE_KEEP(dynEqLowMidAmt)
        VELMAR_COMPARE_KEEP(dynEqMidAmt)
        VELMAR_COMPARE_KEEP(dynEqPresenceAmt)
        VELMAR_COMPARE_KEEP(dynEqHighMidAmt)
        VELMAR_COMPARE_KEEP(dynEqHighAmt)
        VELMAR_COMPARE_KEEP(dynEqSensitivity)
        VELMAR_COMPARE_KEEP(dynEqRangeDB)
        VELMAR_COMPARE_KEEP(dynEqResponse)
        VELMAR_COMPARE_KEEP(dynEqQ)
        VELMAR_COMPARE_KEEP(dynEqType)
        VELMAR_COMPARE_KEEP(dynEqFreq)
        VELMAR_COMPARE_KEEP(dynEqMode)
    }
    if (!allowed.stereo) {
        VELMAR_COMPARE_KEEP(widthPct)
        VELMAR_COMPARE_KEEP(widthLowPct)
        VELMAR_COMPARE_KEEP(widthLowMidPct)
        VELMAR_COMPARE_KEEP(widthHighMidPct)
        VELMAR_COMPARE_KEEP(widthHighPct)
        VELMAR_COMPARE_KEEP(bassMono)
    }
    if (!allowed.color) {
        VELMAR_COMPARE_KEEP(drive)
        VELMAR_COMPARE_KEEP(driveCharacter)
        VELMAR_COMPARE_KEEP(colorDrive2x)
        VELMAR_COMPARE_KEEP(colorMix)
        VELMAR_COMPARE_KEEP(saturatorMultiband)
        VELMAR_COMPARE_KEEP(saturatorOversample)
        VELMAR_COMPARE_KEEP(saturatorAutoGain)
        VELMAR_COMPARE_KEEP(analogDepth)
        VELMAR_COMPARE_KEEP(analogWeight)
        VELMAR_COMPARE_KEEP(analogDimension)
        VELMAR_COMPARE_KEEP(analogMotion)
        VELMAR_COMPARE_KEEP(analogDepthEra)
        VELMAR_COMPARE_KEEP(analogDepthDrive2x)
    }
    if (!allowed.character) {
        VELMAR_COMPARE_KEEP(soothe)
        VELMAR_COMPARE_KEEP(sootheMode)
        VELMAR_COMPARE_KEEP(sootheResponse)
        VELMAR_COMPARE_KEEP(sootheMaxReductionDB)
        VELMAR_COMPARE_KEEP(sootheLowHz)
        VELMAR_COMPARE_KEEP(sootheHighHz)
        VELMAR_COMPARE_KEEP(sootheSelectivity)
        VELMAR_COMPARE_KEEP(sootheMidOnly)
        VELMAR_COMPARE_KEEP(sootheStereo)
        VELMAR_COMPARE_KEEP(resonanceNotches)
        VELMAR_COMPARE_KEEP(air)
        VELMAR_COMPARE_KEEP(airSelectivity)
        VELMAR_COMPARE_KEEP(airMaxReductionDB)
        VELMAR_COMPARE_KEEP(deMud)
        VELMAR_COMPARE_KEEP(deEss)
        VELMAR_COMPARE_KEEP(dcRemove)
        VELMAR_COMPARE_KEEP(subRumble)
        VELMAR_COMPARE_KEEP(clickPop)
        VELMAR_COMPARE_KEEP(harshness)
    }
    if (!allowed.dynamics) {
        VELMAR_COMPARE_KEEP(compression)
        VELMAR_COMPARE_KEEP(compressionMode)
        VELMAR_COMPARE_KEEP(compression2)
        VELMAR_COMPARE_KEEP(compressionMode2)
        VELMAR_COMPARE_KEEP(bassControlAmount)
        VELMAR_COMPARE_KEEP(bassControlFreq)
        VELMAR_COMPARE_KEEP(bassControlMaxReductionDB)
        VELMAR_COMPARE_KEEP(bassControlResponse)
        VELMAR_COMPARE_KEEP(impactLowAttack)
        VELMAR_COMPARE_KEEP(impactLowSustain)
        VELMAR_COMPARE_KEEP(impactMidAttack)
        VELMAR_COMPARE_KEEP(impactMidSustain)
        VELMAR_COMPARE_KEEP(impactHighAttack)
        VELMAR_COMPARE_KEEP(impactHighSustain)
    }
    if (!allowed.loudness) {
        VELMAR_COMPARE_KEEP(inputGainDB)
        VELMAR_COMPARE_KEEP(limiterPushDB)
        VELMAR_COMPARE_KEEP(limiterReleaseStyle)
        VELMAR_COMPARE_KEEP(limiterArchitecture)
        VELMAR_COMPARE_KEEP(truePeakSafetyLock)
    }
#undef VELMAR_COMPARE_KEEP
    // A module the user switched off stays silent in every direction.
    const model::LiveSettings& s = capture.switches;
    const auto noImpact = [&r] {
        r.impactLowAttack = r.impactLowSustain = r.impactMidAttack = 0.0;
        r.impactMidSustain = r.impactHighAttack = r.impactHighSustain = 0.0;
    };
    const auto noCleanup = [&r] {
        r.deMud = r.deEss = r.subRumble = r.clickPop = r.harshness = 0.0;
        r.dcRemove = false;
    };
    if (!r.dynamicsEnabled) {
        r.compression = r.compression2 = r.bassControlAmount = 0.0;
        noImpact();
    } else {
        if (!s.compressionEnabled) r.compression = r.compression2 = 0.0;
        if (!s.lowEndLevelerEnabled) r.bassControlAmount = 0.0;
        if (!s.impactEnabled) noImpact();
    }
    if (!r.characterEnabled) {
        r.soothe = r.air = 0.0;
        r.resonanceNotches.clear();
        noCleanup();
    } else {
        if (!s.smoothnessEnabled) r.soothe = 0.0;
        if (!s.airEnabled) r.air = 0.0;
        if (!s.staticCutsEnabled) r.resonanceNotches.clear();
        if (!s.cleanupEnabled) noCleanup();
    }
    return r;
}

namespace {

// Discards a player: stopped now, destroyed on a later turn, since its own callbacks may be
// what led here.
void compareRetire(std::unique_ptr<playback::MonitoredAudioPlayer>& player) {
    if (!player) return;
    player->stop();
    player.release()->deleteLater();
}

void compareDelete(const std::string& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace

// One run: what it captured at its start and what it has finished. Whatever it still holds when
// its last holder lets go (a failure, a cancel, a superseded run) is deleted with it.
struct SmartComparisonController::Run {
    std::shared_ptr<const bridge::EngineRunner> engine;
    std::shared_ptr<bridge::RenderProcessHandle> handle;
    scheduling::TaskHandle token;
    model::Uuid generation;
    std::string song;
    std::string folder;
    SmartComparisonCapture capture;
    SmartComparisonRefiner refiner;
    size_t index = 0;
    std::optional<std::string> pending;
    std::vector<SmartComparisonCandidate> done;
    model::Analysis analysis;
    std::string raw;
    bool published = false;

    ~Run() {
        if (published) return;
        if (pending) compareDelete(*pending);
        for (const auto& c : done) compareDelete(c.file);
    }
};

struct SmartComparisonController::Listen {
    model::Uuid generation;
    scheduling::TaskHandle token;
    SmartComparisonCandidate candidate;
    uint64_t session = 0;
    std::optional<std::string> fingerprint;
    double position = 0.0;
};

SmartComparisonController::OpenPlayer SmartComparisonController::standardOpener(AppModel& model) {
    QPointer<AppModel> guard(&model);
    return [guard](const std::string& file, playback::RealtimeEngine& monitor) {
        playback::MonitorEngineLink link;
        link.headphones = &monitor.headphones();
        link.monitoring = &monitor.monitoring();
        if (guard) link.devices = guard->codecPreviewState().devices;
        return playback::MonitoredAudioPlayer::open(
            file, std::move(link), guard ? guard->codecAuditionPlayerOptions() : playback::MonitoredPlayerOptions{});
    };
}

SmartComparisonController::SmartComparisonController(AppModel& model, QObject* parent)
    : SmartComparisonController(model, standardOpener(model), model.smartComparisonRefiner(), model.scheduler(),
                                parent) {}

SmartComparisonController::SmartComparisonController(AppModel& model, OpenPlayer openPlayer,
                                                     SmartComparisonRefiner refiner, scheduling::Scheduler& scheduler,
                                                     QObject* parent)
    : QObject(parent), model_(model), openPlayer_(std::move(openPlayer)), refiner_(std::move(refiner)),
      scheduler_(scheduler) {}

SmartComparisonController::~SmartComparisonController() {
    generation_ = model::Uuid::random();
    if (task_) task_->cancel();
    if (handle_) handle_->terminate();
    releaseCoordinator();
    compareRetire(preparing_);
    compareRetire(playing_);
    compareRetire(outgoing_);
    for (const auto& c : candidates_) compareDelete(c.file);
}

template <class T>
void SmartComparisonController::assign(T& field, const T& value, SmartComparisonProp prop) {
    if (field == value) return;
    field = value;
    Q_EMIT changed(prop);
}

const SmartComparisonCandidate* SmartComparisonController::candidate(model::SmartIntent intent) const {
    for (const auto& c : candidates_) {
        if (c.intent == intent) return &c;
    }
    return nullptr;
}

// ---- Rendering ----

void SmartComparisonController::render() {
    cancel();
    const auto song = model_.effectiveInputURL();
    const auto engine = model_.engine();
    if (!song || !engine) return;
    auto run = std::make_shared<Run>();
    run->generation = generation_;
    assign(preparedFingerprint_, model_.smartComparisonIdentity(), P::preparedFingerprint);
    run->engine = engine;
    run->song = *song;
    run->folder = engine->tempFolder().path();
    run->capture.targetID = model_.settings().target().id;
    run->capture.targetLUFS = model_.settings().target().lufs;
    run->capture.base = bridge::makeMasterRenderRequest(model_.liveSettings(), *song, *song, 0, 0.0, std::nullopt);
    run->capture.permissions = model_.smartAnalysisPermissions();
    run->capture.switches = model_.liveSettings();
    run->refiner = refiner_;
    run->handle = std::make_shared<bridge::RenderProcessHandle>();
    run->token = std::make_shared<scheduling::TaskControl>();
    handle_ = run->handle;
    task_ = run->token;
    assign(working_, true, P::working);
    assign(error_, std::optional<std::string>(), P::error);
    playback::PlaybackCoordinator::shared().claim(CompareOwner::smartCompare);
    QPointer<SmartComparisonController> guard(this);
    QMetaObject::invokeMethod(
        this, [guard, run] { if (guard) guard->next(run); }, Qt::QueuedConnection);
}

bool SmartComparisonController::lapsed(const Run& run) const {
    return run.token->cancelled() || run.generation != generation_;
}

void SmartComparisonController::fail(const std::shared_ptr<Run>& run, const std::optional<std::string>& description) {
    // Deleting the run's files is the run's own business (its destructor); a newer run or a
    // cancel owns the state now.
    if (run->generation != generation_) return;
    assign(working_, false, P::working);
    handle_.reset();
    task_.reset();
    assign(stage_, std::string(), P::stage);
    assign(preparingIntent_, std::optional<model::SmartIntent>(), P::preparingIntent);
    assign(preparedIntents_, std::set<std::string>(), P::preparedIntents);
    if (description) assign(error_, std::optional<std::string>(FAILED_PREFIX + *description), P::error);
}

void SmartComparisonController::next(std::shared_ptr<Run> run) {
    if (lapsed(*run)) return fail(run, std::nullopt);
    if (run->index >= 3) {
        candidates_ = std::move(run->done);
        run->done.clear();
        run->published = true;
        Q_EMIT changed(P::candidates);
        assign(working_, false, P::working);
        handle_.reset();
        assign(stage_, std::string(), P::stage);
        assign(preparingIntent_, std::optional<model::SmartIntent>(), P::preparingIntent);
        return;
    }
    const model::SmartIntent intent = SMART_COMPARISON_INTENTS[run->index];
    assign(preparingIntent_, std::optional<model::SmartIntent>(intent), P::preparingIntent);
    assign(stage_, "Analyzing " + smartComparisonName(intent) + "\u2026", P::stage);
    QPointer<SmartComparisonController> guard(this);
    const int revision = run->capture.base.processingRevision;
    QThreadPool::globalInstance()->start([guard, run, intent, revision]() mutable {
        std::optional<model::Analysis> refined;
        std::string raw;
        std::string failure;
        try {
            const auto handle = run->handle;
            auto document = run->engine->analyze(
                run->song, intent, revision,
                [handle](const std::shared_ptr<bridge::ChildProcess>& process) { handle->set(process); });
            raw = document.text;
            refined = run->refiner ? run->refiner(document.record, run->song) : document.record;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, run = std::move(run), refined = std::move(refined), raw = std::move(raw),
             failure = std::move(failure)]() mutable {
                if (!guard) return;
                SmartComparisonController& c = *guard;
                if (c.lapsed(*run)) return c.fail(run, std::nullopt);
                if (!refined) return c.fail(run, failure);
                c.analysed(std::move(run), std::move(*refined), std::move(raw));
            },
            Qt::QueuedConnection);
    });
}

void SmartComparisonController::analysed(std::shared_ptr<Run> run, model::Analysis analysis, std::string raw) {
    if (!analysis.suggestion) return fail(run, std::string(NO_DIRECTION));
    const model::SmartIntent intent = SMART_COMPARISON_INTENTS[run->index];
    const std::string output =
        (std::filesystem::path(run->folder) / (std::string(FILE_PREFIX) + model::Uuid::random().text() + ".wav")).string();
    run->pending = output;
    AlbumAnalysisSnapshot snapshot{analysis, raw};
    const bridge::MasterRenderRequest request = smartComparisonRequest(
        model_.makeAlbumSmartRequest(snapshot, run->song, output, run->capture.targetID, run->capture.targetLUFS),
        run->capture);
    run->analysis = std::move(analysis);
    run->raw = std::move(raw);
    assign(stage_, "Rendering " + smartComparisonName(intent) + "\u2026", P::stage);
    QPointer<SmartComparisonController> guard(this);
    QThreadPool::globalInstance()->start([guard, run, request]() mutable {
        std::optional<model::MasterReport> report;
        std::string failure;
        try {
            const auto handle = run->handle;
            // Through the handle's stop: a cancel then also ends a render the worker is answering.
            report = run->engine->masterOn(run->engine->masterWorker(), request, handle->stopToken(),
                                           [handle](const std::shared_ptr<bridge::ChildProcess>& process) {
                                               handle->set(process);
                                           });
        } catch (const std::exception& error) {
            failure = error.what();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, run = std::move(run), report = std::move(report), failure = std::move(failure)]() mutable {
                if (!guard) return;
                SmartComparisonController& c = *guard;
                if (c.lapsed(*run)) return c.fail(run, std::nullopt);
                if (!report) return c.fail(run, failure);
                c.rendered(std::move(run), std::move(*report));
            },
            Qt::QueuedConnection);
    });
}

void SmartComparisonController::rendered(std::shared_ptr<Run> run, model::MasterReport report) {
    const model::SmartIntent intent = SMART_COMPARISON_INTENTS[run->index];
    run->done.push_back(SmartComparisonCandidate{intent, std::move(run->analysis), std::move(run->raw),
                                                 std::move(report), *run->pending});
    run->pending.reset();
    std::set<std::string> prepared = preparedIntents_;
    prepared.insert(std::string(model::word(intent)));
    assign(preparedIntents_, prepared, P::preparedIntents);
    ++run->index;
    next(std::move(run));
}

void SmartComparisonController::cancel() {
    generation_ = model::Uuid::random();
    if (task_) task_->cancel();
    task_.reset();
    if (handle_) handle_->terminate();
    handle_.reset();
    stopPlayback();
    for (const auto& c : candidates_) compareDelete(c.file);
    const bool had = !candidates_.empty();
    candidates_.clear();
    if (had) Q_EMIT changed(P::candidates);
    assign(working_, false, P::working);
    assign(stage_, std::string(), P::stage);
    assign(preparingIntent_, std::optional<model::SmartIntent>(), P::preparingIntent);
    assign(preparedIntents_, std::set<std::string>(), P::preparedIntents);
}

bool SmartComparisonController::comparisonsCurrent() const {
    if (!preparedFingerprint_) return false;
    const auto now = model_.smartComparisonIdentity();
    return now && *now == *preparedFingerprint_;
}

std::pair<std::vector<SmartComparisonCandidate>, std::optional<std::string>> SmartComparisonController::park() {
    auto parked = std::make_pair(std::move(candidates_), preparedFingerprint_);
    candidates_.clear();
    Q_EMIT changed(P::candidates);
    stopPlayback();
    return parked;
}

void SmartComparisonController::adopt(std::vector<SmartComparisonCandidate> candidates,
                                      std::optional<std::string> fingerprint) {
    for (const auto& c : candidates_) compareDelete(c.file);
    candidates_ = std::move(candidates);
    Q_EMIT changed(P::candidates);
    assign(preparedFingerprint_, fingerprint, P::preparedFingerprint);
}

// ---- Choosing ----

bool SmartComparisonController::choose(const SmartComparisonCandidate& chosen) {
    if (working_ || preparingMonitoring_ || !comparisonsCurrent()) return false;
    const SmartComparisonCandidate candidate = chosen;
    stopPlayback();
    settings::SettingsStore& s = model_.settings();
    const model::MasterTarget target = s.target();
    s.setAnalysis(candidate.analysis);
    model_.setAnalysisRawJSON(candidate.rawAnalysis);
    model_.setAnalysisCompletedAt(model::Date::now());
    if (model_.smartIntent() != candidate.intent) model_.setSmartIntent(candidate.intent);
    model_.applySuggestion(false);
    // Applying a suggestion sets a target of its own; the user's delivery target stays.
    s.setTarget(target);
    model_.refreshMasteredWavePreview(true);
    return true;
}

// ---- Listening ----

void SmartComparisonController::releaseCoordinator() {
    auto& coordinator = playback::PlaybackCoordinator::shared();
    if (coordinator.owner() == CompareOwner::smartCompare) coordinator.setOwner(std::nullopt);
}

void SmartComparisonController::play(const SmartComparisonCandidate& candidate) {
    if (preparingMonitoring_) return;
    if (!comparisonsCurrent()) {
        assign(error_, std::optional<std::string>(STALE), P::error);
        return;
    }
    if (selected_ == candidate.intent && playing_ && playing_->isPlaying()) {
        playing_->pause();
        releaseCoordinator();
        Q_EMIT changed(P::playing);
        return;
    }
    const double position = playing_ ? playing_->currentTime() : 0.0;
    playback::PlaybackCoordinator::shared().claim(CompareOwner::smartCompare);
    playbackGeneration_ = model::Uuid::random();
    auto request = std::make_shared<Listen>();
    request->generation = playbackGeneration_;
    request->token = std::make_shared<scheduling::TaskControl>();
    request->candidate = candidate;
    request->session = model_.sessionGeneration();
    request->fingerprint = preparedFingerprint_;
    request->position = position;
    playbackTask_ = request->token;
    assign(preparingMonitoring_, true, P::preparingMonitoring);
    assign(error_, std::optional<std::string>(), P::error);

    QPointer<SmartComparisonController> guard(this);
    scheduler_.schedule(0.0, [guard, request] {
        if (!guard) return;
        SmartComparisonController& c = *guard;
        if (request->token->cancelled()) return c.playerPrepared(request, std::nullopt);
        std::unique_ptr<playback::MonitoredAudioPlayer> made;
        try {
            made = c.openPlayer_(request->candidate.file, c.model_.realtimePlayer());
        } catch (const std::exception& error) {
            return c.playerPrepared(request, std::string(error.what()));
        }
        if (!made) return c.playerPrepared(request, std::string(PLAY_START_FAILED));
        compareRetire(c.preparing_);
        c.preparing_ = std::move(made);
        c.preparing_->prepare([guard, request](std::optional<std::string> failure) {
            if (guard) guard->playerPrepared(request, std::move(failure));
        });
    });
}

void SmartComparisonController::playerPrepared(std::shared_ptr<Listen> request, std::optional<std::string> failure) {
    const bool own = playbackGeneration_ == request->generation;
    std::unique_ptr<playback::MonitoredAudioPlayer> made;
    if (own) made = std::move(preparing_);
    auto endPreparation = [this, &request] {
        if (playbackGeneration_ != request->generation) return;
        assign(preparingMonitoring_, false, P::preparingMonitoring);
        playbackTask_.reset();
    };
    if (failure) {
        compareRetire(made);
        listenFailed(*request, *failure);
        endPreparation();
        return;
    }
    if (!made) {
        endPreparation();
        return;
    }
    const auto owns = [this, &request] {
        for (const auto& c : candidates_) {
            if (c.intent == request->candidate.intent && c.file == request->candidate.file) return true;
        }
        return false;
    };
    if (request->token->cancelled() || !own || model_.sessionGeneration() != request->session || !comparisonsCurrent() ||
        preparedFingerprint_ != request->fingerprint ||
        playback::PlaybackCoordinator::shared().owner() != CompareOwner::smartCompare || !owns()) {
        compareRetire(made);
        if (own) stopPlayback();
        endPreparation();
        return;
    }
    std::vector<double> all;
    for (const auto& c : candidates_) all.push_back(c.report.after.lufs);
    made->setAuditionGain(smartComparisonAuditionGain(request->candidate.report.after.lufs, all));
    made->setVolume(0.0f);
    const double carried = playing_ ? playing_->currentTime() : request->position;
    made->setCurrentTime(smartComparisonStartPosition(carried, made->duration()));

    QPointer<SmartComparisonController> guard(this);
    made->onFinish = [guard](playback::MonitoredAudioPlayer& ended) {
        if (!guard || &ended != guard->playing_.get()) return;
        if (!guard->preparingMonitoring_) guard->releaseCoordinator();
        Q_EMIT guard->changed(P::playing);
    };
    QPointer<playback::MonitoredAudioPlayer> reporting(made.get());
    made->onError = [guard, reporting](const std::string& message) {
        if (!guard || !reporting || reporting.data() != guard->playing_.get()) return;
        guard->assign(guard->error_, std::optional<std::string>(message), P::error);
        guard->playing_->pause();
        guard->releaseCoordinator();
        Q_EMIT guard->changed(P::playing);
    };
    if (!made->play()) {
        compareRetire(made);
        listenFailed(*request, PLAY_START_FAILED);
        endPreparation();
        return;
    }
    // The switch: the previous master glides out while the new one glides in from silence.
    compareRetire(outgoing_);
    outgoing_ = std::move(playing_);
    QPointer<playback::MonitoredAudioPlayer> previous(outgoing_.get());
    if (outgoing_) {
        outgoing_->setGainDuration(GLIDE_SEC);
        outgoing_->setVolume(0.0f);
    }
    made->setGainDuration(GLIDE_SEC);
    made->setVolume(1.0f);
    playing_ = std::move(made);
    assign(selected_, std::optional<model::SmartIntent>(request->candidate.intent), P::selected);
    Q_EMIT changed(P::playing);
    if (previous) {
        scheduler_.schedule(OUTGOING_STOP_SEC, [guard, previous] {
            if (previous) previous->stop();
            if (guard && previous && guard->outgoing_.get() == previous.data()) compareRetire(guard->outgoing_);
        });
    }
    endPreparation();
}

void SmartComparisonController::listenFailed(const Listen& request, const std::string& description) {
    if (playbackGeneration_ != request.generation) return;
    assign(error_, std::optional<std::string>(PLAY_FAILED_PREFIX + description), P::error);
    if (!playing_ || !playing_->isPlaying()) releaseCoordinator();
}

void SmartComparisonController::stopPlayback() {
    playbackGeneration_ = model::Uuid::random();
    if (playbackTask_) playbackTask_->cancel();
    playbackTask_.reset();
    assign(preparingMonitoring_, false, P::preparingMonitoring);
    releaseCoordinator();
    compareRetire(preparing_);
    const bool had = playing_ || outgoing_;
    compareRetire(playing_);
    compareRetire(outgoing_);
    if (had) Q_EMIT changed(P::playing);
    assign(selected_, std::optional<model::SmartIntent>(), P::selected);
}

}  // namespace velmar::document

// ---- The model's part ----

namespace velmar::document {

namespace {

constexpr model::WriteOptions SMART_COMPARISON_WRITER{.sortedKeys = true, .escapeSlash = true};

std::string compareBase64(const std::string& bytes) { return QByteArray::fromStdString(bytes).toBase64().toStdString(); }

}  // namespace

std::optional<std::string> SmartJob::smartComparisonIdentity() const {
    try {
        const auto settings = model().fullSongReviewIdentity();
        if (!settings) return std::nullopt;
        const model::SmartGenreGuidance guidance = smart::normalized(smartGenreGuidance_);
        const std::string guidanceJSON = model::writeJson(model::toJson(guidance), SMART_COMPARISON_WRITER);
        model::Json identity = model::Json::object();
        identity["guidance"] = compareBase64(guidanceJSON);
        identity["settings"] = compareBase64(*settings);
        return model::writeJson(identity, SMART_COMPARISON_WRITER);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::function<model::Analysis(const model::Analysis&, const std::string&)> SmartJob::smartComparisonRefiner() const {
    // Everything the worker needs is taken here: the advisor reads the preferences' file by
    // name, never the model's QSettings object.
    const smart::SmartAIAdvisor advisor(
        nn::ModelLocator::standard(),
        smart::SmartPersonalizationStore(*services_.preferences,
                                         services_.personalizationFile
                                             ? QString::fromStdString(*services_.personalizationFile)
                                             : smart::SmartPersonalizationStore::storageURL()));
    const bool secondModel = smart::MusicNNFeature::isEnabled(*services_.preferences);
    const model::SmartGenreGuidance guidance = smartGenreGuidance_;
    return [advisor, secondModel, guidance](const model::Analysis& analysis, const std::string& song) {
        std::optional<model::MusicContext> context;
        if (const nn::Model* classifier = smart::MusicContextAdvisor::model()) {
            const nn::Model* tagger = secondModel ? smart::MusicNNContextProvider::model() : nullptr;
            const auto& sections = analysis.decisionSections;
            context = smart::MusicContextAdvisor::analyze(song, sections ? &*sections : nullptr, classifier, tagger);
        }
        return advisor.enhance(analysis, context, guidance);
    };
}

}  // namespace velmar::document
