#pragma once
// The hand-off of the live engine's headphone setup to its render thread. The setup is a dozen
// observable settings; a change that needs a new monitor is recognised by a signature text of
// the setup, the build rate and the loaded source. Builds go through a scheduler that keeps only
// the newest waiting request; a build waits (in 10 ms steps on the main thread, never blocking)
// until the render thread has acknowledged the published slot, prepares the spare monitor off the
// main thread, and publishes it; the render thread crossfades to it. The correction amount and
// the room mix reach the render thread at once, and a rebuild that re-measures the gain match
// follows 0.18 s after the last change.
//
// Main thread only, except the preparation, which touches only the spare monitor.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "live/render_path/headphone_output_stage.h"
#include "live/state/realtime_atomics.h"
#include "playback/monitoring/headphone_setup.h"
#include "scheduling/scheduler.h"

namespace velmar::playback {

// One build at a time; only the newest waiting build is kept.
class HeadphoneBuildScheduler {
public:
    // Keeps `action` as the waiting build (dropping an older one) and runs it at once when
    // nothing builds.
    void submit(std::function<void()> action);
    // The running build is over: the waiting one, if any, runs now.
    void finishBuild();
    // Drops the waiting build; a running one is not affected.
    void dropWaiting() { pending_ = nullptr; }
    bool isBuilding() const { return isBuilding_; }
    bool hasWaiting() const { return static_cast<bool>(pending_); }

private:
    std::function<void()> pending_;
    bool isBuilding_ = false;
};

// Runs work off the main thread and its continuation back on the main thread. The default runs
// each job on a thread of its own; tests substitute one that runs the jobs when they choose.
class BackgroundRunner {
public:
    virtual ~BackgroundRunner() = default;
    virtual void run(std::function<void()> work, std::function<void()> done) = 0;
};
// Continuations are delivered through the event loop of the thread that created the runner;
// the destructor waits for running jobs and drops continuations not yet delivered.
std::unique_ptr<BackgroundRunner> makeThreadRunner();

// What the hand-off needs from its engine; a hook left empty reads as false / none.
struct HeadphoneHandoffHost {
    RealtimeState* state = nullptr;
    live::HeadphoneOutputStage* stage = nullptr;
    std::shared_ptr<scheduling::Scheduler> clock;
    std::function<bool()> audioEngineRunning;
    // The rate of the loaded source's format, else the analysis rate.
    std::function<double()> buildRate;
    // The load generation, ":", and a text unique to the loaded source audio ("no-source").
    std::function<std::string()> sourceIdentity;
    // Default: the threaded runner.
    std::unique_ptr<BackgroundRunner> runner;
    // Default: prepareHeadphoneMonitor.
    std::function<void(const HeadphoneMonitoringConfiguration&, live::HeadphoneMonitor&, double, bool)> prepare;
    // Records a profile as most recent (not called for the "none" profile).
    std::function<void(const HeadphoneProfile&)> rememberProfile;
    // The imported room library.
    std::function<std::vector<HeadphoneRoomAsset>()> importedRooms;
    // Shows a finished build's readouts: the new monitor's programme-match progress, level offset
    // and reserved headroom (the monitored peak and the protection start again from rest).
    std::function<void(float progress, float matchDB, float reserveDB)> showBuildReadouts;
};

class HeadphoneHandoff : public QObject {
    Q_OBJECT

public:
    static constexpr double ACK_RETRY_SEC = 0.01;
    static constexpr double RECALIBRATION_DELAY_SEC = 0.18;

    explicit HeadphoneHandoff(HeadphoneHandoffHost host, QObject* parent = nullptr);
    ~HeadphoneHandoff() override;

    // ---- The setup (each assignment runs its action, also for the value held) ----
    bool enabled() const { return enabled_; }
    const HeadphoneProfile& profile() const { return profile_; }
    const HeadphoneRoomModel& room() const { return room_; }
    const std::optional<HeadphoneRoomAsset>& importedRoom() const { return importedRoom_; }
    HeadphoneSpeakerSetup speakerSetup() const { return speakerSetup_; }
    HeadphoneRoomCharacter roomCharacter() const { return roomCharacter_; }
    double crossfeed() const { return crossfeed_; }
    double trimDB() const { return trimDB_; }
    double correctionAmount() const { return correctionAmount_; }
    double roomMix() const { return roomMix_; }
    const HeadphoneCalibration& calibration() const { return calibration_; }
    bool gainMatch() const { return gainMatch_; }
    bool programMatch() const { return programMatch_; }

    void setEnabled(bool value);
    // An equal profile does nothing; another is recorded as most recent, then applied.
    void setProfile(const HeadphoneProfile& value);
    // Replaces the host's hook that records a profile as most recent.
    void setProfileRemembered(std::function<void(const HeadphoneProfile&)> remember) {
        host_.rememberProfile = std::move(remember);
    }
    // Replaces the host's hook that lists the imported room library.
    void setImportedRooms(std::function<std::vector<HeadphoneRoomAsset>()> rooms) {
        host_.importedRooms = std::move(rooms);
    }
    void setRoom(const HeadphoneRoomModel& value);
    void setImportedRoom(const std::optional<HeadphoneRoomAsset>& value);
    // The folder of the library the imported rooms are read from (empty: the default library
    // folder). The import flow names it before it hands a room over; the next build reads there.
    const std::string& importedRoomDirectory() const { return importedRoomDirectory_; }
    void setImportedRoomDirectory(std::string directory) { importedRoomDirectory_ = std::move(directory); }
    void setSpeakerSetup(HeadphoneSpeakerSetup value);
    void setRoomCharacter(HeadphoneRoomCharacter value);
    void setCrossfeed(double value);
    void setTrimDB(double value);
    // The amounts and the calibration are heard at once and rebuild 0.18 s after the last change.
    void setCorrectionAmount(double value);
    void setRoomMix(double value);
    void setCalibration(const HeadphoneCalibration& value);
    void setGainMatch(bool value);
    void setProgramMatch(bool value);

    // While set, applying and publishing the amounts do nothing (a caller setting several
    // values at once publishes and applies once afterwards).
    bool batchUpdate() const { return batchUpdate_; }
    void setBatchUpdate(bool value) { batchUpdate_ = value; }

    // ---- Status ----
    bool reconfiguring() const { return reconfiguring_; }
    bool gainMatchRechecking() const { return gainMatchRechecking_; }
    const std::optional<std::string>& configurationError() const { return configurationError_; }
    void setConfigurationError(std::optional<std::string> message);
    int32_t activeRaw() const { return activeRaw_; }
    int64_t configGeneration() const { return configGeneration_; }
    const std::string& appliedSignature() const { return appliedSignature_; }
    const HeadphoneBuildScheduler& builder() const { return builder_; }

    // ---- Operations ----
    // Applies the setup: nothing when it is already published on a prepared monitor (only the
    // enabled flag follows), else a build of the spare monitor.
    void applyConfiguration();
    // The Recheck control: a fresh build and programme-level match.
    void recheck();
    // Correction amount and room mix to the render thread now; a rebuild 0.18 s later.
    void publishAmountsAndScheduleCalibration();
    // The signature of the setup for a build at `sampleRate`.
    std::string configSignature(double sampleRate) const;

    // The current setup as a listening preset (new id; the name trimmed and cut to 80
    // characters; nothing validated).
    HeadphoneListeningPreset preset(const std::string& name) const;
    // The setup as a monitor is prepared from it (learned match values only once the published
    // monitor's programme match completed and nothing is being rebuilt).
    HeadphoneMonitoringConfiguration snapshot() const;
    // Recalls a saved preset: an invalid one does nothing; one naming an imported room that is
    // not in the library reports the missing-room message and changes nothing.
    void recallPreset(const HeadphoneListeningPreset& preset);
    // Applies a valid preset in one batch with the given imported room, then publishes the
    // amounts and rebuilds once.
    void applyPreset(const HeadphoneListeningPreset& preset, const std::optional<HeadphoneRoomAsset>& imported);

Q_SIGNALS:
    // Any value of the listening preset or the imported room changed.
    void setupChanged();
    void enabledChanged();
    void statusChanged();
    void configurationErrorChanged();
    // A build was published (its readouts went to showBuildReadouts).
    void readoutsChanged();

private:
    struct Build {
        int64_t generation = 0;
        HeadphoneMonitoringConfiguration configuration;
        double rate = 0.0;
        std::string signature;
    };
    void waitForSpare(const Build& build);
    void buildFinished(const Build& build, int32_t spare, std::optional<std::string> error);
    void setReconfiguring(bool value);
    void setGainMatchRechecking(bool value);
    bool publishedMonitorPrepared() const;
    template <typename T> void assignSetup(T& field, const T& value);

    HeadphoneHandoffHost host_;
    HeadphoneBuildScheduler builder_;

    bool enabled_ = false;
    HeadphoneProfile profile_;
    HeadphoneRoomModel room_;
    std::optional<HeadphoneRoomAsset> importedRoom_;
    std::string importedRoomDirectory_;
    HeadphoneSpeakerSetup speakerSetup_ = HeadphoneSpeakerSetup::reference;
    HeadphoneRoomCharacter roomCharacter_ = HeadphoneRoomCharacter::natural;
    double crossfeed_ = 0.35;
    double trimDB_ = 0.0;
    double correctionAmount_ = 1.0;
    double roomMix_ = 1.0;
    HeadphoneCalibration calibration_;
    bool gainMatch_ = true;
    bool programMatch_ = true;

    bool batchUpdate_ = false;
    int64_t recheckNonce_ = 0;
    int32_t activeRaw_ = 0;
    int64_t configGeneration_ = 0;
    std::optional<uint64_t> amountRecalibration_;
    std::string appliedSignature_;
    bool reconfiguring_ = false;
    bool gainMatchRechecking_ = false;
    std::optional<std::string> configurationError_;
};

}  // namespace velmar::playback
