#include "playback/monitoring/headphone_handoff.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <deque>
#include <cmath>

#include "text/decimal_rounding.h"

namespace velmar::playback {

// ---------------------------------------------------------------------------------------------
// Scheduler

void HeadphoneBuildScheduler::submit(std::function<void()> action) {
    pending_ = std::move(action);
    if (isBuilding_) return;
    std::function<void()> next = std::move(pending_);
    pending_ = nullptr;
    isBuilding_ = true;
    next();
}

void HeadphoneBuildScheduler::finishBuild() {
    isBuilding_ = false;
    if (!pending_) return;
    std::function<void()> next = std::move(pending_);
    pending_ = nullptr;
    isBuilding_ = true;
    next();
}

// ---------------------------------------------------------------------------------------------
// The threaded runner

namespace {

// Receives the finished jobs' continuations on the thread that created it. A job hands its
// continuation over and posts the event that wakes the receiver under the queue's lock, which the
// receiver takes before it looks at an event: the hand-over is thus ordered by a lock that every
// thread (and the race checker) sees, not only by Qt's own event queue.
class ContinuationQueue final : public QObject {
public:
    void deliver(std::function<void()> done) {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(done));
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    bool event(QEvent* event) override {
        std::deque<std::function<void()>> ready;
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            wake = event->type() == QEvent::User;
            if (wake) ready.swap(waiting_);
        }
        if (!wake) return QObject::event(event);
        for (std::function<void()>& done : ready) done();
        return true;
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
};

class ThreadRunner final : public BackgroundRunner {
public:
    ThreadRunner() : context_(std::make_unique<ContinuationQueue>()) {}
    ~ThreadRunner() override {
        for (Job& job : jobs_) {
            if (job.thread.joinable()) job.thread.join();
        }
        // Continuations not yet delivered are dropped with the queue (and its posted events).
        context_.reset();
    }

    void run(std::function<void()> work, std::function<void()> done) override {
        prune();
        Job job;
        job.finished = std::make_shared<std::atomic<bool>>(false);
        ContinuationQueue* context = context_.get();
        job.thread = std::thread([context, finished = job.finished, work = std::move(work), done = std::move(done)]() mutable {
            work();
            // The queue lives until this thread is joined, so handing over to it is safe here.
            context->deliver(std::move(done));
            finished->store(true, std::memory_order_release);
        });
        jobs_.push_back(std::move(job));
    }

private:
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void prune() {
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if (it->finished->load(std::memory_order_acquire)) {
                it->thread.join();
                it = jobs_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::unique_ptr<ContinuationQueue> context_;
    std::vector<Job> jobs_;
};

std::string shortest(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("?");
}

// 0..1 as a 32-bit float; a value that is not a number counts as 1.
float unitAmount(double value) { return std::isnan(value) ? 1.0f : static_cast<float>(std::clamp(value, 0.0, 1.0)); }

}  // namespace

std::unique_ptr<BackgroundRunner> makeThreadRunner() { return std::make_unique<ThreadRunner>(); }

// ---------------------------------------------------------------------------------------------
// Hand-off

HeadphoneHandoff::HeadphoneHandoff(HeadphoneHandoffHost host, QObject* parent)
    : QObject(parent), host_(std::move(host)), room_(BinauralRoomResponse::models().front()) {
    if (!host_.runner) host_.runner = makeThreadRunner();
    if (!host_.prepare) host_.prepare = prepareHeadphoneMonitor;
}

HeadphoneHandoff::~HeadphoneHandoff() {
    if (amountRecalibration_ && host_.clock) host_.clock->cancel(*amountRecalibration_);
    // A preparation in flight writes a monitor of the stage: it ends before the stage can go.
    host_.runner.reset();
}

template <typename T>
void HeadphoneHandoff::assignSetup(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Q_EMIT setupChanged();
}

void HeadphoneHandoff::setEnabled(bool value) {
    if (enabled_ != value) {
        enabled_ = value;
        Q_EMIT enabledChanged();
    }
    applyConfiguration();
}

void HeadphoneHandoff::setProfile(const HeadphoneProfile& value) {
    if (value == profile_) return;
    profile_ = value;
    Q_EMIT setupChanged();
    if (value.id != HeadphoneProfile::none().id && host_.rememberProfile) host_.rememberProfile(value);
    applyConfiguration();
}

void HeadphoneHandoff::setRoom(const HeadphoneRoomModel& value) {
    assignSetup(room_, value);
    applyConfiguration();
}

void HeadphoneHandoff::setImportedRoom(const std::optional<HeadphoneRoomAsset>& value) {
    assignSetup(importedRoom_, value);
    applyConfiguration();
}

void HeadphoneHandoff::setSpeakerSetup(HeadphoneSpeakerSetup value) {
    assignSetup(speakerSetup_, value);
    applyConfiguration();
}

void HeadphoneHandoff::setRoomCharacter(HeadphoneRoomCharacter value) {
    assignSetup(roomCharacter_, value);
    applyConfiguration();
}

void HeadphoneHandoff::setCrossfeed(double value) {
    assignSetup(crossfeed_, value);
    applyConfiguration();
}

void HeadphoneHandoff::setTrimDB(double value) {
    assignSetup(trimDB_, value);
    applyConfiguration();
}

void HeadphoneHandoff::setCorrectionAmount(double value) {
    assignSetup(correctionAmount_, value);
    publishAmountsAndScheduleCalibration();
}

void HeadphoneHandoff::setRoomMix(double value) {
    assignSetup(roomMix_, value);
    publishAmountsAndScheduleCalibration();
}

void HeadphoneHandoff::setCalibration(const HeadphoneCalibration& value) {
    assignSetup(calibration_, value);
    publishAmountsAndScheduleCalibration();
}

void HeadphoneHandoff::setGainMatch(bool value) {
    assignSetup(gainMatch_, value);
    applyConfiguration();
}

void HeadphoneHandoff::setProgramMatch(bool value) {
    assignSetup(programMatch_, value);
    applyConfiguration();
}

void HeadphoneHandoff::setConfigurationError(std::optional<std::string> message) {
    if (configurationError_ == message) return;
    configurationError_ = std::move(message);
    Q_EMIT configurationErrorChanged();
}

void HeadphoneHandoff::setReconfiguring(bool value) {
    if (reconfiguring_ == value) return;
    reconfiguring_ = value;
    Q_EMIT statusChanged();
}

void HeadphoneHandoff::setGainMatchRechecking(bool value) {
    if (gainMatchRechecking_ == value) return;
    gainMatchRechecking_ = value;
    Q_EMIT statusChanged();
}

bool HeadphoneHandoff::publishedMonitorPrepared() const {
    const int32_t slot = velmar_realtime_get_headphone_slot(host_.state) & 1;
    return host_.stage->monitors[static_cast<size_t>(slot)]->prepared;
}

std::string HeadphoneHandoff::configSignature(double sampleRate) const {
    const HeadphoneCalibration calibration = calibration_.sanitized();
    std::string calibrationText;
    for (double value : {calibration.lowHz, calibration.highHz, calibration.maximumBoostDB, calibration.bassDB,
                         calibration.trebleDB, calibration.subwooferBoostDB}) {
        if (!calibrationText.empty()) calibrationText += ",";
        calibrationText += shortest(value);
    }
    const std::vector<std::string> fields = {
        room_.id,
        // The same room read from another library is another response.
        importedRoom_ ? importedRoom_->id + "@" + importedRoomDirectory_ : std::string(),
        speakerSetupText(speakerSetup_),
        roomCharacterText(roomCharacter_),
        profile_.id,
        text::fixed_text(crossfeed_, 5),
        text::fixed_text(trimDB_, 3),
        text::fixed_text(correctionAmount_, 4),
        text::fixed_text(roomMix_, 4),
        gainMatch_ ? "1" : "0",
        programMatch_ ? "true" : "false",
        calibrationText,
        text::fixed_text(sampleRate, 1),
        host_.sourceIdentity ? host_.sourceIdentity() : std::string("0:no-source"),
        std::to_string(recheckNonce_),
    };
    std::string signature;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) signature += "|";
        signature += fields[i];
    }
    return signature;
}

HeadphoneListeningPreset HeadphoneHandoff::preset(const std::string& name) const {
    HeadphoneListeningPreset preset;
    preset.id = newUUIDText();
    preset.name = presetNameFrom(name);
    preset.profile = profile_;
    preset.roomID = room_.id;
    preset.importedRoomID = importedRoom_ ? std::optional<std::string>(importedRoom_->id) : std::nullopt;
    preset.speaker = speakerSetupText(speakerSetup_);
    preset.character = roomCharacterText(roomCharacter_);
    preset.crossfeed = crossfeed_;
    preset.trimDB = trimDB_;
    preset.correctionAmount = correctionAmount_;
    preset.roomMix = roomMix_;
    preset.gainMatch = gainMatch_;
    preset.programMatch = programMatch_;
    preset.calibration = calibration_.sanitized();
    return preset;
}

HeadphoneMonitoringConfiguration HeadphoneHandoff::snapshot() const {
    HeadphoneMonitoringConfiguration configuration;
    configuration.preset = preset("Monitoring");
    // Equal setups must compare equal.
    configuration.preset.id = ZERO_UUID;
    configuration.imported = importedRoom_;
    if (importedRoom_) configuration.importedRoomDirectory = importedRoomDirectory_;
    configuration.enabled = enabled_;
    if (!reconfiguring_ && !gainMatchRechecking_) {
        const int32_t slot = velmar_realtime_get_headphone_slot(host_.state) & 1;
        const live::HeadphoneMonitor& monitor = *host_.stage->monitors[static_cast<size_t>(slot)];
        if (monitor.meter != nullptr && velmar_headphone_meter_progress(monitor.meter) >= 1.0f) {
            configuration.learnedGainDB = velmar_headphone_meter_match(monitor.meter) - static_cast<float>(monitor.gainMatchDB);
            configuration.learnedReserveDB = velmar_headphone_meter_reserve(monitor.meter);
        }
    }
    return configuration;
}

void HeadphoneHandoff::recheck() {
    ++recheckNonce_;
    applyConfiguration();
}

void HeadphoneHandoff::applyConfiguration() {
    if (batchUpdate_) return;
    if (amountRecalibration_) {
        host_.clock->cancel(*amountRecalibration_);
        amountRecalibration_.reset();
    }
    const int64_t generation = ++configGeneration_;
    const double rate = host_.buildRate ? host_.buildRate() : 44100.0;
    std::string signature = configSignature(rate);
    setConfigurationError(std::nullopt);
    const bool prepared = publishedMonitorPrepared();
    velmar_realtime_set_headphone_enabled(host_.state, enabled_ && prepared);
    activeRaw_ = enabled_ ? 1 : 0;

    if (signature == appliedSignature_ && prepared) {
        // A build still running lapses: the generation moved on.
        builder_.dropWaiting();
        setReconfiguring(false);
        setGainMatchRechecking(false);
        return;
    }
    setReconfiguring(true);
    // Taken with the flag set: a live rebuild measures the programme level afresh.
    Build build{generation, snapshot(), rate, std::move(signature)};
    QPointer<HeadphoneHandoff> self(this);
    builder_.submit([self, build] {
        if (self) self->waitForSpare(build);
    });
}

void HeadphoneHandoff::waitForSpare(const Build& build) {
    if (build.generation != configGeneration_) {
        builder_.finishBuild();
        return;
    }
    const int32_t published = velmar_realtime_get_headphone_slot(host_.state) & 1;
    const bool running = host_.audioEngineRunning && host_.audioEngineRunning();
    if (running && (velmar_realtime_get_headphone_ack(host_.state) & 1) != published) {
        // The render thread may still be fading from the spare monitor: look again in 10 ms.
        QPointer<HeadphoneHandoff> self(this);
        host_.clock->schedule(ACK_RETRY_SEC, [self, build] {
            if (self) self->waitForSpare(build);
        });
        return;
    }
    if (!running) {
        // No render thread runs for the stage: settle it on the published slot from here.
        host_.stage->renderSlot = published;
        host_.stage->fadeTargetSlot = published;
        host_.stage->fadePos = 1.0f;
        velmar_realtime_ack_headphone_slot(host_.state, published);
    }
    const int32_t spare = 1 - published;
    live::HeadphoneMonitor* monitor = host_.stage->monitors[static_cast<size_t>(spare)].get();
    auto error = std::make_shared<std::optional<std::string>>();
    QPointer<HeadphoneHandoff> self(this);
    host_.runner->run(
        [prepare = host_.prepare, configuration = build.configuration, monitor, rate = build.rate, error] {
            try {
                prepare(configuration, *monitor, rate, false);
            } catch (const std::exception& failure) {
                *error = failure.what();
            } catch (...) {
                *error = std::string(HEADPHONE_ROOM_MISSING);
            }
        },
        [self, build, spare, error] {
            if (self) self->buildFinished(build, spare, *error);
        });
}

void HeadphoneHandoff::buildFinished(const Build& build, int32_t spare, std::optional<std::string> error) {
    if (build.generation == configGeneration_) {
        if (!error) {
            const live::HeadphoneMonitor& monitor = *host_.stage->monitors[static_cast<size_t>(spare)];
            if (host_.showBuildReadouts) {
                const HeadphoneMeterState* meter = monitor.meter;
                host_.showBuildReadouts(meter ? velmar_headphone_meter_progress(meter) : 0.0f,
                                        meter ? velmar_headphone_meter_match(meter) : 0.0f,
                                        meter ? velmar_headphone_meter_reserve(meter) : 0.0f);
            }
            Q_EMIT readoutsChanged();
            velmar_realtime_publish_headphone_slot(host_.state, spare);
            velmar_realtime_set_headphone_enabled(host_.state, enabled_);
            appliedSignature_ = build.signature;
            setReconfiguring(false);
            setGainMatchRechecking(false);
        } else {
            setReconfiguring(false);
            setGainMatchRechecking(false);
            setConfigurationError(*error);
            // Monitoring goes off without starting another build.
            batchUpdate_ = true;
            setEnabled(false);
            batchUpdate_ = false;
            activeRaw_ = 0;
            velmar_realtime_set_headphone_enabled(host_.state, false);
        }
    }
    builder_.finishBuild();
}

void HeadphoneHandoff::publishAmountsAndScheduleCalibration() {
    if (batchUpdate_) return;
    velmar_realtime_set_headphone_amounts(host_.state, unitAmount(correctionAmount_), unitAmount(roomMix_));
    setGainMatchRechecking(enabled_ && gainMatch_);
    if (amountRecalibration_) host_.clock->cancel(*amountRecalibration_);
    QPointer<HeadphoneHandoff> self(this);
    amountRecalibration_ = host_.clock->schedule(RECALIBRATION_DELAY_SEC, [self] {
        if (!self) return;
        self->amountRecalibration_.reset();
        self->applyConfiguration();
    });
}

void HeadphoneHandoff::recallPreset(const HeadphoneListeningPreset& preset) {
    if (!preset.isValid()) return;
    std::optional<HeadphoneRoomAsset> imported;
    if (preset.importedRoomID) {
        const std::vector<HeadphoneRoomAsset> rooms = host_.importedRooms ? host_.importedRooms()
                                                                          : std::vector<HeadphoneRoomAsset>{};
        for (const HeadphoneRoomAsset& room : rooms) {
            if (room.id == *preset.importedRoomID) imported = room;
        }
        if (!imported) {
            setConfigurationError(std::string(HEADPHONE_ROOM_MISSING));
            return;
        }
    }
    applyPreset(preset, imported);
}

void HeadphoneHandoff::applyPreset(const HeadphoneListeningPreset& preset,
                                   const std::optional<HeadphoneRoomAsset>& imported) {
    if (!preset.isValid()) return;
    batchUpdate_ = true;
    setProfile(preset.profile);
    setRoom(*BinauralRoomResponse::findModel(preset.roomID));
    setImportedRoom(imported);
    setSpeakerSetup(*speakerSetupFromText(preset.speaker));
    setRoomCharacter(*roomCharacterFromText(preset.character));
    setCrossfeed(preset.crossfeed);
    setTrimDB(preset.trimDB);
    setCorrectionAmount(preset.correctionAmount);
    setRoomMix(preset.roomMix);
    setGainMatch(preset.gainMatch);
    setProgramMatch(preset.programMatch);
    setCalibration(preset.calibration);
    batchUpdate_ = false;
    velmar_realtime_set_headphone_amounts(host_.state, unitAmount(correctionAmount_), unitAmount(roomMix_));
    applyConfiguration();
}

}  // namespace velmar::playback
