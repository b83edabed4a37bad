#pragma once
// The Smart check: the document's current settings sent to the engine's `smart-verify`, which
// tests a small fixed set of lighter alternatives on passages of the song without writing audio,
// and the one winning change applied as a single undoable step.
//
// One controller per application model, made with it and living as long as it. Main thread
// only: the engine runs on a worker thread, and its answer lands on the main thread only while
// the run's generation token is current; a report is kept only while it still describes the
// same song, session and settings (the model's review identity and session generation).
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bridge/master_arguments.h"
#include "bridge/render_process_handle.h"
#include "model/records/value_types.h"
#include "model/reports/adaptive_balance_plan.h"
#include "model/reports/analysis.h"
#include "model/reports/smart_verification_report.h"
#include "scheduling/scheduler.h"
#include "settings/smart_check_change.h"

class QSettings;

namespace velmar::document {

class AppModel;

// The preference that runs the full-song review after every current Smart check.
inline constexpr const char* SMART_DEEP_REVIEW_KEY = "velmar.smartDeepReview";
// The one failure text of a check.
inline constexpr const char* SMART_CHECK_FAILURE_TEXT =
    "Final settings could not be checked. Your settings are unchanged.";
// The output argument of the sub-command: it writes no audio, so the file never appears.
inline constexpr const char* SMART_CHECK_UNUSED_OUTPUT = "velmar-smart-unused.wav";

// What a check may test, from the model: the sections Smart may change whose switches are on
// ("tone", "character", "stereo", "dynamics", "loudness", in this order) and, while the tone
// section may change, the Dynamic EQ is idle and an analysis exists, an adaptive-balance
// proposal (six depths and ranges, two decimals). The proposal's JSON is always built.
bridge::SmartVerificationOptions makeSmartVerificationOptions(const AppModel& model);
// The proposal of a balance plan: each depth halved and held to 0.25, each range held to 2 dB,
// both to two decimals (one that does not read back as a number: depth 0, range 1.5 dB).
settings::SmartCheckAdaptiveProposal smartCheckProposal(const model::AdaptiveBalancePlan& plan);

// The engine's analysis text with the document's current "tone_target", "tonal_plan",
// "suggestion" and "music_context" (a key the analysis lacks is removed), written with sorted
// keys; `raw` unchanged without an analysis, when `raw` is not a JSON object or when anything
// cannot be encoded.
std::string enrichedSmartAnalysisJSON(const std::string& raw, const std::optional<model::Analysis>& analysis);

enum class SmartVerificationProp : uint8_t { working, report, error, deepReview, identity, session, options };

class SmartVerificationController final : public QObject {
    Q_OBJECT
public:
    // Idle; `deepReview` read from the preferences, which must outlive the controller.
    explicit SmartVerificationController(QSettings& preferences, QObject* parent = nullptr);
    // Releases what it holds; a run still in flight finds the controller gone and changes nothing.
    ~SmartVerificationController() override;

    bool working() const { return working_; }
    const std::optional<model::SmartVerificationReport>& report() const { return report_; }
    const std::optional<std::string>& error() const { return error_; }
    bool deepReview() const { return deepReview_; }
    // Stores the choice under SMART_DEEP_REVIEW_KEY on every assignment.
    void setDeepReview(bool on);

    // Starts a check for the model's current song and settings after cancelling any earlier
    // one; returns at once. Nothing starts (and nothing is left) unless the song may be reviewed,
    // the full-song review is idle, and an input, an engine and a review identity exist.
    void start(AppModel& model);
    // Stops a running check (its engine process terminated) and clears every result.
    void cancel();
    // Whether the stored identity still describes the model's session and settings.
    bool isCurrent(const AppModel& model) const;

    // Makes the report's one change in a single undo step, then returns to idle; false, with
    // nothing changed, unless the check is finished, current, allowed and complete.
    bool apply(AppModel& model);
    // Whether the check's options allow the change `key` with `value`.
    static bool permits(const std::string& key, double value, const bridge::SmartVerificationOptions& options);

    // The running or last check's options (views do not read them).
    const std::optional<bridge::SmartVerificationOptions>& options() const { return options_; }

Q_SIGNALS:
    void changed(velmar::document::SmartVerificationProp prop);

private:
    struct Outcome;
    void land(AppModel* model, const model::Uuid& token, const scheduling::TaskHandle& task, Outcome outcome);
    void setWorking(bool value);
    void setReport(std::optional<model::SmartVerificationReport> value);
    void setError(std::optional<std::string> value);
    void setIdentity(std::optional<std::string> value);
    void setSession(uint64_t value);
    void setOptions(std::optional<bridge::SmartVerificationOptions> value);

    QSettings& preferences_;
    bool working_ = false;
    std::optional<model::SmartVerificationReport> report_;
    std::optional<std::string> error_;
    bool deepReview_ = false;
    std::optional<std::string> identity_;
    // The render fingerprint the identity was made with (a cheap first test of currency).
    std::optional<std::string> identityRender_;
    uint64_t session_ = 0;
    std::optional<bridge::SmartVerificationOptions> options_;
    scheduling::TaskHandle task_;
    std::shared_ptr<bridge::RenderProcessHandle> process_;
    model::Uuid generation_ = model::Uuid::random();
    // Held by the controller alone; a landing result locks it to know the controller still exists.
    std::shared_ptr<SmartVerificationController*> life_ = std::make_shared<SmartVerificationController*>(this);
};

}  // namespace velmar::document
