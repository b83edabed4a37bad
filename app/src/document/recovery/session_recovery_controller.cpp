#include "document/recovery/session_recovery_controller.h"

#include "model/records/file_url.h"

#include <chrono>

#include <QMetaObject>

#include "document/app_model.h"
#include "model/records/record.h"

namespace velmar::document {

// One serial thread: writes and removals run in submission order, off the main thread.
class SessionRecoveryController::Worker {
public:
    Worker() : thread_([this] { run(); }) {}
    // Lets the queued work finish first: a removal queued at the end of a session still runs.
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_all();
    }
    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

private:
    void run() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                work = std::move(queue_.front());
                queue_.pop_front();
                busy_ = true;
            }
            work();
            work = nullptr;  // the leases it held go before the worker counts as idle
            {
                std::lock_guard lock(mutex_);
                busy_ = false;
            }
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class AppModelRecoverySide final : public SessionRecoveryModel {
public:
    explicit AppModelRecoverySide(AppModel& model) : model_(model) {}
    bool hasInput() const override { return model_.inputURL().has_value(); }
    bool sourceWorkRunning() const override {
        return model_.isAnalyzing() || model_.isInitialProcessing() || model_.isSummingStems() ||
               model_.isRepairing() || !model_.stemRepairBusy().empty();
    }
    std::optional<std::string> recoveryFingerprint() const override { return model_.currentRecoveryFingerprintData(); }
    uint64_t sessionGeneration() const override { return model_.sessionGeneration(); }
    model::SessionWritePlan captureWritePlan() const override { return model_.captureSessionWritePlan(); }
    std::string documentBaseName() const override { return model_.documentBaseName(); }
    std::optional<std::string> currentSessionPath() const override { return model_.currentSessionURL(); }
    uint64_t sessionSaveCount() const override { return model_.sessionSaveCount(); }
    void showStatus(const std::string& text) override { model_.setStatus(text); }

private:
    AppModel& model_;
};

}  // namespace

std::unique_ptr<SessionRecoveryModel> recoveryModelOf(AppModel& model) {
    return std::make_unique<AppModelRecoverySide>(model);
}

SessionRecoveryController::SessionRecoveryController(std::unique_ptr<SessionRecoveryModel> model,
                                                     SessionRecoveryStore store, scheduling::Scheduler& scheduler,
                                                     std::function<double()> now)
    : model_(std::move(model)),
      store_(std::move(store)),
      scheduler_(scheduler),
      now_(now ? std::move(now) : std::function<double()>(steadySeconds)),
      worker_(std::make_unique<Worker>()) {}

SessionRecoveryController::~SessionRecoveryController() {
    if (timer_) scheduler_.cancel(*timer_);
    if (debounce_) scheduler_.cancel(*debounce_);
    worker_.reset();
}

void SessionRecoveryController::start() {
    if (timer_) scheduler_.cancel(*timer_);
    scheduleTick();
    requestCheckpoint();
}

void SessionRecoveryController::scheduleTick() {
    timer_ = scheduler_.schedule(PERIOD, [this] {
        scheduleTick();
        checkpoint();
    });
}

void SessionRecoveryController::requestCheckpoint() {
    if (debounce_) scheduler_.cancel(*debounce_);
    debounce_ = scheduler_.schedule(DEBOUNCE, [this] {
        debounce_.reset();
        checkpoint();
    });
}

void SessionRecoveryController::checkpoint() {
    if (finished_ || !model_->hasInput()) return;
    // The source is being replaced: a copy now would capture a half-made state.
    if (model_->sourceWorkRunning()) return;
    if (writing_) return;
    const std::optional<std::string> fingerprint = model_->recoveryFingerprint();
    if (!fingerprint) return;
    const uint64_t generation = model_->sessionGeneration();
    if (!generation_ || *generation_ != generation) {
        endSession();
        generation_ = generation;
    }
    if (lastFingerprint_ == fingerprint) return;

    model::SessionWritePlan plan;
    model::SessionRecoveryRecord record;
    std::string encoded;
    try {
        plan = model_->captureWritePlan();
        if (!active_) {
            active_ = store_.acquire(model::Uuid::random(), true);
            if (!active_) throw SessionRecoveryError(SessionRecoveryError::Kind::writeNoPermission);
            activeMedia_ = std::make_shared<std::vector<model::SessionWritePlan::MediaOrigin>>();
        }
        const std::string folder = active_->directory();
        const auto id = model::Uuid::parse(folder.substr(folder.find_last_of('/') + 1));
        if (!id) throw SessionRecoveryError(SessionRecoveryError::Kind::writeNoPermission);
        record.id = *id;
        record.documentID = documentID_;
        // A song's file name and the session's path may be any bytes: both are kept whole.
        record.name = model::storedRecoveryName(
            SessionRecoveryStore::firstCharacters(model_->documentBaseName(), SessionRecoveryStore::NAME_LIMIT));
        record.savedAt = model::Date::now();
        if (const std::optional<std::string> path = model_->currentSessionPath())
            record.originalSessionPath = model::storedPathText(*path);
        encoded = model::encode(record);
    } catch (const std::exception&) {
        warnAboutFailure();
        return;
    }

    writeToken_ = model::Uuid::random();
    writing_ = true;
    {
        std::vector<std::string> sources;
        for (const auto& medium : plan.media) sources.push_back(medium.source);
        std::lock_guard lock(outcomesLock_);
        copying_[writeToken_] = std::move(sources);
    }
    worker_->post([this, plan = std::move(plan), lease = active_, media = activeMedia_, store = store_, record,
                   encoded = std::move(encoded), token = writeToken_, fingerprint] {
        Outcome outcome{token, false, fingerprint, plan.saveCount};
        try {
            *media = plan.write(lease->directory() + "/" + SessionRecoveryStore::PACKAGE_NAME, encoded, *media);
            outcome.ok = true;
        } catch (const std::exception&) {
            // Reported on the main thread; the previous complete copy stays.
        }
        if (outcome.ok) store.removeUnusedCopies(record.documentID, record.id);
        {
            std::lock_guard lock(outcomesLock_);
            copying_.erase(token);
            outcomes_.push_back(std::move(outcome));
        }
        QMetaObject::invokeMethod(&context_, [this] { deliverOutcomes(); }, Qt::QueuedConnection);
    });
}

void SessionRecoveryController::deliverOutcomes() {
    std::vector<Outcome> outcomes;
    {
        std::lock_guard lock(outcomesLock_);
        outcomes.swap(outcomes_);
    }
    for (const Outcome& outcome : outcomes) {
        // A write of an ended session: its folder goes with the removal queued at the end.
        if (outcome.token != writeToken_) continue;
        writing_ = false;
        if (outcome.ok) {
            lastFingerprint_ = outcome.fingerprint;
        } else if (outcome.saveCount == model_->sessionSaveCount()) {
            // A failure after a later save is the save having moved the files the plan named;
            // the saved session protects the work, so nothing is said.
            warnAboutFailure();
        }
    }
}

std::vector<std::string> SessionRecoveryController::filesBeingCopied() const {
    std::vector<std::string> files;
    std::lock_guard lock(outcomesLock_);
    for (const auto& [token, sources] : copying_) files.insert(files.end(), sources.begin(), sources.end());
    return files;
}

void SessionRecoveryController::warnAboutFailure() {
    const double now = now_();
    if (lastWarning_ && now - *lastWarning_ <= WARNING_INTERVAL) return;
    lastWarning_ = now;
    model_->showStatus(FAILURE_TEXT);
}

void SessionRecoveryController::adopted(const model::SessionRecoveryCandidate& candidate) {
    restored_ = candidate.lease;
    documentID_ = candidate.record.documentID;
    generation_ = model_->sessionGeneration();
    requestCheckpoint();
}

void SessionRecoveryController::endSession() {
    if (debounce_) scheduler_.cancel(*debounce_);
    debounce_.reset();
    writeToken_ = model::Uuid::random();
    writing_ = false;
    lastFingerprint_.reset();
    generation_.reset();
    documentID_ = model::Uuid::random();
    std::vector<std::shared_ptr<const model::SessionRecoveryLease>> leases;
    if (active_) leases.push_back(std::move(active_));
    if (restored_) leases.push_back(std::move(restored_));
    active_.reset();
    restored_.reset();
    activeMedia_.reset();
    if (leases.empty()) return;
    worker_->post([store = store_, leases = std::move(leases)] {
        for (const auto& lease : leases) {
            try {
                store.remove(*lease);
            } catch (const std::exception&) {
                // A copy that cannot be deleted is left; it is offered after this run.
            }
        }
    });
}

void SessionRecoveryController::finishCleanly() {
    if (timer_) scheduler_.cancel(*timer_);
    timer_.reset();
    endSession();
    worker_->waitIdle();
}

void SessionRecoveryController::finishKeepingCopy() {
    if (finished_) return;
    if (timer_) scheduler_.cancel(*timer_);
    timer_.reset();
    if (debounce_) scheduler_.cancel(*debounce_);
    debounce_.reset();
    // A write in flight ends first, so the one now starts from its outcome.
    drain();
    checkpoint();
    drain();
    finished_ = true;
    active_.reset();
    restored_.reset();
    activeMedia_.reset();
}

void SessionRecoveryController::drain() {
    worker_->waitIdle();
    deliverOutcomes();
}

}  // namespace velmar::document
