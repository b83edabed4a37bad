#pragma once
// The passage gain match: measures the same passage in the original, the current master and
// the reference off the main thread and hands the live engine gains that bring all three down to
// the quietest. Listening help only: it changes no mastering setting.
//
// Main thread only, except the background worker, which reads only what it was given and the
// files it measures. A token replaced on every invalidation keeps stale work from writing
// anything into the controller or the live engine.
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/engine_runner.h"
#include "bridge/master_render_request.h"
#include "bridge/render_process_handle.h"
#include "model/processing/reference_match.h"
#include "playback/monitoring/passage_loudness.h"
#include "playback/monitoring/passage_match.h"

namespace velmar::playback {

// What the match needs of the live engine.
class PassageMatchPlayer {
public:
    virtual ~PassageMatchPlayer() = default;
    virtual double duration() const = 0;           // song length, seconds
    virtual double referenceDuration() const = 0;  // 0 without a reference
    virtual std::optional<model::AuditionRegion> auditionRegion() const = 0;  // the active loop passage
    virtual std::optional<PassageMatchGains> passageMatchGains() const = 0;
    // Setting the gains re-applies the gain match (none falls back to track matching).
    virtual void setPassageMatchGains(std::optional<PassageMatchGains> gains) = 0;
    virtual void setGainMatchEnabled(bool enabled) = 0;
};

// What the match needs of the application model, which implements it.
class PassageMatchModel {
public:
    virtual ~PassageMatchModel() = default;
    virtual bool canEditAuditionRegions() const = 0;
    virtual bool passageMatchUsesFullMix() const = 0;
    virtual std::optional<std::string> effectiveInputURL() const = 0;
    virtual std::optional<std::string> referenceURL() const = 0;
    virtual std::optional<std::string> masteredURL() const = 0;
    virtual std::shared_ptr<const bridge::EngineRunner> engine() const = 0;
    virtual bool isExportCurrent() const = 0;
    virtual bool isWorking() const = 0;
    // Renders the current master when the last render does not match the settings.
    virtual void verifyMaster() = 0;
    virtual uint64_t sessionGeneration() const = 0;
    virtual double trimStart() const = 0;
    virtual double trimEnd() const = 0;
    virtual double fadeIn() const = 0;
    virtual double fadeOut() const = 0;
    virtual double fadeInShape() const = 0;
    virtual double fadeOutShape() const = 0;
    virtual model::ReferenceCuePair referenceCues() const = 0;
    // Bytes naming the current sources and settings; none without an input.
    virtual std::optional<std::string> fullSongReviewIdentity() const = 0;
    // The request that renders the unmastered original into `output`; none when the original
    // is the source file itself (see passageOriginalRequest below).
    virtual std::optional<bridge::MasterRenderRequest> passageOriginalRequest(const std::string& output) const = 0;
    virtual PassageMatchPlayer& player() = 0;
    // Links the reference cue pair, keeping its two times (the Passage choice of the controls).
    virtual void linkReferenceCues() = 0;
};

// The listening states that keep the listener from hearing the full mix.
struct FullMixConditions {
    bool anyStemMuted = false;
    bool anyStemSoloed = false;
    bool anyStemListened = false;
    bool stereoStemEQSolo = false;
    bool stereoStemEQDelta = false;
    bool colorDeltaListen = false;
    bool sootheDeltaListen = false;
    bool clarityDeltaListen = false;
    bool airDeltaListen = false;
    bool dynEqDeltaListen = false;
    bool bassControlDeltaListen = false;
    bool resonanceListen = false;
    bool saturatorSoloBand = false;
    bool sootheSoloBand = false;
    bool dynEqSoloBand = false;
};
// True only when none of the conditions holds.
bool usesFullMix(const FullMixConditions& conditions);

// The model's rule for the original's render: for a stem session (stems, no stereo stem EQ) the
// album-neutral request for the same input, output, target and preset with the session's stems,
// chain order and analysis, every section, DC removal and true-peak lock off, and the song's
// trims and fades; otherwise none, since the source file is the original.
struct SongEdges {
    double trimStart = 0.0, trimEnd = 0.0, fadeIn = 0.0, fadeOut = 0.0, fadeInShape = 0.0, fadeOutShape = 0.0;
};
std::optional<bridge::MasterRenderRequest> passageOriginalRequest(const bridge::MasterRenderRequest& full,
                                                                  const SongEdges& edges);

class PassageMatchController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(double seconds READ seconds WRITE setSeconds NOTIFY secondsChanged)
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged)

public:
    static constexpr const char* INITIAL_MESSAGE = "Measure matching passages to compare their loudness.";
    static constexpr const char* TRACK_MATCHING_MESSAGE =
        "Using track matching. Measure again for these passages and settings.";
    static constexpr const char* CANCELLED_MESSAGE = "Measurement cancelled.";
    static constexpr const char* PREPARING_MESSAGE = "Preparing the current master\u2026";
    static constexpr const char* MEASURING_MESSAGE = "Measuring passages\u2026";
    // How often the wait for the model's render looks again.
    static constexpr int RENDER_POLL_MS = 100;

    explicit PassageMatchController(QObject* parent = nullptr);
    ~PassageMatchController() override;

    bool selected() const { return selected_; }
    void setSelected(bool value);
    double seconds() const { return seconds_; }
    void setSeconds(double value);
    bool working() const { return working_; }
    const std::string& message() const { return message_; }
    QString messageText() const { return QString::fromStdString(message_); }
    // Original, mastered, reference, in LUFS, after a successful measurement.
    const std::optional<std::vector<double>>& levels() const { return levels_; }

    // The passage a measurement would use now, or none.
    std::optional<PassageMatchRange> range(PassageMatchModel& model) const;
    // Begins a measurement when one is possible; returns at once.
    void start(PassageMatchModel& model);
    // Cancels a running measurement, forgets the levels and removes the live passage gains.
    void invalidate(PassageMatchPlayer& player);

Q_SIGNALS:
    void selectedChanged();
    void secondsChanged();
    void workingChanged();
    void messageChanged();
    void levelsChanged();

private:
    struct Measurement;
    struct WorkerResult;

    void setWorking(bool value);
    void setMessage(std::string text);
    void setLevels(std::optional<std::vector<double>> value);
    void pollRender(const std::shared_ptr<Measurement>& m);
    void launchWorker(const std::shared_ptr<Measurement>& m);
    void finishWorker(const std::shared_ptr<Measurement>& m, const WorkerResult& result);
    // Re-checks (b) to (f): identity, reference stamp, full mix, reference file and passage.
    bool stillMatches(const Measurement& m) const;
    void fail(const std::shared_ptr<Measurement>& m, const std::string& message);
    void pruneWorkers();

    bool selected_ = false;
    double seconds_ = 10.0;
    bool working_ = false;
    std::string message_ = INITIAL_MESSAGE;
    std::optional<std::vector<double>> levels_;
    uint64_t token_ = 1;
    std::shared_ptr<Measurement> running_;
    std::shared_ptr<bridge::RenderProcessHandle> process_;

    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> workers_;
};

}  // namespace velmar::playback
