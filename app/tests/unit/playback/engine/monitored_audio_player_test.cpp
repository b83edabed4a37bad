// The monitored player: format refusals, preparation, its transport (seek fades, the end,
// stop), following the live engine's headphone setup and monitor mode, and route recovery.
// Its stream is a fake that the test drives buffer by buffer; its waits run on a manual clock.
#include "playback/engine/monitored_audio_player.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

#include "playback/engine/engine_output_devices.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "unit/playback/engine_test_support.h"
#include "unit/playback/headphone_test_support.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace monitored_audio_player_test {

using testing::HeadphoneRig;
using testing::ManualRunner;

constexpr int RATE = 48000;

class FakeStream final : public AudioOutputStream {
public:
    FakeStream(const AudioStreamConfig& config, AudioRenderer& renderer, bool refuse)
        : AudioOutputStream(config, renderer), refuse_(refuse) {}
    bool start() override {
        running_ = !refuse_;
        return running_;
    }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }
    AudioBackendKind kind() const override { return AudioBackendKind::null; }

private:
    bool refuse_;
    bool running_ = false;
};

class TwoDevices : public OutputDeviceProvider {
public:
    std::vector<OutputDeviceEntry> enumerate(bool) override {
        return {{0, "alsa/Speakers", "Speakers", 2}, {2, "alsa/Headphones", "Headphones", 2}};
    }
    std::optional<uint32_t> defaultOutputDevice() override { return 0; }
};

class MonitoredAudioPlayerTest : public ::testing::Test {
protected:
    MonitoredAudioPlayerTest()
        : monitoring(MonitoringHost{}), settings(dir.filePath("settings.ini"), QSettings::IniFormat) {
        rig.buildFirstMonitor();
    }

    MonitoredPlayerOptions options() {
        MonitoredPlayerOptions o;
        o.clock = rig.clock;
        auto runner = std::make_unique<ManualRunner>();
        playerRunner = runner.get();
        o.runner = std::move(runner);
        o.prepare = [this](const HeadphoneMonitoringConfiguration& configuration, live::HeadphoneMonitor& monitor,
                           double rate, bool freeze) {
            frozen.push_back(freeze);
            prepared.push_back(configuration);
            testing::prepareWithoutLibrary(configuration, monitor, rate, freeze);
        };
        o.openStream = [this](const AudioStreamConfig& config, AudioRenderer& renderer,
                              std::optional<uint32_t> device) -> std::unique_ptr<AudioOutputStream> {
            openedOn.push_back(device);
            return std::make_unique<FakeStream>(config, renderer, refuseStarts);
        };
        return o;
    }

    MonitorEngineLink link() { return MonitorEngineLink{rig.handoff.get(), &monitoring, devices.get()}; }

    // A stereo file at 48 kHz: left 0.5, right 0.25, `frames` long.
    std::unique_ptr<MonitoredAudioPlayer> openPrepared(int frames = RATE) {
        auto player = MonitoredAudioPlayer::open(folder.constant("take.wav", 0.5f, 0.25f, frames, RATE), link(),
                                                 options());
        std::optional<std::optional<std::string>> outcome;
        player->prepare([&](std::optional<std::string> error) { outcome = error; });
        while (playerRunner->waiting() > 0) playerRunner->finishNext();
        EXPECT_TRUE(outcome.has_value() && !outcome->has_value());
        player->onFinish = [this](MonitoredAudioPlayer&) { ++finished; };
        player->onError = [this](const std::string& message) { errors.push_back(message); };
        return player;
    }

    // Renders `frames` frames in buffers of 512; returns the left channel.
    std::vector<float> render(MonitoredAudioPlayer& player, int frames) {
        std::vector<float> left, l(512), r(512);
        for (int done = 0; done < frames; done += 512) {
            AudioBufferList buffers;
            buffers.numberBuffers = 2;
            buffers.data[0] = l.data();
            buffers.data[1] = r.data();
            const uint32_t count = static_cast<uint32_t>(std::min(512, frames - done));
            player.renderer().render(buffers, count);
            left.insert(left.end(), l.begin(), l.begin() + count);
            lastRight = r[count - 1];
        }
        return left;
    }

    HeadphoneRig rig;
    MonitoringControls monitoring;
    QTemporaryDir dir;
    QSettings settings;
    std::unique_ptr<RealtimeEngine> engine;
    std::unique_ptr<EngineOutputDevices> devices;
    testing::TempAudioFolder folder;
    ManualRunner* playerRunner = nullptr;
    std::vector<bool> frozen;
    std::vector<HeadphoneMonitoringConfiguration> prepared;
    std::vector<std::optional<uint32_t>> openedOn;
    bool refuseStarts = false;
    int finished = 0;
    std::vector<std::string> errors;
    float lastRight = 0.0f;
};

TEST_F(MonitoredAudioPlayerTest, FormatsThatCannotBeAuditionedAreRefusedWithCode3) {
    struct Case {
        const char* name;
        int channels, frames, rate;
    };
    for (const Case& c : {Case{"three channels", 3, 100, RATE}, Case{"no frames", 2, 0, RATE},
                          Case{"under 8000 Hz", 1, 100, 7999}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write(std::string(c.name) + ".wav",
                                              std::vector<float>(static_cast<size_t>(c.frames * c.channels), 0.1f),
                                              c.channels, c.rate);
        try {
            MonitoredAudioPlayer::open(path, link(), options());
            ADD_FAILURE() << "opened";
        } catch (const DomainError& error) {
            EXPECT_EQ(error.domain(), "VelmarMonitoring");
            EXPECT_EQ(error.code(), 3);
            EXPECT_EQ(error.localizedDescription(), "This audio format cannot be auditioned.");
        }
    }
    const auto mono = MonitoredAudioPlayer::open(folder.write("mono.wav", std::vector<float>(100, 0.1f), 1, 8000),
                                                 link(), options());
    EXPECT_DOUBLE_EQ(mono->duration(), 100.0 / 8000.0);
}

TEST_F(MonitoredAudioPlayerTest, PreparesMonitor0FrozenAtTheLiveMatchAndPlaysAfter512SilentFramesAndA10msRamp) {
    live::HeadphoneMonitor& live = *rig.stage->monitors[1];
    velmar_headphone_meter_report(live.meter, 0.0f, 0.0f, -3.0f, 1.0f, 1.5f);
    auto player = openPrepared();
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_TRUE(frozen[0]);
    // The meter's match less the live monitor's own gain match: the programme match's share.
    EXPECT_EQ(prepared[0].learnedGainDB, -3.0f - static_cast<float>(live.gainMatchDB));
    EXPECT_TRUE(player->processor().stage().monitors[0]->prepared);
    EXPECT_EQ(velmar_realtime_get_headphone_slot(player->processor().state()), 0);
    EXPECT_FALSE(player->stream()->isRunning());

    ASSERT_TRUE(player->play());
    const std::vector<float> out = render(*player, 2048);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    // 10 ms at 48 kHz: 480 frames of linear ramp to the volume. The bypassed signal carries the
    // frozen reserve of 1.5 dB, which it follows from 1 by a 45 ms step per frame.
    const auto reserve = [](int frame) {
        const double held = std::pow(10.0, -1.5 / 20.0);
        return held + (1.0 - held) * std::pow(1.0 - 1.0 / 2160.0, frame + 1);
    };
    EXPECT_NEAR(out[512 + 239], 0.5f * 240.0f / 480.0f * reserve(512 + 239), 2e-5f);
    EXPECT_NEAR(out[512 + 479], 0.5f * reserve(512 + 479), 2e-5f);
    EXPECT_NEAR(out[2047], 0.5f * reserve(2047), 2e-5f);
}

TEST_F(MonitoredAudioPlayerTest, PlayAtTheEndStartsAgainFromZero) {
    auto player = openPrepared(4800);
    player->setCurrentTime(10.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.1);
    ASSERT_TRUE(player->play());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
    player->setCurrentTime(std::nan(""));
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
}

TEST_F(MonitoredAudioPlayerTest, ASeekWhilePlayingFadesOut15msJumps25msLaterAndFadesIn) {
    auto player = openPrepared();
    player->setVolume(0.8f);
    ASSERT_TRUE(player->play());
    render(*player, 4096);
    player->setCurrentTime(0.5);
    EXPECT_EQ(player->gainDuration(), 0.015f);
    EXPECT_EQ(player->volume(), 0.0f);
    // 15 ms at 48 kHz: 720 frames down to 0.
    const std::vector<float> fade = render(*player, 1024);
    EXPECT_NEAR(fade[359], 0.5f * 0.8f * 0.5f, 1e-4f);
    EXPECT_EQ(fade[719], 0.0f);
    rig.clock->advanceMs(24.0);
    EXPECT_NE(player->currentTime(), 0.5);
    rig.clock->advanceMs(1.0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    EXPECT_EQ(player->volume(), 0.8f);
    // After the jump: 512 silent frames, then 15 ms back up.
    const std::vector<float> back = render(*player, 2048);
    EXPECT_EQ(back[511], 0.0f);
    EXPECT_NEAR(back[512 + 359], 0.5f * 0.8f * 0.5f, 1e-4f);
    EXPECT_NEAR(back[2047], 0.5f * 0.8f, 1e-6f);
}

TEST_F(MonitoredAudioPlayerTest, TwoSeeksWithin25msJumpOnceToTheSecondAndRestoreTheFirstVolume) {
    auto player = openPrepared();
    player->setVolume(0.6f);
    ASSERT_TRUE(player->play());
    render(*player, 2048);
    const double before = player->currentTime();
    player->setCurrentTime(0.5);
    rig.clock->advanceMs(10.0);
    player->setCurrentTime(0.7);
    rig.clock->advanceMs(15.0);  // the first seek's time: nothing jumps
    EXPECT_DOUBLE_EQ(player->currentTime(), before);
    EXPECT_EQ(player->volume(), 0.0f);
    rig.clock->advanceMs(10.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.7);
    EXPECT_EQ(player->volume(), 0.6f);
    rig.clock->advanceMs(100.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.7);
}

TEST_F(MonitoredAudioPlayerTest, TheEndIsReportedOnce08SecondsAfterItWasPlayedAndLeavesThePlayerPausedThere) {
    auto player = openPrepared(9600);
    ASSERT_TRUE(player->play());
    render(*player, 9600 + 512);
    rig.clock->advanceMs(50.0);  // the position clock notices the end
    rig.clock->advanceMs(799.0);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(player->isPlaying());
    rig.clock->advanceMs(1.0);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), player->duration());
    rig.clock->advanceMs(3000.0);
    EXPECT_EQ(finished, 1);
}

TEST_F(MonitoredAudioPlayerTest, NothingFiresAfterStop) {
    auto player = openPrepared(9600);
    ASSERT_TRUE(player->play());
    render(*player, 9600 + 512);
    rig.clock->advanceMs(50.0);
    player->setCurrentTime(0.1);  // a pending seek
    player->stop();
    player->stop();
    rig.handoff->setCrossfeed(0.9);  // a change the player no longer follows
    rig.clock->runAll();
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(player->play());
    EXPECT_FALSE(player->stream()->isRunning());
    EXPECT_EQ(playerRunner->waiting(), 0u);
}

TEST_F(MonitoredAudioPlayerTest, AStopDuringARouteRecoveryEndsIt) {
    auto player = openPrepared();
    ASSERT_TRUE(player->play());
    render(*player, 4800);
    player->recoverOutput();
    const size_t opened = openedOn.size();
    player->stop();
    rig.clock->runAll();
    EXPECT_EQ(openedOn.size(), opened);  // never re-routed
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->stream() != nullptr && player->stream()->isRunning());
    EXPECT_FALSE(player->play());
    EXPECT_TRUE(errors.empty());
}

TEST_F(MonitoredAudioPlayerTest, APresetChangeRebuildsTheSpareMonitorButSwitchingMonitoringOnlyFollows) {
    auto player = openPrepared();
    ASSERT_TRUE(player->play());
    render(*player, 1024);
    RealtimeState* state = player->processor().state();

    rig.handoff->setEnabled(true);
    rig.clock->runDue();
    EXPECT_EQ(playerRunner->waiting(), 0u);
    EXPECT_TRUE(velmar_realtime_get_headphone_enabled(state));
    // Monitoring becomes audible: 512 frames of warm-up, then the 45 ms ramp.
    render(*player, 3072);

    rig.handoff->setRoomMix(0.3);
    rig.clock->runDue();
    // The amount is heard at once through the republished controls.
    EXPECT_EQ(velmar_realtime_get_headphone_room_mix(state), 0.3f);
    // The player's render has acknowledged slot 0, so the build starts now.
    ASSERT_EQ(playerRunner->waiting(), 1u);
    playerRunner->finishNext();
    EXPECT_EQ(velmar_realtime_get_headphone_slot(state), 1);
    EXPECT_EQ(prepared.back().preset.roomMix, 0.3);
    EXPECT_TRUE(frozen.back());
    EXPECT_TRUE(player->isPlaying());

    // The render has not faded to slot 1 yet: the next build waits for it in 10 ms steps.
    rig.handoff->setCrossfeed(0.1);
    rig.clock->runDue();
    EXPECT_EQ(playerRunner->waiting(), 0u);
    // The render fades to slot 1 once the new monitor is warm (512 frames) in 45 ms (2,160
    // frames), and then acknowledges it.
    render(*player, 2560);
    rig.clock->advanceMs(10.0);
    EXPECT_EQ(playerRunner->waiting(), 0u);
    render(*player, 512);
    rig.clock->advanceMs(10.0);
    ASSERT_EQ(playerRunner->waiting(), 1u);
    playerRunner->finishNext();
    EXPECT_EQ(velmar_realtime_get_headphone_slot(state), 0);
}

TEST_F(MonitoredAudioPlayerTest, AFailedRebuildPausesAndReportsButKeepsThePublishedMonitor) {
    auto player = openPrepared();
    ASSERT_TRUE(player->play());
    rig.handoff->setImportedRoom(HeadphoneRoomAsset{"A1B2C3D4-0000-0000-0000-000000000009", "Damaged", 48000.0, 0});
    rig.clock->runDue();
    ASSERT_EQ(playerRunner->waiting(), 1u);
    playerRunner->finishNext();
    EXPECT_EQ(errors, std::vector<std::string>({HEADPHONE_ROOM_MISSING}));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(velmar_realtime_get_headphone_slot(player->processor().state()), 0);
}

TEST_F(MonitoredAudioPlayerTest, TheMonitorModeAndMuteOfTheLiveEngineAreFollowed) {
    auto player = openPrepared();
    ASSERT_TRUE(player->play());
    monitoring.setMonitorMode(model::MonitorMode::side);
    rig.clock->runDue();
    const std::vector<float> side = render(*player, 2048);
    EXPECT_EQ(side[2047], (0.5f - 0.25f) / 2.0f);
    EXPECT_EQ(lastRight, -(0.5f - 0.25f) / 2.0f);
    monitoring.setMonitorMode(model::MonitorMode::stereo);
    monitoring.toggleChannelMute(model::OutputChannelMute::left);
    rig.clock->runDue();
    // Heard after the stage's 512-frame delay.
    const std::vector<float> muted = render(*player, 1024);
    EXPECT_EQ(muted[1023], 0.0f);
    EXPECT_EQ(lastRight, 0.25f);
    EXPECT_EQ(playerRunner->waiting(), 0u);
}

TEST_F(MonitoredAudioPlayerTest, ADeviceChangePausesReRoutes60msLaterAndResumesInPlace) {
    engine = std::make_unique<RealtimeEngine>(testing::nullOptions(RATE));
    devices = std::make_unique<EngineOutputDevices>(*engine, std::make_unique<TwoDevices>(), settings);
    devices->start(false);
    auto player = openPrepared();
    ASSERT_EQ(openedOn.back(), std::nullopt);
    ASSERT_TRUE(player->play());
    render(*player, 4800);
    rig.clock->advanceMs(50.0);
    const double position = player->currentTime();

    devices->selectDevice(std::string("alsa/Headphones"));
    rig.clock->runDue();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->routeNeedsRebuild());
    EXPECT_FALSE(player->stream()->isRunning());
    // A seek during the recovery becomes its position.
    rig.clock->advanceMs(59.0);
    EXPECT_EQ(player->routedDevice(), std::nullopt);
    rig.clock->advanceMs(1.0);
    EXPECT_EQ(player->routedDevice(), 2u);
    EXPECT_EQ(openedOn.back(), 2u);
    EXPECT_FALSE(player->routeNeedsRebuild());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->stream()->isRunning());
    EXPECT_NEAR(player->currentTime(), position, 1.0 / RATE);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MonitoredAudioPlayerTest, ASeekDuringARouteRecoveryBecomesItsPosition) {
    auto player = openPrepared();
    ASSERT_TRUE(player->play());
    render(*player, 4800);
    player->recoverOutput();
    player->setCurrentTime(0.75);
    EXPECT_TRUE(player->play());  // only remembered
    rig.clock->advanceMs(60.0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.75);
}

TEST_F(MonitoredAudioPlayerTest, ARouteChangeDuringAPendingSeekRestoresTheSeeksTarget) {
    auto player = openPrepared();
    player->setVolume(0.7f);
    ASSERT_TRUE(player->play());
    render(*player, 4800);
    player->setCurrentTime(0.6);
    rig.clock->advanceMs(5.0);
    player->recoverOutput();
    EXPECT_EQ(player->volume(), 0.7f);
    rig.clock->advanceMs(60.0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.6);
    EXPECT_EQ(player->volume(), 0.7f);
}

TEST_F(MonitoredAudioPlayerTest, AStreamThatWillNotStartIsReported) {
    refuseStarts = true;
    auto player = openPrepared();
    EXPECT_FALSE(player->play());
    EXPECT_EQ(errors, std::vector<std::string>({OUTPUT_DEVICE_START_FAILED}));
    EXPECT_FALSE(player->isPlaying());
}

}  // namespace
}  // namespace velmar::playback
