// The headphone setup's hand-off to the render thread: what needs a build, the scheduler, the
// acknowledgement wait, the amounts and their delayed rebuild, failures.
#include "playback/monitoring/headphone_handoff.h"

#include <gtest/gtest.h>

#include "unit/playback/headphone_test_support.h"

namespace velmar::playback {
namespace headphone_handoff_test {

using testing::HeadphoneRig;

TEST(HeadphoneBuildScheduler, KeepsOnlyTheNewestWaitingBuild) {
    HeadphoneBuildScheduler scheduler;
    std::vector<int> ran;
    scheduler.submit([&] { ran.push_back(1); });
    scheduler.submit([&] { ran.push_back(2); });
    scheduler.submit([&] { ran.push_back(3); });
    EXPECT_EQ(ran, std::vector<int>({1}));
    scheduler.finishBuild();
    EXPECT_EQ(ran, std::vector<int>({1, 3}));
    scheduler.submit([&] { ran.push_back(4); });
    scheduler.dropWaiting();
    scheduler.finishBuild();
    EXPECT_EQ(ran, std::vector<int>({1, 3}));
    EXPECT_FALSE(scheduler.isBuilding());
}

TEST(HeadphoneHandoff, WithTheEngineStoppedABuildStartsAtOnceOnASettledStageAndPublishesTheSpare) {
    HeadphoneRig rig;
    // Published 1, never acknowledged, no render thread: the stage is settled on slot 1 first.
    velmar_realtime_publish_headphone_slot(rig.state, 1);
    rig.handoff->applyConfiguration();
    ASSERT_EQ(rig.runner->waiting(), 1u);
    EXPECT_EQ(rig.stage->renderSlot, 1);
    EXPECT_EQ(rig.stage->fadeTargetSlot, 1);
    EXPECT_EQ(rig.stage->fadePos, 1.0f);
    EXPECT_EQ(velmar_realtime_get_headphone_ack(rig.state), 1);
    EXPECT_TRUE(rig.handoff->reconfiguring());
    rig.runner->finishNext();
    EXPECT_EQ(rig.preparedMonitors.back(), rig.stage->monitors[0].get());
    EXPECT_EQ(rig.published(), 0);
    EXPECT_FALSE(rig.handoff->reconfiguring());
    EXPECT_EQ(rig.handoff->appliedSignature(), rig.handoff->configSignature(48000.0));
    ASSERT_EQ(rig.shownReadouts.size(), 1u);
}

// The readouts of a build come from the meter of the monitor it published; a build that lapsed or
// failed shows nothing.
TEST(HeadphoneHandoff, EachPublishedBuildShowsItsMonitorsMeterAndNoOtherBuildShowsAnything) {
    HeadphoneRig rig;
    rig.meterAfterPrepare = std::array<float, 3>{0.25f, -1.5f, 2.0f};
    rig.buildFirstMonitor();
    using Shown = std::vector<std::array<float, 3>>;
    EXPECT_EQ(rig.shownReadouts, Shown({{0.25f, -1.5f, 2.0f}}));

    // Two quick applies: the first lapses and shows nothing.
    rig.handoff->setCrossfeed(0.5);
    rig.meterAfterPrepare = std::array<float, 3>{1.0f, 3.0f, 4.5f};
    rig.handoff->setCrossfeed(0.6);
    rig.runner->finishNext();
    EXPECT_EQ(rig.shownReadouts.size(), 1u);
    rig.runner->finishNext();
    EXPECT_EQ(rig.shownReadouts, Shown({{0.25f, -1.5f, 2.0f}, {1.0f, 3.0f, 4.5f}}));
    EXPECT_EQ(rig.published(), 0);

    // A failed build keeps the published monitor and what is shown of it.
    rig.handoff->setImportedRoom(HeadphoneRoomAsset{"A1B2C3D4-0000-0000-0000-000000000001", "Damaged", 48000.0, 0});
    rig.runner->finishNext();
    ASSERT_TRUE(rig.handoff->configurationError().has_value());
    EXPECT_EQ(rig.shownReadouts.size(), 2u);
}

TEST(HeadphoneHandoff, AnUnchangedSignatureWithAPreparedMonitorBuildsNothing) {
    HeadphoneRig rig;
    rig.buildFirstMonitor();
    ASSERT_EQ(rig.prepared.size(), 1u);
    // Assigning the values held still runs each action.
    const int64_t generation = rig.handoff->configGeneration();
    rig.handoff->setCrossfeed(rig.handoff->crossfeed());
    rig.handoff->setRoom(rig.handoff->room());
    EXPECT_EQ(rig.handoff->configGeneration(), generation + 2);
    EXPECT_EQ(rig.runner->waiting(), 0u);
    EXPECT_FALSE(rig.handoff->reconfiguring());
    EXPECT_FALSE(rig.handoff->gainMatchRechecking());
}

TEST(HeadphoneHandoff, SwitchingMonitoringAloneNeverBuilds) {
    HeadphoneRig rig;
    rig.buildFirstMonitor();
    rig.handoff->setEnabled(true);
    EXPECT_EQ(rig.runner->waiting(), 0u);
    EXPECT_TRUE(velmar_realtime_get_headphone_enabled(rig.state));
    EXPECT_EQ(rig.handoff->activeRaw(), 1);
    rig.handoff->setEnabled(false);
    EXPECT_EQ(rig.runner->waiting(), 0u);
    EXPECT_FALSE(velmar_realtime_get_headphone_enabled(rig.state));
    EXPECT_EQ(rig.handoff->activeRaw(), 0);
}

TEST(HeadphoneHandoff, AnotherSourceOrRateOrARecheckRebuilds) {
    HeadphoneRig rig;
    rig.buildFirstMonitor();
    const auto rebuilds = [&](const std::function<void()>& change) {
        change();
        rig.handoff->applyConfiguration();
        const bool built = rig.runner->waiting() == 1;
        while (rig.runner->waiting() > 0) rig.runner->finishNext();
        return built;
    };
    EXPECT_TRUE(rebuilds([&] { rig.source = "2:song"; }));
    EXPECT_TRUE(rebuilds([&] { rig.rate = 44100.0; }));
    EXPECT_TRUE(rebuilds([&] { rig.handoff->recheck(); }));
    EXPECT_FALSE(rebuilds([] {}));
}

TEST(HeadphoneHandoff, TwoQuickAppliesPublishOnlyTheSecond) {
    HeadphoneRig rig;
    rig.buildFirstMonitor();
    rig.handoff->setCrossfeed(0.5);
    rig.handoff->setCrossfeed(0.6);
    ASSERT_EQ(rig.runner->waiting(), 1u);
    EXPECT_TRUE(rig.handoff->builder().hasWaiting());
    rig.runner->finishNext();  // the first, now stale: publishes nothing, starts the second
    EXPECT_EQ(rig.published(), 1);
    EXPECT_TRUE(rig.handoff->reconfiguring());
    ASSERT_EQ(rig.runner->waiting(), 1u);
    rig.runner->finishNext();
    EXPECT_EQ(rig.published(), 0);
    ASSERT_EQ(rig.prepared.size(), 3u);
    EXPECT_EQ(rig.prepared[1].preset.crossfeed, 0.5);
    EXPECT_EQ(rig.prepared[2].preset.crossfeed, 0.6);
    EXPECT_EQ(rig.preparedMonitors[2], rig.stage->monitors[0].get());
    EXPECT_NE(rig.handoff->appliedSignature().find("|0.60000|"), std::string::npos);
    EXPECT_FALSE(rig.handoff->reconfiguring());
}

TEST(HeadphoneHandoff, WhilePlayingABuildWaitsInTenMillisecondStepsForTheAcknowledgement) {
    HeadphoneRig rig;
    rig.buildFirstMonitor();  // slot 1 published
    rig.running = true;
    // The render thread has not faded to slot 1 yet.
    velmar_realtime_ack_headphone_slot(rig.state, 0);
    rig.handoff->setCrossfeed(0.2);
    EXPECT_EQ(rig.runner->waiting(), 0u);
    rig.clock->advanceMs(9.0);
    EXPECT_EQ(rig.runner->waiting(), 0u);
    // A newer apply during the wait: the older wait ends at its next step, the newer one waits.
    rig.handoff->setCrossfeed(0.3);
    rig.clock->advanceMs(30.0);  // 39 ms: steps at 10 (the older one ends, the newer begins), 20, 30
    EXPECT_EQ(rig.runner->waiting(), 0u);
    EXPECT_EQ(rig.stage->renderSlot, 0);  // nothing settled from the main thread while playing
    velmar_realtime_ack_headphone_slot(rig.state, 1);
    rig.clock->advanceMs(0.5);
    EXPECT_EQ(rig.runner->waiting(), 0u);
    rig.clock->advanceMs(0.5);  // the step at 40 ms
    ASSERT_EQ(rig.runner->waiting(), 1u);
    rig.runner->finishNext();
    EXPECT_EQ(rig.prepared.back().preset.crossfeed, 0.3);
    EXPECT_EQ(rig.prepared.size(), 2u);
    EXPECT_EQ(rig.published(), 0);
}

TEST(HeadphoneHandoff, TenRoomMixChangesStoreTenAmountPairsAndRebuildOnce018SecondsAfterTheLast) {
    HeadphoneRig rig;
    rig.buildFirstMonitor();
    rig.handoff->setEnabled(true);
    const int64_t generation = rig.handoff->configGeneration();
    for (int i = 1; i <= 10; ++i) {
        rig.handoff->setRoomMix(i / 20.0);
        EXPECT_EQ(velmar_realtime_get_headphone_room_mix(rig.state), static_cast<float>(i / 20.0));
        EXPECT_TRUE(rig.handoff->gainMatchRechecking());
        rig.clock->advanceMs(50.0);
    }
    EXPECT_EQ(rig.handoff->configGeneration(), generation);
    rig.clock->advanceMs(129.0);  // 179 ms after the last change
    EXPECT_EQ(rig.handoff->configGeneration(), generation);
    rig.clock->advanceMs(1.0);
    EXPECT_EQ(rig.handoff->configGeneration(), generation + 1);
    ASSERT_EQ(rig.runner->waiting(), 1u);
    EXPECT_TRUE(rig.handoff->gainMatchRechecking());
    rig.runner->finishNext();
    EXPECT_EQ(rig.prepared.back().preset.roomMix, 0.5);
    EXPECT_FALSE(rig.handoff->gainMatchRechecking());
    EXPECT_EQ(rig.clock->pending(), 0u);
}

TEST(HeadphoneHandoff, AmountsAreClampedAndNotANumberCountsAsOne) {
    HeadphoneRig rig;
    rig.handoff->setCorrectionAmount(1.7);
    rig.handoff->setRoomMix(std::nan(""));
    EXPECT_EQ(velmar_realtime_get_headphone_correction_amount(rig.state), 1.0f);
    EXPECT_EQ(velmar_realtime_get_headphone_room_mix(rig.state), 1.0f);
    rig.handoff->setCorrectionAmount(-0.5);
    EXPECT_EQ(velmar_realtime_get_headphone_correction_amount(rig.state), 0.0f);
    // Gain matching off: no recheck is waited for.
    rig.handoff->setEnabled(true);
    rig.handoff->setGainMatch(false);
    rig.handoff->setRoomMix(0.4);
    EXPECT_FALSE(rig.handoff->gainMatchRechecking());
}

TEST(HeadphoneHandoff, AFailingRoomShowsItsMessageTurnsMonitoringOffAndKeepsTheOldSlot) {
    HeadphoneRig rig;
    rig.buildFirstMonitor();
    const std::string applied = rig.handoff->appliedSignature();
    rig.handoff->setEnabled(true);
    rig.handoff->setImportedRoom(HeadphoneRoomAsset{"A1B2C3D4-0000-0000-0000-000000000001", "Damaged", 48000.0, 0});
    ASSERT_EQ(rig.runner->waiting(), 1u);
    rig.runner->finishNext();
    EXPECT_EQ(rig.handoff->configurationError(), std::string(HEADPHONE_ROOM_MISSING));
    EXPECT_FALSE(rig.handoff->enabled());
    EXPECT_FALSE(velmar_realtime_get_headphone_enabled(rig.state));
    EXPECT_EQ(rig.handoff->activeRaw(), 0);
    EXPECT_FALSE(rig.handoff->reconfiguring());
    EXPECT_EQ(rig.published(), 1);
    EXPECT_EQ(rig.handoff->appliedSignature(), applied);
    // Switching monitoring off started no build.
    EXPECT_EQ(rig.runner->waiting(), 0u);
    EXPECT_FALSE(rig.handoff->builder().isBuilding());
    // The next apply clears the message.
    rig.handoff->setImportedRoom(std::nullopt);
    EXPECT_FALSE(rig.handoff->configurationError().has_value());
}

TEST(HeadphoneHandoff, TheMeasuredStudioWithoutItsResponseTurnsMonitoringOffAndPublishesNothing) {
    if (BinauralRoomResponse::measuredRoomAvailable()) GTEST_SKIP() << "the measured studio's response is installed";
    HeadphoneRig rig;
    rig.buildFirstMonitor();
    rig.handoff->setEnabled(true);
    ASSERT_TRUE(velmar_realtime_get_headphone_enabled(rig.state));
    const live::HeadphoneMonitor& spare = *rig.stage->monitors[0];
    ASSERT_FALSE(spare.prepared);
    rig.handoff->setRoom(*BinauralRoomResponse::findModel(headphones::MEASURED_ROOM_ID));
    ASSERT_EQ(rig.runner->waiting(), 1u);
    rig.runner->finishNext();
    EXPECT_EQ(rig.handoff->configurationError(),
              std::string("The measured studio response is missing or damaged. Choose another room or reinstall the app."));
    EXPECT_FALSE(rig.handoff->enabled());
    EXPECT_FALSE(velmar_realtime_get_headphone_enabled(rig.state));
    EXPECT_EQ(rig.published(), 1);
    // The failed build never touched the spare monitor.
    EXPECT_FALSE(spare.prepared);
}

TEST(HeadphoneHandoff, AStaleFailureIsNotReported) {
    HeadphoneRig rig;
    rig.buildFirstMonitor();
    rig.handoff->setImportedRoom(HeadphoneRoomAsset{"A1B2C3D4-0000-0000-0000-000000000001", "Damaged", 48000.0, 0});
    rig.handoff->setImportedRoom(HeadphoneRoomAsset{"A1B2C3D4-0000-0000-0000-000000000002", "Booth", 48000.0, 4800});
    rig.runner->finishNext();
    EXPECT_FALSE(rig.handoff->configurationError().has_value());
    rig.runner->finishNext();
    EXPECT_EQ(rig.published(), 0);
}

TEST(HeadphoneHandoff, ABatchUpdateNeitherAppliesNorPublishes) {
    HeadphoneRig rig;
    rig.buildFirstMonitor();
    const int64_t generation = rig.handoff->configGeneration();
    rig.handoff->setBatchUpdate(true);
    rig.handoff->setCrossfeed(0.9);
    rig.handoff->setRoomMix(0.25);
    rig.handoff->setBatchUpdate(false);
    EXPECT_EQ(rig.handoff->configGeneration(), generation);
    EXPECT_EQ(rig.runner->waiting(), 0u);
    EXPECT_EQ(velmar_realtime_get_headphone_room_mix(rig.state), 1.0f);
    EXPECT_EQ(rig.clock->pending(), 0u);
}

TEST(HeadphoneHandoff, AnEqualProfileDoesNothingAndAnotherIsRememberedThenApplied) {
    HeadphoneRig rig;
    const int64_t generation = rig.handoff->configGeneration();
    rig.handoff->setProfile(HeadphoneProfile::none());
    EXPECT_EQ(rig.handoff->configGeneration(), generation);
    rig.handoff->setProfile(testing::namedProfile("hd650", "HD 650"));
    EXPECT_EQ(rig.remembered, std::vector<std::string>({"hd650"}));
    EXPECT_EQ(rig.handoff->configGeneration(), generation + 1);
    rig.handoff->setProfile(HeadphoneProfile::none());
    EXPECT_EQ(rig.remembered.size(), 1u);
}

TEST(HeadphoneHandoff, TheSnapshotCarriesLearnedValuesOnlyOnceTheMatchCompleted) {
    HeadphoneRig rig;
    rig.buildFirstMonitor();
    EXPECT_FALSE(rig.handoff->snapshot().learnedGainDB.has_value());
    live::HeadphoneMonitor& monitor = *rig.stage->monitors[1];
    monitor.gainMatchDB = 1.5;
    velmar_headphone_meter_report(monitor.meter, 0.0f, 0.0f, -4.0f, 1.0f, 2.0f);
    const HeadphoneMonitoringConfiguration snapshot = rig.handoff->snapshot();
    EXPECT_EQ(snapshot.learnedGainDB, -5.5f);
    EXPECT_EQ(snapshot.learnedReserveDB, 2.0f);
    EXPECT_EQ(snapshot.preset.id, ZERO_UUID);
    EXPECT_EQ(snapshot.preset.name, "Monitoring");
    // Equal setups compare equal.
    EXPECT_EQ(rig.handoff->snapshot(), snapshot);
}

// The build reads an imported room from the library folder named for it; the same room named
// in another folder is another build, and without an imported room the folder plays no part.
TEST(HeadphoneHandoff, AnImportedRoomIsBuiltFromTheFolderItsLibraryNamed) {
    HeadphoneRig rig;
    rig.buildFirstMonitor();
    rig.handoff->setImportedRoomDirectory("/rooms/first");
    EXPECT_EQ(rig.runner->waiting(), 0u);
    EXPECT_EQ(rig.handoff->snapshot().importedRoomDirectory, "");
    const HeadphoneRoomAsset room{"A1B2C3D4-0000-0000-0000-000000000002", "Booth", 48000.0, 480};
    rig.handoff->setImportedRoom(room);
    ASSERT_EQ(rig.runner->waiting(), 1u);
    rig.runner->finishNext();
    EXPECT_EQ(rig.prepared.back().importedRoomDirectory, "/rooms/first");

    rig.handoff->setImportedRoomDirectory("/rooms/second");
    rig.handoff->setImportedRoom(room);
    ASSERT_EQ(rig.runner->waiting(), 1u);
    rig.runner->finishNext();
    EXPECT_EQ(rig.prepared.back().importedRoomDirectory, "/rooms/second");
    rig.handoff->setImportedRoom(room);
    EXPECT_EQ(rig.runner->waiting(), 0u) << "same room, same folder";
}

}  // namespace
}  // namespace velmar::playback
