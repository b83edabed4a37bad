// The settings that change together, on a plain store: the multiband switch seeding its mid
// band, clamped band edits, the crossover and focus pairs, and the Smoothness starting points.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/setting_operations.h"

namespace velmar::settings {
namespace setting_operations_test {

TEST(SettingOperations, MultibandOnSeedsTheMidBandFromTheSingleBandColourInOneStep) {
    SettingsStore store;
    store.setDrive(0.4);
    store.setDriveCharacter("tube");
    store.setColorDrive2x(true);
    int checkpoints = 0;
    const Checkpoint checkpoint = [&] { ++checkpoints; };
    setSaturatorMultiband(store, true, checkpoint);
    EXPECT_EQ(checkpoints, 1);
    ASSERT_TRUE(store.saturatorMultiband());
    const auto& bands = store.saturatorBands();
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0].drive, 0.0);
    EXPECT_EQ(bands[0].character, "tape");
    EXPECT_EQ(bands[1].drive, 0.4);
    EXPECT_EQ(bands[1].mix, 1.0);
    EXPECT_EQ(bands[1].character, "tube");
    EXPECT_TRUE(bands[1].drive2x);
    EXPECT_EQ(bands[2].drive, 0.0);
    EXPECT_FALSE(bands[2].drive2x);
    setSaturatorMultiband(store, true, checkpoint);
    EXPECT_EQ(checkpoints, 1);
    // Off keeps the bands; on again with an active band leaves them.
    withSaturatorBand(store, 2, [](model::SaturatorBandSettings& b) { b.drive = 0.7; });
    setSaturatorMultiband(store, false, checkpoint);
    setSaturatorMultiband(store, true, checkpoint);
    EXPECT_EQ(checkpoints, 3);
    EXPECT_EQ(store.saturatorBands()[2].drive, 0.7);
}

TEST(SettingOperations, BandEditsAreClampedAndAnIndexOutsideTheListDoesNothing) {
    SettingsStore store;
    withSaturatorBand(store, 0, [](model::SaturatorBandSettings& b) { b.mix = 1.3; });
    EXPECT_EQ(store.saturatorBands()[0].mix, 1.0);
    withSaturatorBand(store, 1, [](model::SaturatorBandSettings& b) { b.trimDB = 24.0 * 0.75 - 12.0; });
    EXPECT_EQ(store.saturatorBands()[1].trimDB, 6.0);
    withSaturatorBand(store, 1, [](model::SaturatorBandSettings& b) { b.drive = -0.2; });
    EXPECT_EQ(store.saturatorBands()[1].drive, 0.0);
    const auto before = store.saturatorBands();
    withSaturatorBand(store, 3, [](model::SaturatorBandSettings& b) { b.drive = 0.5; });
    withSaturatorBand(store, -1, [](model::SaturatorBandSettings& b) { b.drive = 0.5; });
    EXPECT_EQ(store.saturatorBands(), before);
    SaturatorBandBinding binding = saturatorBinding(store, 2, &model::SaturatorBandSettings::drive, 0.25);
    binding.set(2.0);
    EXPECT_EQ(binding.get(), 1.0);
    EXPECT_EQ(saturatorBinding(store, 5, &model::SaturatorBandSettings::drive, 0.25).get(), 0.25);
}

TEST(SettingOperations, SoloBandCountsOnlyInMultibandAndInRange) {
    SettingsStore store;
    store.setSaturatorSoloBand(1);
    EXPECT_EQ(saturatorSoloIndex(store), std::nullopt);
    store.setSaturatorMultiband(true);
    EXPECT_EQ(saturatorSoloIndex(store), std::optional<int>(1));
    store.setSaturatorSoloBand(3);
    EXPECT_EQ(saturatorSoloIndex(store), std::nullopt);
}

TEST(SettingOperations, CrossoverAndFocusPairs) {
    struct Case {
        double low, high, storedLow, storedHigh;
    };
    SettingsStore store;
    for (const Case c : {Case{40, 500, 60, 800}, Case{900, 1000, 800, 1200}, Case{700, 20000, 700, 12000},
                         Case{300, 400, 300, 800}}) {
        setSaturatorCrossovers(store, c.low, c.high);
        EXPECT_EQ(store.saturatorXover1(), c.storedLow) << c.low << "/" << c.high;
        EXPECT_EQ(store.saturatorXover2(), c.storedHigh) << c.low << "/" << c.high;
    }
    for (const Case c : {Case{50, 60, 80, 120}, Case{9000, 10000, 8000, 12000}, Case{2000, 30000, 2000, 18000}}) {
        setSootheFocus(store, c.low, c.high);
        EXPECT_EQ(store.sootheLowHz(), c.storedLow) << c.low << "/" << c.high;
        EXPECT_EQ(store.sootheHighHz(), c.storedHigh) << c.low << "/" << c.high;
    }
}

TEST(SettingOperations, StartingPointsRaiseTheDepthAndAreRecognised) {
    SettingsStore store;
    int checkpoints = 0;
    const Checkpoint checkpoint = [&] { ++checkpoints; };
    store.setSoothe(0.2);
    applySoothePreset(store, "sibilance", checkpoint);
    EXPECT_EQ(checkpoints, 1);
    EXPECT_EQ(store.soothe(), 0.4);
    EXPECT_EQ(store.sootheStereo(), "mid");
    EXPECT_EQ(store.sootheResponse(), "fast");
    EXPECT_EQ(store.sootheLowHz(), 5000.0);
    store.setSoothe(0.7);
    applySoothePreset(store, "sibilance", checkpoint);
    EXPECT_EQ(store.soothe(), 0.7);
    applySoothePreset(store, "no such point", checkpoint);
    EXPECT_EQ(matchingSootheStartingPointId(store), std::optional<std::string_view>("full"));
    EXPECT_EQ(store.sootheStereo(), "linked");
    applySoothePreset(store, "boxy", checkpoint);
    EXPECT_EQ(matchingSootheStartingPointId(store), std::optional<std::string_view>("boxy"));
    store.setSootheLowHz(181.5);
    EXPECT_EQ(matchingSootheStartingPointId(store), std::nullopt);
}

}  // namespace setting_operations_test
}  // namespace velmar::settings
