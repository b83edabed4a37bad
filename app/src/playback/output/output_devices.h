#pragma once
// Output devices: the list of devices that can play, a stable identity text per device, the
// user's choice kept under "outputDeviceUID", and the routing of playback to that choice.
//
// The system side (which devices exist, which one is the default) sits behind
// OutputDeviceProvider, and the playback side (stopping, re-binding and starting the streams)
// behind OutputRouteTarget, so the routing rules run the same against PortAudio and against a
// test's fakes. Everything here runs on the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace velmar::playback {

inline constexpr const char* OUTPUT_DEVICE_KEY = "outputDeviceUID";
inline constexpr const char* OUTPUT_DEVICE_START_FAILED = "Could not start playback on the selected output device.";

// One device that can play. `id` is valid until the next enumeration; `uid` stays the same
// across enumerations and launches.
struct AudioOutputDevice {
    uint32_t id = 0;
    std::string uid;
    std::string name;
    bool operator==(const AudioOutputDevice&) const = default;
};

// What the system reports for one device, recording-only devices included.
struct OutputDeviceEntry {
    uint32_t id = 0;
    std::string uid;       // empty when the system gives none
    std::string name;      // empty when the system gives none
    int outputChannels = 0;
};

class OutputDeviceProvider {
public:
    virtual ~OutputDeviceProvider() = default;
    // Every device, in the system's order. `streamOpen` tells whether a stream is open: a
    // provider that can only see new devices by restarting its library does so only when not.
    virtual std::vector<OutputDeviceEntry> enumerate(bool streamOpen) = 0;
    // The system's default output device, none when there is none.
    virtual std::optional<uint32_t> defaultOutputDevice() = 0;
    // The rate a device runs at by default; 0 when unknown (the stream keeps its rate).
    virtual double deviceSampleRate(uint32_t /*id*/) { return 0.0; }
};

// The devices with at least one output channel and a readable identity and name, in order.
std::vector<AudioOutputDevice> listOutputDevices(OutputDeviceProvider& provider, bool streamOpen);

// PortAudio's devices. The identity text is "<host API>/<device name>", with "#2", "#3", ...
// appended to later devices of the same text, so it survives index changes between runs.
std::unique_ptr<OutputDeviceProvider> makePortAudioDeviceProvider();

// What routing needs from playback.
class OutputRouteTarget {
public:
    virtual ~OutputRouteTarget() = default;
    virtual bool isPlaying() const = 0;
    virtual bool isStreamOpen() const = 0;
    virtual void stopOutput() = 0;
    // Binds the output stream to a device: none means the system default.
    virtual void setOutputDevice(std::optional<uint32_t> deviceID) = 0;
    // Re-binds the plain players (keeping their position); none means the system default.
    virtual void reroutePlayers(const std::optional<std::string>& uid) = 0;
    // Serves the song at the new device's rate; false leaves the previous audio in place.
    virtual bool rebuildForCurrentOutputDevice() = 0;
    virtual bool startOutput() = 0;
    // The start on the new device failed: report `message` and stop playback.
    virtual void playbackFailed(const std::string& message) = 0;
};

class OutputDeviceRouter {
public:
    // The provider, the target and the settings must outlive the router.
    OutputDeviceRouter(OutputDeviceProvider& provider, OutputRouteTarget& target, QSettings& settings);

    // Start-up: lists the devices and, when the stored choice is present, routes to it. A stored
    // device that is absent keeps the default and the key.
    void start();

    // The user's choice: a device's uid stores it under the key, none returns to the default
    // and removes the key; then routes.
    void selectDevice(const std::optional<std::string>& uid);

    // The device list changed (or a stream failed): re-enumerates; a chosen device that is gone
    // clears the choice and the key and routes to the default.
    void devicesChanged();
    // The system default changed: followed explicitly once the engine has been routed.
    void defaultDeviceChanged();

    // Refreshes the list and routes to the choice or back to the default.
    void applySelectedOutputDevice();

    const std::vector<AudioOutputDevice>& outputDevices() const { return devices_; }
    const std::optional<std::string>& selectedOutputUID() const { return selectedUID_; }
    bool hasRoutedExplicitly() const { return routedExplicitly_; }

private:
    void refresh();
    void applyOutputDevice(uint32_t deviceID, const std::optional<std::string>& uid);
    const AudioOutputDevice* find(const std::string& uid) const;

    OutputDeviceProvider& provider_;
    OutputRouteTarget& target_;
    QSettings& settings_;
    std::vector<AudioOutputDevice> devices_;
    std::optional<std::string> selectedUID_;
    bool routedExplicitly_ = false;
};

}  // namespace velmar::playback
