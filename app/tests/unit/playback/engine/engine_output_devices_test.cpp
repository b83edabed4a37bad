// The output device routing bound to the live engine: the stream and players follow the chosen
// device, the song is served at the device's rate with one converted copy per rate, a failed
// start stops playback with its message, and device changes are found by re-enumerating.
#include "playback/engine/engine_output_devices.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "unit/playback/engine_test_support.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace engine_output_devices_test {

using testing::nullOptions;
using testing::waitFor;

class FakeDevices : public OutputDeviceProvider {
public:
    std::vector<OutputDeviceEntry> entries{
        {0, "alsa/Speakers", "Speakers", 2},
        {1, "alsa/Microphone", "Microphone", 0},
        {2, "alsa/Headphones", "Headphones", 2},
    };
    std::optional<uint32_t> defaultDevice = 0;
    std::map<uint32_t, double> rates{{0, 48000.0}, {2, 96000.0}};
    int enumerations = 0;

    std::vector<OutputDeviceEntry> enumerate(bool) override {
        ++enumerations;
        return entries;
    }
    std::optional<uint32_t> defaultOutputDevice() override { return defaultDevice; }
    double deviceSampleRate(uint32_t id) override { return rates.count(id) ? rates[id] : 0.0; }
};

class EngineOutputDevicesTest : public ::testing::Test {
protected:
    static constexpr int RATE = 48000;
    static constexpr int FRAMES = 48000;

    EngineOutputDevicesTest() : settings(dir.filePath("settings.ini"), QSettings::IniFormat) {
        auto owned = std::make_unique<FakeDevices>();
        fake = owned.get();
        engine = std::make_unique<RealtimeEngine>(options());
        devices = std::make_unique<EngineOutputDevices>(*engine, std::move(owned), settings);
    }

    RealtimeEngineOptions options() {
        RealtimeEngineOptions o = nullOptions(RATE);
        o.refusedStarts = refused;
        return o;
    }

    void loadSong() {
        bool finished = false, installed = false;
        engine->loadAudioIntoEngine(folder.constant("song.wav", 0.25f, 0.25f, FRAMES, RATE), std::nullopt, false,
                                    [&](bool ok) { installed = ok, finished = true; });
        ASSERT_TRUE(waitFor([&] { return finished; }));
        ASSERT_TRUE(installed);
    }

    QTemporaryDir dir;
    QSettings settings;
    testing::TempAudioFolder folder;
    std::shared_ptr<std::atomic<int>> refused = std::make_shared<std::atomic<int>>(0);
    FakeDevices* fake = nullptr;
    std::unique_ptr<RealtimeEngine> engine;
    std::unique_ptr<EngineOutputDevices> devices;
};

TEST_F(EngineOutputDevicesTest, ChoosingWhilePlayingServesTheSongAtTheDeviceRateOnceAndKeepsThePosition) {
    loadSong();
    devices->start(false);
    engine->play();
    ASSERT_TRUE(engine->isAudioEngineRunning());
    // Park the song at a known frame: stop the stream, move, and play on.
    engine->stopAudioEngine();
    velmar_realtime_set_frame_position(engine->realtimeState(), 12000);
    velmar_realtime_set_render_position(engine->realtimeState(), 12000.0);
    ASSERT_TRUE(engine->startLiveEngineIfNeeded());

    int listChanges = 0, choiceChanges = 0;
    QObject::connect(devices.get(), &EngineOutputDevices::outputDevicesChanged, [&] { ++listChanges; });
    QObject::connect(devices.get(), &EngineOutputDevices::selectedOutputUIDChanged, [&] { ++choiceChanges; });
    devices->selectDevice(std::string("alsa/Headphones"));
    EXPECT_EQ(choiceChanges, 1);
    EXPECT_EQ(listChanges, 0);
    EXPECT_EQ(engine->outputDevice(), 2u);
    EXPECT_TRUE(engine->isAudioEngineRunning());
    EXPECT_TRUE(engine->isPlaying());
    ASSERT_TRUE(engine->audioBox());
    EXPECT_EQ(engine->audioBox()->sr, 96000.0);
    EXPECT_EQ(engine->outputSampleRate(), 96000.0);
    // The same place in the song: frame 12,000 at 48 kHz is frame 24,000 at 96 kHz (the stream
    // may have rendered a few buffers since).
    EXPECT_GE(velmar_realtime_get_frame_position(engine->realtimeState()), 24000);
    EXPECT_LT(velmar_realtime_get_frame_position(engine->realtimeState()), 24000 + 96000 / 2);
    const AudioDataPtr converted = engine->audioBox();

    devices->selectDevice(std::string("alsa/Speakers"));
    EXPECT_EQ(engine->audioBox()->sr, 48000.0);
    devices->selectDevice(std::string("alsa/Headphones"));
    // Back on the first device's rate the cached copy is used again, not a new conversion.
    EXPECT_EQ(engine->audioBox(), converted);
    EXPECT_EQ(engine->resampledAudioCache().size(), 2u);
    engine->stop();
}

TEST_F(EngineOutputDevicesTest, ChoosingWhilePausedConvertsNothingAndPlaysOnTheNewDevice) {
    loadSong();
    devices->start(false);
    const AudioDataPtr before = engine->audioBox();
    devices->selectDevice(std::string("alsa/Headphones"));
    EXPECT_EQ(settings.value(OUTPUT_DEVICE_KEY).toString(), "alsa/Headphones");
    EXPECT_EQ(engine->outputDevice(), 2u);
    EXPECT_EQ(engine->audioBox(), before);
    EXPECT_FALSE(engine->isAudioEngineRunning());
    engine->play();
    EXPECT_TRUE(engine->isAudioEngineRunning());
    engine->stop();
}

TEST_F(EngineOutputDevicesTest, AFailedStartOnTheChosenDeviceStopsPlaybackWithItsMessage) {
    loadSong();
    devices->start(false);
    engine->play();
    ASSERT_TRUE(engine->isPlaying());
    refused->store(1);
    devices->selectDevice(std::string("alsa/Headphones"));
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->liveEngineError(), std::string(OUTPUT_DEVICE_START_FAILED));
    EXPECT_FALSE(velmar_realtime_get_should_play(engine->realtimeState()));
}

TEST_F(EngineOutputDevicesTest, UnpluggingTheChosenDeviceIsFoundByReEnumerationAndRoutesToTheDefault) {
    loadSong();
    settings.setValue(OUTPUT_DEVICE_KEY, "alsa/Headphones");
    devices->start(false);
    ASSERT_EQ(devices->selectedOutputUID(), "alsa/Headphones");
    ASSERT_EQ(engine->outputDevice(), 2u);

    fake->entries.pop_back();
    int listChanges = 0;
    QObject::connect(devices.get(), &EngineOutputDevices::outputDevicesChanged, [&] { ++listChanges; });
    devices->checkForChanges();
    EXPECT_EQ(listChanges, 1);
    EXPECT_FALSE(devices->selectedOutputUID().has_value());
    EXPECT_FALSE(settings.contains(OUTPUT_DEVICE_KEY));
    EXPECT_EQ(engine->outputDevice(), 0u);
}

TEST_F(EngineOutputDevicesTest, WhilePlayingTheWatchWaitsButAStreamErrorReEnumeratesAtOnce) {
    loadSong();
    settings.setValue(OUTPUT_DEVICE_KEY, "alsa/Headphones");
    devices->start(false);
    engine->play();
    ASSERT_TRUE(engine->isAudioEngineRunning());
    fake->entries.pop_back();
    const int before = fake->enumerations;
    devices->checkForChanges();
    EXPECT_EQ(fake->enumerations, before);
    EXPECT_EQ(devices->selectedOutputUID(), "alsa/Headphones");

    devices->streamFailed();
    EXPECT_FALSE(devices->selectedOutputUID().has_value());
    EXPECT_EQ(engine->outputDevice(), 0u);
    engine->stop();
}

// A stream that will not start is rebuilt once before the one retry: the song is first served at
// the device's rate, since a device now running at another rate may refuse the old one. Every
// rebuild of the live source re-applies the headphone setup for it, so the configuration
// generation counts the rebuilds.
TEST_F(EngineOutputDevicesTest, ARecoveryServesTheSongAtTheDeviceRateBeforeItRetries) {
    for (const bool mastered : {false, true}) {
        SCOPED_TRACE(mastered ? "mastered" : "unprocessed");
        devices = nullptr;
        engine = nullptr;
        settings.clear();
        auto owned = std::make_unique<FakeDevices>();
        fake = owned.get();
        engine = std::make_unique<RealtimeEngine>(options());
        devices = std::make_unique<EngineOutputDevices>(*engine, std::move(owned), settings);
        loadSong();
        engine->switchTo(mastered);
        devices->start(false);
        // Chosen while paused: nothing is converted yet.
        devices->selectDevice(std::string("alsa/Headphones"));
        ASSERT_EQ(engine->audioBox()->sr, 48000.0);
        velmar_realtime_set_frame_position(engine->realtimeState(), 12000);
        velmar_realtime_set_render_position(engine->realtimeState(), 12000.0);
        const int64_t rebuilds = engine->headphones().configGeneration();

        refused->store(1);
        engine->play();
        ASSERT_TRUE(waitFor([&] { return engine->isPlaying(); }));
        EXPECT_FALSE(engine->liveEngineError().has_value());
        EXPECT_EQ(refused->load(), 0);
        EXPECT_EQ(engine->headphones().configGeneration(), rebuilds + 1);
        ASSERT_TRUE(engine->audioBox());
        EXPECT_EQ(engine->audioBox()->sr, 96000.0);
        EXPECT_EQ(engine->outputSampleRate(), 96000.0);
        EXPECT_EQ(engine->resampledAudioCache().count(96000), 1u);
        // Frame 12,000 at 48 kHz is frame 24,000 at 96 kHz (a few buffers may have played since).
        EXPECT_GE(velmar_realtime_get_frame_position(engine->realtimeState()), 24000);
        EXPECT_LT(velmar_realtime_get_frame_position(engine->realtimeState()), 24000 + 96000 / 2);
        engine->stop();
    }
}

TEST_F(EngineOutputDevicesTest, ARecoveryThatCannotServeTheDeviceRateReopensTheStreamOnTheAudioAsItIs) {
    loadSong();
    // Stems are held at the rate they were loaded for, so the song is not served at another.
    bool stemsInstalled = false;
    engine->loadStemsIntoEngine({folder.constant("stem.wav", 0.1f, 0.1f, FRAMES, RATE)}, {0.0f}, 0.0, std::nullopt,
                                false, [&](bool ok) { stemsInstalled = ok; });
    ASSERT_TRUE(waitFor([&] { return stemsInstalled; }));
    devices->start(false);
    devices->selectDevice(std::string("alsa/Headphones"));
    const AudioDataPtr before = engine->audioBox();
    const int64_t rebuilds = engine->headphones().configGeneration();

    refused->store(1);
    engine->play();
    ASSERT_TRUE(waitFor([&] { return engine->isPlaying(); }));
    EXPECT_FALSE(engine->liveEngineError().has_value());
    EXPECT_EQ(engine->headphones().configGeneration(), rebuilds + 1);
    EXPECT_EQ(engine->audioBox(), before);
    EXPECT_EQ(engine->outputSampleRate(), 48000.0);
    EXPECT_EQ(engine->resampledAudioCache().count(96000), 0u);
    EXPECT_TRUE(engine->isAudioEngineRunning());
    engine->stop();
}

TEST_F(EngineOutputDevicesTest, AChangedDefaultIsFollowedOnlyAfterAnExplicitRoute) {
    devices->start(false);
    fake->defaultDevice = 2;
    devices->checkForChanges();
    EXPECT_FALSE(engine->outputDevice().has_value());

    devices->selectDevice(std::string("alsa/Speakers"));
    devices->selectDevice(std::nullopt);
    EXPECT_EQ(engine->outputDevice(), 2u);
    fake->defaultDevice = 0;
    devices->checkForChanges();
    EXPECT_EQ(engine->outputDevice(), 0u);
}

}  // namespace
}  // namespace velmar::playback
