// Output device listing, the stored choice and routing, against a fake system and a fake player.
#include "playback/output/output_devices.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmar::playback {
namespace output_devices_test {

class FakeProvider : public OutputDeviceProvider {
public:
    std::vector<OutputDeviceEntry> entries;
    std::optional<uint32_t> defaultDevice;
    std::vector<bool> streamOpenSeen;

    std::vector<OutputDeviceEntry> enumerate(bool streamOpen) override {
        streamOpenSeen.push_back(streamOpen);
        return entries;
    }
    std::optional<uint32_t> defaultOutputDevice() override { return defaultDevice; }
};

class FakeTarget : public OutputRouteTarget {
public:
    bool playing = false;
    bool open = false;
    bool startSucceeds = true;
    std::vector<std::string> calls;
    std::optional<uint32_t> boundDevice;
    std::optional<std::string> playerUID;
    std::string failure;

    bool isPlaying() const override { return playing; }
    bool isStreamOpen() const override { return open; }
    void stopOutput() override {
        calls.push_back("stop");
        open = false;
    }
    void setOutputDevice(std::optional<uint32_t> id) override {
        calls.push_back("bind");
        boundDevice = id;
    }
    void reroutePlayers(const std::optional<std::string>& uid) override {
        calls.push_back("players");
        playerUID = uid;
    }
    bool rebuildForCurrentOutputDevice() override {
        calls.push_back("rebuild");
        return true;
    }
    bool startOutput() override {
        calls.push_back("start");
        open = startSucceeds;
        return startSucceeds;
    }
    void playbackFailed(const std::string& message) override {
        calls.push_back("failed");
        failure = message;
        playing = false;
    }
};

class OutputDevicesTest : public ::testing::Test {
protected:
    OutputDevicesTest() : settings(dir.filePath("settings.ini"), QSettings::IniFormat) {
        provider.entries = {
            {3, "alsa/Speakers", "Speakers", 2},
            {5, "alsa/Microphone", "Microphone", 0},
            {7, "alsa/Headphones", "Headphones", 2},
        };
        provider.defaultDevice = 3;
    }

    QTemporaryDir dir;
    QSettings settings;
    FakeProvider provider;
    FakeTarget target;
};

TEST_F(OutputDevicesTest, ListsOnlyDevicesThatCanPlayWithAnIdentity) {
    provider.entries.push_back({9, "", "No identity", 2});
    provider.entries.push_back({10, "alsa/Nameless", "", 2});
    provider.entries.push_back({11, "alsa/Aggregate", "Aggregate", 8});
    const std::vector<AudioOutputDevice> expected = {
        {3, "alsa/Speakers", "Speakers"},
        {7, "alsa/Headphones", "Headphones"},
        {11, "alsa/Aggregate", "Aggregate"},
    };
    EXPECT_EQ(listOutputDevices(provider, false), expected);
}

TEST_F(OutputDevicesTest, ChoosingStoresTheKeyAndTheDefaultRemovesIt) {
    OutputDeviceRouter router(provider, target, settings);
    router.start();
    EXPECT_TRUE(target.calls.empty());

    router.selectDevice(std::string("alsa/Headphones"));
    EXPECT_EQ(settings.value(OUTPUT_DEVICE_KEY).toString(), "alsa/Headphones");
    EXPECT_EQ(target.boundDevice, 7u);
    EXPECT_EQ(target.playerUID, "alsa/Headphones");
    EXPECT_TRUE(router.hasRoutedExplicitly());

    router.selectDevice(std::nullopt);
    EXPECT_FALSE(settings.contains(OUTPUT_DEVICE_KEY));
    EXPECT_FALSE(router.selectedOutputUID().has_value());
    // Once routed, the default is bound explicitly.
    EXPECT_EQ(target.boundDevice, 3u);
    EXPECT_EQ(target.playerUID, std::nullopt);
}

TEST_F(OutputDevicesTest, StoredDeviceIsRoutedAtStart) {
    settings.setValue(OUTPUT_DEVICE_KEY, "alsa/Headphones");
    OutputDeviceRouter router(provider, target, settings);
    router.start();
    EXPECT_EQ(router.selectedOutputUID(), "alsa/Headphones");
    EXPECT_EQ(target.boundDevice, 7u);
}

TEST_F(OutputDevicesTest, DeviceAbsentAtLaunchKeepsTheDefaultAndTheKey) {
    settings.setValue(OUTPUT_DEVICE_KEY, "usb/Interface");
    OutputDeviceRouter router(provider, target, settings);
    router.start();
    EXPECT_FALSE(router.selectedOutputUID().has_value());
    EXPECT_FALSE(router.hasRoutedExplicitly());
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(settings.value(OUTPUT_DEVICE_KEY).toString(), "usb/Interface");
}

TEST_F(OutputDevicesTest, UnpluggingTheChosenDeviceClearsItAndRoutesToTheDefault) {
    OutputDeviceRouter router(provider, target, settings);
    router.start();
    router.selectDevice(std::string("alsa/Headphones"));
    target.playing = true;
    target.open = true;
    target.calls.clear();

    provider.entries.pop_back();
    router.devicesChanged();
    EXPECT_FALSE(router.selectedOutputUID().has_value());
    EXPECT_FALSE(settings.contains(OUTPUT_DEVICE_KEY));
    EXPECT_EQ(target.boundDevice, 3u);
    EXPECT_EQ(target.playerUID, std::nullopt);
    const std::vector<std::string> expected = {"stop", "bind", "players", "rebuild", "start"};
    EXPECT_EQ(target.calls, expected);
    EXPECT_EQ(router.outputDevices().size(), 1u);
}

TEST_F(OutputDevicesTest, UnrelatedDeviceChangeOnlyRefreshesTheList) {
    OutputDeviceRouter router(provider, target, settings);
    router.start();
    router.selectDevice(std::string("alsa/Headphones"));
    target.calls.clear();
    provider.entries.erase(provider.entries.begin());
    router.devicesChanged();
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(router.selectedOutputUID(), "alsa/Headphones");
    EXPECT_EQ(settings.value(OUTPUT_DEVICE_KEY).toString(), "alsa/Headphones");
}

TEST_F(OutputDevicesTest, FailedStartReportsAndStops) {
    OutputDeviceRouter router(provider, target, settings);
    router.start();
    target.playing = true;
    target.open = true;
    target.startSucceeds = false;
    router.selectDevice(std::string("alsa/Headphones"));
    EXPECT_EQ(target.failure, "Could not start playback on the selected output device.");
    EXPECT_FALSE(target.playing);
    EXPECT_EQ(target.calls.back(), "failed");
}

TEST_F(OutputDevicesTest, PausedEngineIsRebound_NotRestarted) {
    OutputDeviceRouter router(provider, target, settings);
    router.start();
    router.selectDevice(std::string("alsa/Headphones"));
    const std::vector<std::string> expected = {"bind", "players"};
    EXPECT_EQ(target.calls, expected);
}

TEST_F(OutputDevicesTest, DefaultChangeIsFollowedOnlyAfterAnExplicitRoute) {
    OutputDeviceRouter router(provider, target, settings);
    router.start();
    provider.defaultDevice = 7;
    router.defaultDeviceChanged();
    EXPECT_TRUE(target.calls.empty());

    router.selectDevice(std::string("alsa/Speakers"));
    router.selectDevice(std::nullopt);
    target.calls.clear();
    provider.defaultDevice = 3;
    router.defaultDeviceChanged();
    EXPECT_EQ(target.boundDevice, 3u);

    // While a device is chosen, the default does not matter.
    router.selectDevice(std::string("alsa/Headphones"));
    target.calls.clear();
    router.defaultDeviceChanged();
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(OutputDevicesTest, EnumerationKnowsWhetherAStreamIsOpen) {
    OutputDeviceRouter router(provider, target, settings);
    router.start();
    target.open = true;
    router.devicesChanged();
    const std::vector<bool> expected = {false, true};
    EXPECT_EQ(provider.streamOpenSeen, expected);
}

}  // namespace
}  // namespace velmar::playback
