#pragma once
// The full-song review: renders the complete current master through the engine, has the engine
// review that render against its source over the whole song, proposes at most one small
// refinement (MasterReviewPolicy), renders and reviews that refinement too and offers it only
// when its own review passes the safeguards; then the user listens to both renders at matched
// loudness and may apply the refinement. Nothing of the user's settings changes while a review
// runs; every render goes to a private folder "velmar_master_review_<UUID>" in the render folder,
// which the start-up purge also covers.
//
// Main thread only. The engine steps run one at a time on worker threads through the engine
// bridge (one-shot processes, never the render worker) and hand their process to one
// RenderProcessHandle, which cancel() terminates. Late results are harmless: every step captures
// the review's generation (renewed by every cancel, and so by every start) and acts only while it
// still matches; publishing also needs the model's session generation unchanged.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/render_process_handle.h"
#include "document/review/master_review_policy.h"
#include "model/records/value_types.h"
#include "model/reports/master_report.h"
#include "model/reports/master_review_evidence.h"
#include "playback/engine/monitored_audio_player.h"
#include "scheduling/scheduler.h"

namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::document {

class AppModel;

// One reviewed render: the WAV file, the engine's report of its render and its review.
struct ReviewedMaster {
    std::string file;
    model::MasterReport report;
    model::MasterReviewEvidence evidence;
};

// The observable fields of the controller, for its change signal.
enum class ReviewProp : uint8_t {
    working,
    stage,
    error,
    baseline,
    alternative,
    refinement,
    outcome,
    identity,
    session,
    listeningToAlternative,
    isPlaying,
    preparingMonitoring,
};

class FullSongReviewController : public QObject {
    Q_OBJECT

public:
    // The review folder's name begins with this, followed by a new UUID.
    static constexpr const char* FOLDER_PREFIX = "velmar_master_review_";
    static constexpr const char* CURRENT_FILE = "Current.wav";
    static constexpr const char* SOURCE_FILE = "Source.wav";
    static constexpr const char* REFINED_FILE = "Refined.wav";

    static constexpr const char* STAGE_RENDERING = "Rendering the current master\u2026";
    static constexpr const char* STAGE_STEM_SOURCE = "Preparing the stem comparison source\u2026";
    static constexpr const char* STAGE_CHECKING = "Checking the complete song\u2026";
    static constexpr const char* STAGE_REFINING = "Testing a small refinement\u2026";

    static constexpr const char* REFUSED = "Wait for the current audio operation to finish, then review again.";
    // A song opened with Skip Analysis, with nothing running: the review needs what it lacks.
    static constexpr const char* NEEDS_ANALYSIS =
        "This song has no analysis yet. Run Smart Analysis on the Direction tab, then review again.";
    static constexpr const char* FAILED_PREFIX = "Review could not finish: ";

    static constexpr const char* OUTCOME_MARKED_PASSAGES =
        "Listen to the marked passages. No bounded refinement was verified.";
    static constexpr const char* OUTCOME_LIMITER_ELEVATED =
        "Limiter reduction is elevated. Listen to its effect; no permitted bounded refinement is available.";
    static constexpr const char* OUTCOME_NO_CONCERN =
        "No measured concern crossed the review thresholds. Keep your current sound.";
    static constexpr const char* OUTCOME_ACCEPTED =
        "A small refinement improved the measured tradeoff without a material regression in any checked passage. "
        "Compare both before choosing.";
    static constexpr const char* OUTCOME_REJECTED =
        "The tested refinement did not meet the review safeguards. Keep your current settings and listen to any "
        "marked passages.";

    static constexpr const char* APPLIED_STATUS =
        "Applied the reviewed refinement. Undo restores the previous settings.";
    static constexpr double APPLIED_STATUS_SEC = 3.2;

    static constexpr const char* PLAY_FAILED_PREFIX = "Could not play this review render. ";
    static constexpr const char* PLAY_START_FAILED = "Unable to start review playback.";
    static constexpr float FADE_SEC = 0.1f;
    static constexpr double OUTGOING_STOP_SEC = 0.13;
    static constexpr double END_MARGIN_SEC = 0.01;

    // Opens a render for listening through the live engine's monitoring (nothing plays yet; the
    // controller prepares it). Throws when the file cannot be played.
    using OpenPlayer = std::function<std::unique_ptr<playback::MonitoredAudioPlayer>(
        const std::string& file, playback::RealtimeEngine& monitor)>;

    // `openPlayer` makes the listening players; `scheduler` times the hand-over between them.
    FullSongReviewController(OpenPlayer openPlayer, scheduling::Scheduler& scheduler, QObject* parent = nullptr);
    // Releases the fields only: a running review's steps find the controller gone and delete
    // their own folder; a published folder stays.
    ~FullSongReviewController() override;

    bool working() const { return working_; }
    const std::string& stage() const { return stage_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<ReviewedMaster>& baseline() const { return baseline_; }
    const std::optional<ReviewedMaster>& alternative() const { return alternative_; }
    const std::optional<MasterReviewRefinement>& refinement() const { return refinement_; }
    const std::string& outcome() const { return outcome_; }
    const std::optional<std::string>& identity() const { return identity_; }
    uint64_t session() const { return session_; }
    bool listeningToAlternative() const { return listeningToAlternative_; }
    bool isPlaying() const { return isPlaying_; }
    bool preparingMonitoring() const { return preparingMonitoring_; }
    // The folder of the published review; none while running or after a cancel.
    const std::optional<std::string>& directory() const { return directory_; }
    // The player being heard (or paused) and the one fading out.
    playback::MonitoredAudioPlayer* player() const { return player_.get(); }
    playback::MonitoredAudioPlayer* outgoing() const { return outgoing_.get(); }

    // Cancels any review, then starts a new one or sets the refusal in `error` (what is missing, or
    // that other audio work runs). Returns at once.
    void start(AppModel& model);
    // Stops a running review and listening and forgets every result and the published folder.
    void cancel();
    // Whether the results still describe the model's song, settings and session.
    bool isCurrent(const AppModel& model) const;
    // Writes the accepted refinement into the model's settings as one undo step; false (and
    // nothing changed) unless a current, finished review with a refinement allows it.
    bool apply(AppModel& model);

    // Listening. Starts, switches or pauses an audition of the current master (`alternative`
    // false) or the refinement, from `at` seconds or, without it, where listening is.
    void listen(bool alternative, AppModel& model, std::optional<double> at);
    // Stops and discards everything listening started.
    void stopPlayback();

Q_SIGNALS:
    void changed(velmar::document::ReviewProp prop);

private:
    struct Run;
    struct Listen;

    void setWorking(bool value);
    void setStage(const std::string& value);
    void setError(const std::optional<std::string>& value);
    void setOutcome(const std::string& value);
    void setIdentity(const std::optional<std::string>& value);
    void setSession(uint64_t value);
    void setListeningToAlternative(bool value);
    void setIsPlaying(bool value);
    void setPreparingMonitoring(bool value);
    template <class T>
    void assign(T& field, const T& value, ReviewProp prop);

    // The review task, one main-thread step after another.
    void begin(std::shared_ptr<Run> run);
    void stemSourceReady(std::shared_ptr<Run> run, std::string source);
    void renderCurrent(std::shared_ptr<Run> run);
    void reviewCurrent(std::shared_ptr<Run> run, model::MasterReport report);
    void decide(std::shared_ptr<Run> run, model::MasterReviewEvidence evidence);
    void reviewRefined(std::shared_ptr<Run> run, model::MasterReport report);
    void judgeRefined(std::shared_ptr<Run> run, model::MasterReviewEvidence evidence);
    void publish(std::shared_ptr<Run> run);
    // Whether the run may still act on the controller.
    bool lapsed(const Run& run) const;
    // The failure path: the review ends with `description` (none: a cancellation, no message).
    void fail(const Run& run, const std::optional<std::string>& description);
    // Runs `work` (an engine call given the run's process registration) on a worker thread and
    // hands its value, or its error text, to `then` back on the main thread while the controller
    // exists.
    template <class T>
    void engineStep(std::shared_ptr<Run> run, std::function<T(const bridge::RegisterProcess&)> work,
                    void (FullSongReviewController::*then)(std::shared_ptr<Run>, T));

    // Listening steps.
    void playerPrepared(std::shared_ptr<Listen> request, std::optional<std::string> failure);
    void listenFailed(const Listen& request, const std::string& description);
    void playbackEnded(playback::MonitoredAudioPlayer& ended);
    void playerError(playback::MonitoredAudioPlayer* reporting, const std::string& message);
    void releaseCoordinator();

    OpenPlayer openPlayer_;
    scheduling::Scheduler& scheduler_;

    bool working_ = false;
    std::string stage_;
    std::optional<std::string> error_;
    std::optional<ReviewedMaster> baseline_;
    std::optional<ReviewedMaster> alternative_;
    std::optional<MasterReviewRefinement> refinement_;
    std::string outcome_;
    std::optional<std::string> identity_;
    uint64_t session_ = 0;
    bool listeningToAlternative_ = false;
    bool isPlaying_ = false;
    bool preparingMonitoring_ = false;
    scheduling::TaskHandle task_;
    std::shared_ptr<bridge::RenderProcessHandle> handle_;
    model::Uuid generation_ = model::Uuid::random();
    std::optional<std::string> directory_;

    std::unique_ptr<playback::MonitoredAudioPlayer> player_;
    std::unique_ptr<playback::MonitoredAudioPlayer> outgoing_;
    // The player of the latest accepted request while it is being prepared.
    std::unique_ptr<playback::MonitoredAudioPlayer> preparing_;
    scheduling::TaskHandle playbackTask_;
    model::Uuid playbackGeneration_ = model::Uuid::random();
};

}  // namespace velmar::document
