#include "playback/output/output_devices.h"

#include <QSettings>
#include <QString>
#include <map>
#include <portaudio.h>

namespace velmar::playback {

std::vector<AudioOutputDevice> listOutputDevices(OutputDeviceProvider& provider, bool streamOpen) {
    std::vector<AudioOutputDevice> devices;
    for (const OutputDeviceEntry& entry : provider.enumerate(streamOpen)) {
        if (entry.outputChannels < 1 || entry.uid.empty() || entry.name.empty()) continue;
        devices.push_back({entry.id, entry.uid, entry.name});
    }
    return devices;
}

namespace {

// PortAudio counts its initialisations: the pair around an enumeration leaves the library as it
// was. It rebuilds its device list only when the count drops to zero, so new devices appear while
// no other part of the process holds it open.
class PortAudioDeviceProvider final : public OutputDeviceProvider {
public:
    std::vector<OutputDeviceEntry> enumerate(bool /*streamOpen*/) override {
        std::vector<OutputDeviceEntry> entries;
        if (Pa_Initialize() != paNoError) return entries;
        const PaDeviceIndex count = Pa_GetDeviceCount();
        std::map<std::string, int> seen;
        for (PaDeviceIndex index = 0; index < count; ++index) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
            if (info == nullptr || info->name == nullptr) continue;
            const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
            std::string uid = std::string(api != nullptr && api->name != nullptr ? api->name : "") + "/" + info->name;
            const int occurrence = ++seen[uid];
            if (occurrence > 1) uid.append("#").append(std::to_string(occurrence));
            entries.push_back({static_cast<uint32_t>(index), uid, info->name, info->maxOutputChannels});
        }
        Pa_Terminate();
        return entries;
    }

    std::optional<uint32_t> defaultOutputDevice() override {
        if (Pa_Initialize() != paNoError) return std::nullopt;
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        Pa_Terminate();
        if (device == paNoDevice || device < 0) return std::nullopt;
        return static_cast<uint32_t>(device);
    }

    double deviceSampleRate(uint32_t id) override {
        if (Pa_Initialize() != paNoError) return 0.0;
        double rate = 0.0;
        if (static_cast<PaDeviceIndex>(id) < Pa_GetDeviceCount()) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(static_cast<PaDeviceIndex>(id));
            if (info != nullptr && info->defaultSampleRate > 0.0) rate = info->defaultSampleRate;
        }
        Pa_Terminate();
        return rate;
    }
};

}  // namespace

std::unique_ptr<OutputDeviceProvider> makePortAudioDeviceProvider() {
    return std::make_unique<PortAudioDeviceProvider>();
}

OutputDeviceRouter::OutputDeviceRouter(OutputDeviceProvider& provider, OutputRouteTarget& target,
                                       QSettings& settings)
    : provider_(provider), target_(target), settings_(settings) {}

void OutputDeviceRouter::refresh() {
    devices_ = listOutputDevices(provider_, target_.isStreamOpen());
}

const AudioOutputDevice* OutputDeviceRouter::find(const std::string& uid) const {
    for (const AudioOutputDevice& device : devices_) {
        if (device.uid == uid) return &device;
    }
    return nullptr;
}

void OutputDeviceRouter::start() {
    refresh();
    const QVariant stored = settings_.value(OUTPUT_DEVICE_KEY);
    if (!stored.isValid()) return;
    const std::string uid = stored.toString().toStdString();
    // An absent device keeps the key: it is used again when present at a later start.
    if (find(uid) == nullptr) return;
    selectedUID_ = uid;
    applySelectedOutputDevice();
}

void OutputDeviceRouter::selectDevice(const std::optional<std::string>& uid) {
    selectedUID_ = uid;
    if (uid) {
        settings_.setValue(OUTPUT_DEVICE_KEY, QString::fromStdString(*uid));
    } else {
        settings_.remove(OUTPUT_DEVICE_KEY);
    }
    applySelectedOutputDevice();
}

void OutputDeviceRouter::devicesChanged() {
    refresh();
    if (selectedUID_ && find(*selectedUID_) == nullptr) {
        selectedUID_.reset();
        settings_.remove(OUTPUT_DEVICE_KEY);
        applySelectedOutputDevice();
    }
}

void OutputDeviceRouter::defaultDeviceChanged() {
    if (!selectedUID_ && routedExplicitly_) applySelectedOutputDevice();
}

void OutputDeviceRouter::applySelectedOutputDevice() {
    refresh();
    if (selectedUID_) {
        if (const AudioOutputDevice* device = find(*selectedUID_)) {
            routedExplicitly_ = true;
            applyOutputDevice(device->id, device->uid);
            return;
        }
    }
    // Never routed: the stream still follows the system default by itself.
    if (!routedExplicitly_) return;
    const std::optional<uint32_t> fallback = provider_.defaultOutputDevice();
    if (fallback) applyOutputDevice(*fallback, std::nullopt);
}

void OutputDeviceRouter::applyOutputDevice(uint32_t deviceID, const std::optional<std::string>& uid) {
    const bool wasPlaying = target_.isPlaying();
    if (target_.isStreamOpen()) target_.stopOutput();
    target_.setOutputDevice(deviceID);
    target_.reroutePlayers(uid);
    // A paused engine starts on the new device with the next playback.
    if (!wasPlaying) return;
    // A failed conversion leaves the previous audio in place; the start is still tried.
    (void)target_.rebuildForCurrentOutputDevice();
    if (!target_.startOutput()) target_.playbackFailed(OUTPUT_DEVICE_START_FAILED);
}

}  // namespace velmar::playback
