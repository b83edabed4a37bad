#pragma once
// Keeps a crash-recovery copy of the open session on disk while the user works: every 15 s, and
// 3 s after the last change that asked for one, it decides on the main thread whether a new copy
// is due and has the session package written into its own leased copy folder on one serial
// worker thread. It never touches the user's saved session. A session closed or quit normally
// has its copies deleted; after a crash they stay, unlocked, for the next launch to offer. After a
// restore it keeps the restored copy until the session ends and writes fresh copies under the
// same document identity.
//
// The worker receives value copies (plan, record, store, leases) and reads no controller field;
// its outcomes come back on the main thread and count only while the write's token is current,
// so a late result never touches a newer session.
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/core/session_recovery_hooks.h"
#include "document/recovery/session_recovery_store.h"
#include "model/documents/session_package.h"
#include "scheduling/scheduler.h"

namespace velmar::document {

class AppModel;

// What the controller reads of the model and the one thing it writes (the status line).
class SessionRecoveryModel {
public:
    virtual ~SessionRecoveryModel() = default;
    virtual bool hasInput() const = 0;
    // Analysis, first processing, stem summing, source repair or a stem repair runs.
    virtual bool sourceWorkRunning() const = 0;
    virtual std::optional<std::string> recoveryFingerprint() const = 0;
    virtual uint64_t sessionGeneration() const = 0;
    // Throws when the session cannot be captured.
    virtual model::SessionWritePlan captureWritePlan() const = 0;
    virtual std::string documentBaseName() const = 0;
    virtual std::optional<std::string> currentSessionPath() const = 0;
    virtual uint64_t sessionSaveCount() const = 0;
    virtual void showStatus(const std::string& text) = 0;
};

// The model's side as the application's AppModel gives it.
std::unique_ptr<SessionRecoveryModel> recoveryModelOf(AppModel& model);

class SessionRecoveryController final : public SessionRecoveryHooks {
public:
    static constexpr double PERIOD = 15.0;
    static constexpr double DEBOUNCE = 3.0;
    static constexpr double WARNING_INTERVAL = 300.0;
    static constexpr const char* FAILURE_TEXT =
        "Automatic recovery couldn't save a checkpoint. Save Session to protect your changes.";

    // `now` gives seconds on a steady clock (default: the system's monotonic clock); tests pass
    // the manual scheduler's time.
    SessionRecoveryController(std::unique_ptr<SessionRecoveryModel> model, SessionRecoveryStore store,
                              scheduling::Scheduler& scheduler, std::function<double()> now = {});
    ~SessionRecoveryController() override;
    SessionRecoveryController(const SessionRecoveryController&) = delete;
    SessionRecoveryController& operator=(const SessionRecoveryController&) = delete;

    const SessionRecoveryStore& store() const { return store_; }

    // Starts the periodic checkpoints and asks for one.
    void start();
    void requestCheckpoint() override;
    void adopted(const model::SessionRecoveryCandidate& candidate) override;
    void endSession() override;
    std::vector<std::string> filesBeingCopied() const override;
    // Stops the timer, ends the session and waits until every queued write and removal finished.
    void finishCleanly();
    // Ends without the user's answer (the desktop session ending): writes the current state as a
    // copy now unless the last copy holds it, waits for that, and lets go of the copies without
    // removing them, so the next start offers the work. Nothing is written or removed after it.
    void finishKeepingCopy();
    // Waits until the worker is idle, then takes its outcomes on this (the main) thread.
    void drain();

    // For tests: the current document identity and whether a write is in flight.
    const model::Uuid& documentID() const { return documentID_; }
    bool isWriting() const { return writing_; }

private:
    struct Outcome {
        model::Uuid token;
        bool ok = false;
        std::optional<std::string> fingerprint;
        uint64_t saveCount = 0;
    };
    class Worker;

    void scheduleTick();
    void checkpoint();
    void fail();
    void warnAboutFailure();
    void deliverOutcomes();

    std::unique_ptr<SessionRecoveryModel> model_;
    SessionRecoveryStore store_;
    scheduling::Scheduler& scheduler_;
    std::function<double()> now_;
    std::optional<uint64_t> timer_;
    std::optional<uint64_t> debounce_;
    std::shared_ptr<const model::SessionRecoveryLease> active_;
    std::shared_ptr<const model::SessionRecoveryLease> restored_;
    // What the copy in `active_` took of its media; touched only on the worker.
    std::shared_ptr<std::vector<model::SessionWritePlan::MediaOrigin>> activeMedia_;
    model::Uuid documentID_ = model::Uuid::random();
    std::optional<uint64_t> generation_;
    std::optional<std::string> lastFingerprint_;
    bool writing_ = false;
    model::Uuid writeToken_ = model::Uuid::random();
    std::optional<double> lastWarning_;
    bool finished_ = false;  // after finishKeepingCopy

    mutable std::mutex outcomesLock_;
    std::vector<Outcome> outcomes_;
    // The media sources of each write on the worker, by its token, until the write ends (also
    // when its session ended meanwhile: the copy still reads them).
    std::map<model::Uuid, std::vector<std::string>> copying_;
    QObject context_;  // queued deliveries die with the controller
    std::unique_ptr<Worker> worker_;
};

}  // namespace velmar::document
