// Listening presets (capture, recall, apply) and the translation check over the headphone setup
// and the monitor mode.
#include "playback/monitoring/translation_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "playback/monitoring/monitoring_controls.h"
#include "unit/playback/headphone_test_support.h"

namespace velmar::playback {
namespace translation_check_test {

using model::MonitorMode;
using model::OutputChannelMute;
using testing::HeadphoneRig;

const HeadphoneRoomAsset STUDIO_ROOM{"5E0C1D2A-7B3F-4E11-9C6D-0123456789AB", "My studio", 48000.0, 96000};

// Every field but the id (a new one per capture).
void expectSameSetup(HeadphoneListeningPreset actual, HeadphoneListeningPreset expected) {
    actual.id.clear();
    expected.id.clear();
    EXPECT_EQ(actual, expected);
}

class TranslationCheckTest : public ::testing::Test {
protected:
    TranslationCheckTest() : monitoring(MonitoringHost{}) {
        rig.library = {STUDIO_ROOM};
        TranslationCheckHost host;
        host.headphones = rig.handoff.get();
        host.monitoring = &monitoring;
        host.playingReference = [this] { return playingReference; };
        host.isPlaying = [this] { return playing; };
        host.pause = [this] { calls.push_back("pause"), playing = false; };
        host.play = [this] { calls.push_back("play"), playing = true; };
        host.switchTo = [this](bool mastered) {
            calls.push_back(mastered ? "mastered" : "unprocessed");
            playingReference = false;
        };
        host.stopCurrentAudition = [this] { calls.push_back("stop audition"); };
        check = std::make_unique<TranslationCheck>(std::move(host));
    }

    // The listener's own setup: monitoring off, an imported room, everything away from default.
    void listenersSetup() {
        HeadphoneHandoff& h = *rig.handoff;
        h.setProfile(testing::namedProfile("hd650", "HD 650"));
        h.setImportedRoom(STUDIO_ROOM);
        h.setSpeakerSetup(HeadphoneSpeakerSetup::wide);
        h.setRoomCharacter(HeadphoneRoomCharacter::ambient);
        h.setCrossfeed(0.2);
        h.setTrimDB(-3.0);
        h.setCorrectionAmount(0.7);
        h.setRoomMix(0.4);
        h.setGainMatch(false);
        h.setProgramMatch(false);
        h.setCalibration(HeadphoneCalibration{40.0, 16000.0, 9.0, 1.5, -1.0, 2.0});
        monitoring.toggleChannelMute(OutputChannelMute::left);
        while (rig.runner->waiting() > 0) rig.runner->finishNext();
        rig.clock->runAll();
        while (rig.runner->waiting() > 0) rig.runner->finishNext();
    }

    HeadphoneRig rig;
    MonitoringControls monitoring;
    std::unique_ptr<TranslationCheck> check;
    bool playingReference = false;
    bool playing = false;
    std::vector<std::string> calls;
};

TEST_F(TranslationCheckTest, PresetNamesAreTrimmedAndCutTo80Characters) {
    EXPECT_EQ(rig.handoff->preset("  Mixing room \n").name, "Mixing room");
    std::string long_name;
    for (int i = 0; i < 100; ++i) long_name += "\xC3\xA9";  // é, two bytes each
    EXPECT_EQ(rig.handoff->preset(long_name).name, long_name.substr(0, 160));
    // Nothing is validated on capture: an empty name gives an invalid preset.
    EXPECT_FALSE(rig.handoff->preset(" \n").isValid());
    EXPECT_TRUE(rig.handoff->preset("A").isValid());
    EXPECT_NE(rig.handoff->preset("A").id, rig.handoff->preset("A").id);
}

TEST_F(TranslationCheckTest, RecallingAPresetWhoseRoomIsMissingReportsItAndChangesNothing) {
    listenersSetup();
    HeadphoneListeningPreset saved = rig.handoff->preset("Studio");
    saved.importedRoomID = "5E0C1D2A-7B3F-4E11-9C6D-FFFFFFFFFFFF";
    saved.crossfeed = 0.9;
    const int64_t generation = rig.handoff->configGeneration();
    rig.handoff->recallPreset(saved);
    EXPECT_EQ(rig.handoff->configurationError(),
              std::string("The saved room response is missing or damaged. Choose another room or import it again."));
    EXPECT_EQ(rig.handoff->configGeneration(), generation);
    EXPECT_EQ(rig.handoff->crossfeed(), 0.2);
}

TEST_F(TranslationCheckTest, RecallAppliesAValidPresetInOneBuildAndIgnoresAnInvalidOne) {
    listenersSetup();
    HeadphoneListeningPreset saved = rig.handoff->preset("Studio");
    rig.handoff->setImportedRoom(std::nullopt);
    rig.handoff->setCrossfeed(0.5);
    while (rig.runner->waiting() > 0) rig.runner->finishNext();

    HeadphoneListeningPreset invalid = saved;
    invalid.trimDB = 25.0;
    const int64_t generation = rig.handoff->configGeneration();
    rig.handoff->recallPreset(invalid);
    EXPECT_EQ(rig.handoff->configGeneration(), generation);

    const size_t builds = rig.prepared.size();
    rig.handoff->recallPreset(saved);
    EXPECT_EQ(rig.handoff->configGeneration(), generation + 1);
    EXPECT_EQ(rig.handoff->importedRoom(), STUDIO_ROOM);
    EXPECT_EQ(rig.handoff->crossfeed(), 0.2);
    EXPECT_EQ(velmar_realtime_get_headphone_correction_amount(rig.state), 0.7f);
    EXPECT_EQ(velmar_realtime_get_headphone_room_mix(rig.state), 0.4f);
    ASSERT_EQ(rig.runner->waiting(), 1u);
    rig.runner->finishNext();
    EXPECT_EQ(rig.prepared.size(), builds + 1);
}

TEST_F(TranslationCheckTest, CarFromMonitoringOffUsesTheBuiltInCarRoomAndKeepsTheListenersOwnValues) {
    listenersSetup();
    const HeadphoneListeningPreset own = rig.handoff->preset("own");
    check->select(TranslationPerspective::car);

    ASSERT_TRUE(check->baseline().has_value());
    EXPECT_EQ(check->baseline()->preset.name, "Before translation");
    EXPECT_EQ(check->perspective(), TranslationPerspective::car);
    HeadphoneHandoff& h = *rig.handoff;
    EXPECT_TRUE(h.enabled());
    EXPECT_EQ(h.room().id, "car");
    EXPECT_FALSE(h.importedRoom().has_value());
    EXPECT_EQ(h.speakerSetup(), HeadphoneSpeakerSetup::reference);
    EXPECT_EQ(h.roomCharacter(), HeadphoneRoomCharacter::natural);
    EXPECT_EQ(h.roomMix(), 1.0);
    EXPECT_TRUE(h.gainMatch());
    EXPECT_TRUE(h.programMatch());
    EXPECT_EQ(h.profile(), own.profile);
    EXPECT_EQ(h.crossfeed(), own.crossfeed);
    EXPECT_EQ(h.trimDB(), own.trimDB);
    EXPECT_EQ(h.correctionAmount(), own.correctionAmount);
    EXPECT_EQ(h.calibration(), own.calibration);
    EXPECT_EQ(monitoring.monitorMode(), MonitorMode::stereo);
    EXPECT_EQ(monitoring.channelMute(), OutputChannelMute::none);
    EXPECT_EQ(calls, std::vector<std::string>({"stop audition"}));

    // Back to normal: the listener's own setup, monitoring off, the imported room, the mute.
    check->select(TranslationPerspective::normal);
    EXPECT_FALSE(h.enabled());
    expectSameSetup(h.preset("own"), own);
    EXPECT_EQ(monitoring.channelMute(), OutputChannelMute::left);
    EXPECT_EQ(check->perspective(), TranslationPerspective::normal);

    check->select(TranslationPerspective::club);
    check->end();
    EXPECT_FALSE(check->perspective().has_value());
    EXPECT_FALSE(check->baseline().has_value());
    EXPECT_FALSE(h.enabled());
    expectSameSetup(h.preset("own"), own);
    EXPECT_EQ(monitoring.monitorMode(), MonitorMode::stereo);
    EXPECT_EQ(monitoring.channelMute(), OutputChannelMute::left);
}

// Whatever was heard, `normal` and the end of the check give back exactly the listener's setup:
// the preset, the imported room, monitoring on or off, the monitor mode and the muted channel.
TEST_F(TranslationCheckTest, NormalAndEndingRestoreTheBaselineAfterEveryPerspective) {
    struct Listening {
        HeadphoneListeningPreset preset;
        std::optional<HeadphoneRoomAsset> imported;
        bool enabled;
        MonitorMode mode;
        OutputChannelMute mute;
    };
    const auto heard = [&] {
        HeadphoneListeningPreset preset = rig.handoff->preset("own");
        preset.id.clear();
        return Listening{preset, rig.handoff->importedRoom(), rig.handoff->enabled(), monitoring.monitorMode(),
                         monitoring.channelMute()};
    };
    const auto expectHeard = [&](const Listening& expected) {
        const Listening now = heard();
        EXPECT_EQ(now.preset, expected.preset);
        EXPECT_EQ(now.imported, expected.imported);
        EXPECT_EQ(now.enabled, expected.enabled);
        EXPECT_EQ(now.mode, expected.mode);
        EXPECT_EQ(now.mute, expected.mute);
    };
    listenersSetup();
    // Two listeners: monitoring off on an imported room with the left channel muted; monitoring
    // on a built-in room in side mode.
    const std::function<void()> baselines[] = {
        [] {},
        [&] {
            rig.handoff->setEnabled(true);
            rig.handoff->setImportedRoom(std::nullopt);
            rig.handoff->setRoom(*BinauralRoomResponse::findModel("nearfield"));
            monitoring.setMonitorMode(MonitorMode::side);
        },
    };
    for (size_t b = 0; b < std::size(baselines); ++b) {
        baselines[b]();
        const Listening own = heard();
        for (const TranslationPerspective perspective :
             {TranslationPerspective::mono, TranslationPerspective::nearfield, TranslationPerspective::car,
              TranslationPerspective::club}) {
            SCOPED_TRACE(std::string("listener ") + std::to_string(b) + ", " + translationPerspectiveText(perspective));
            check->select(perspective);
            check->select(TranslationPerspective::normal);
            expectHeard(own);
            check->select(perspective);
            check->end();
            expectHeard(own);
            EXPECT_FALSE(check->perspective().has_value());
        }
    }
}

TEST_F(TranslationCheckTest, MonoKeepsTheHeadphoneSetupAndEndingRestoresTheMode) {
    listenersSetup();
    rig.handoff->setEnabled(true);
    monitoring.setMonitorMode(MonitorMode::side);
    const HeadphoneListeningPreset own = rig.handoff->preset("own");
    check->select(TranslationPerspective::mono);
    EXPECT_EQ(monitoring.monitorMode(), MonitorMode::mono);
    EXPECT_TRUE(monitoring.monoCheckEnabled());
    EXPECT_TRUE(rig.handoff->enabled());
    expectSameSetup(rig.handoff->preset("own"), own);
    check->end();
    EXPECT_EQ(monitoring.monitorMode(), MonitorMode::side);
}

TEST_F(TranslationCheckTest, BeginningTwiceKeepsTheFirstBaselineAndEndingWithoutACheckDoesNothing) {
    const int64_t generation = rig.handoff->configGeneration();
    check->end();
    EXPECT_EQ(rig.handoff->configGeneration(), generation);
    EXPECT_FALSE(check->perspective().has_value());

    check->begin();
    EXPECT_EQ(check->perspective(), TranslationPerspective::normal);
    rig.handoff->setCrossfeed(0.8);
    check->begin();
    EXPECT_EQ(check->baseline()->preset.crossfeed, 0.35);
    check->end();
    EXPECT_EQ(rig.handoff->crossfeed(), 0.35);
}

TEST_F(TranslationCheckTest, APerspectiveChosenOnTheReferenceSwitchesToTheMasterStillPlaying) {
    playingReference = true;
    playing = true;
    check->select(TranslationPerspective::nearfield);
    EXPECT_EQ(calls, std::vector<std::string>({"pause", "mastered", "play", "stop audition"}));
    EXPECT_TRUE(playing);
    EXPECT_EQ(rig.handoff->room().id, "nearfield");

    calls.clear();
    playingReference = true;
    playing = false;
    check->select(TranslationPerspective::normal);
    EXPECT_EQ(calls, std::vector<std::string>({"pause", "mastered", "stop audition"}));
}

TEST(TranslationPerspectiveText, RawValuesAndRooms) {
    for (auto [perspective, text, room] : {std::tuple{TranslationPerspective::normal, "normal", false},
                                           std::tuple{TranslationPerspective::mono, "mono", false},
                                           std::tuple{TranslationPerspective::nearfield, "nearfield", true},
                                           std::tuple{TranslationPerspective::car, "car", true},
                                           std::tuple{TranslationPerspective::club, "club", true}}) {
        EXPECT_STREQ(translationPerspectiveText(perspective), text);
        EXPECT_EQ(translationPerspectiveFromText(text), perspective);
        EXPECT_EQ(isRoomPerspective(perspective), room);
        if (room) {
            EXPECT_NE(BinauralRoomResponse::findModel(text), nullptr);
        }
    }
    EXPECT_FALSE(translationPerspectiveFromText("Car").has_value());
}

}  // namespace
}  // namespace velmar::playback
