#pragma once
// The output devices of the live engine: the router of output_devices.h bound to the engine's
// live stream and plain players, the preference store, and the watch that finds device changes
// by re-enumerating (PortAudio has no change notification): on a timer while no stream is open,
// and at once after a stream error. Main thread only.
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playback/output/output_devices.h"

class QSettings;

namespace velmar::playback {

class RealtimeEngine;

class EngineOutputDevices : public QObject {
    Q_OBJECT

public:
    static constexpr int WATCH_INTERVAL_MS = 2000;

    // The engine, the provider's owner (this object) and the settings: the engine and the
    // settings must outlive this object.
    EngineOutputDevices(RealtimeEngine& engine, std::unique_ptr<OutputDeviceProvider> provider, QSettings& settings,
                        QObject* parent = nullptr);
    ~EngineOutputDevices() override;

    // Start-up: lists the devices, routes to the stored choice when it is present and starts
    // the watch (`watch` false leaves the watch to the caller's checkForChanges calls).
    void start(bool watch = true);
    // The picker's choice: a device's uid, or none for the system default.
    void selectDevice(const std::optional<std::string>& uid);

    // Re-enumerates: a changed list is taken over (a chosen device that is gone routes to the
    // default), a changed system default is followed once the engine was routed explicitly.
    // Skipped while the live stream runs, unless `force`.
    void checkForChanges(bool force = false);
    // A stream reported an error (or would not start): re-enumerate now.
    void streamFailed() { checkForChanges(true); }

    const std::vector<AudioOutputDevice>& outputDevices() const { return router_->outputDevices(); }
    const std::optional<std::string>& selectedOutputUID() const { return router_->selectedOutputUID(); }
    bool hasRoutedExplicitly() const { return router_->hasRoutedExplicitly(); }

Q_SIGNALS:
    void outputDevicesChanged();
    void selectedOutputUIDChanged();

private:
    class Route;
    void noteChanges(const std::vector<AudioOutputDevice>& devicesBefore,
                     const std::optional<std::string>& selectedBefore);

    RealtimeEngine& engine_;
    std::unique_ptr<OutputDeviceProvider> provider_;
    std::unique_ptr<Route> route_;
    std::unique_ptr<OutputDeviceRouter> router_;
    std::optional<uint32_t> lastDefault_;
    QTimer watch_;
};

}  // namespace velmar::playback
