#pragma once
// A headphone hand-off on a state and stage of its own, with a manual clock and a runner whose
// preparations run only when the test says so.
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "scheduling/manual_scheduler.h"
#include "playback/monitoring/headphone_handoff.h"

namespace velmar::playback::testing {

// A correction profile with no bands under its own id and name.
inline HeadphoneProfile namedProfile(const std::string& id, const std::string& name) {
    HeadphoneProfile profile;
    profile.id = id;
    profile.name = name;
    return profile;
}

// The real preparation, but an imported room never reaches the user's room library: one with no
// frames fails as a missing room would, any other is prepared as the room "off".
inline void prepareWithoutLibrary(const HeadphoneMonitoringConfiguration& configuration, live::HeadphoneMonitor& monitor,
                                  double sampleRate, bool freeze) {
    if (!configuration.imported) return configuration.prepare(monitor, sampleRate, freeze);
    if (configuration.imported->frames <= 0) throw std::runtime_error(HEADPHONE_ROOM_MISSING);
    HeadphoneMonitoringConfiguration withoutRoom = configuration;
    withoutRoom.imported.reset();
    withoutRoom.preset.roomID = "off";
    withoutRoom.prepare(monitor, sampleRate, freeze);
}

class ManualRunner final : public BackgroundRunner {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        jobs_.emplace_back(std::move(work), std::move(done));
    }
    size_t waiting() const { return jobs_.size(); }
    // Runs the oldest preparation and its continuation.
    void finishNext() {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        job.first();
        job.second();
    }

private:
    std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
};

struct HeadphoneRig {
    HeadphoneRig() : state(velmar_realtime_state_create()), stage(std::make_unique<live::HeadphoneOutputStage>()) {
        HeadphoneHandoffHost host;
        host.state = state;
        host.stage = stage.get();
        host.clock = clock;
        host.audioEngineRunning = [this] { return running; };
        host.buildRate = [this] { return rate; };
        host.sourceIdentity = [this] { return source; };
        auto owned = std::make_unique<ManualRunner>();
        runner = owned.get();
        host.runner = std::move(owned);
        host.prepare = [this](const HeadphoneMonitoringConfiguration& configuration, live::HeadphoneMonitor& monitor,
                              double sampleRate, bool freeze) {
            prepared.push_back(configuration);
            preparedMonitors.push_back(&monitor);
            prepareWithoutLibrary(configuration, monitor, sampleRate, freeze);
            // What a real monitor's programme match would have measured by the end of its build.
            if (meterAfterPrepare && monitor.meter != nullptr) {
                const auto [progress, match, reserve] = *meterAfterPrepare;
                velmar_headphone_meter_report(monitor.meter, 0.0f, 0.0f, match, progress, reserve);
            }
        };
        host.showBuildReadouts = [this](float progress, float match, float reserve) {
            shownReadouts.push_back({progress, match, reserve});
        };
        host.rememberProfile = [this](const HeadphoneProfile& profile) { remembered.push_back(profile.id); };
        host.importedRooms = [this] { return library; };
        handoff = std::make_unique<HeadphoneHandoff>(std::move(host));
    }
    ~HeadphoneRig() {
        handoff.reset();
        stage.reset();
        velmar_realtime_state_destroy(state);
    }
    // Builds the first monitor with the engine stopped: slot 1 is then published and prepared.
    void buildFirstMonitor() {
        handoff->applyConfiguration();
        runner->finishNext();
    }
    int32_t published() const { return velmar_realtime_get_headphone_slot(state) & 1; }

    std::shared_ptr<scheduling::ManualScheduler> clock = std::make_shared<scheduling::ManualScheduler>();
    RealtimeState* state;
    std::unique_ptr<live::HeadphoneOutputStage> stage;
    bool running = false;
    double rate = 48000.0;
    std::string source = "1:song";
    ManualRunner* runner = nullptr;
    std::vector<HeadphoneMonitoringConfiguration> prepared;
    std::vector<live::HeadphoneMonitor*> preparedMonitors;
    std::vector<std::string> remembered;
    // Progress, match and reserve a preparation leaves on its monitor's meter (none: the stand-in's).
    std::optional<std::array<float, 3>> meterAfterPrepare;
    // Every build's readouts shown, in order.
    std::vector<std::array<float, 3>> shownReadouts;
    std::vector<HeadphoneRoomAsset> library;
    std::unique_ptr<HeadphoneHandoff> handoff;
};

}  // namespace velmar::playback::testing
