// Custom presets on the application model with a manual clock: applying stored settings (what
// stays, what ends, the scan that was running), the older records' forms, and the store's
// operations with their texts, undo steps, order and the modified mark after each settings pass.
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/app_model.h"
#include "model/documents/custom_preset.h"
#include "model/processing/master_target.h"
#include "scheduling/manual_scheduler.h"
#include "support/faulty_folder.h"
#include "support/offline_model.h"

namespace custom_presets_test {

using namespace velmar;

class PresetModel final : public document::AppModel {
public:
    using AppModel::AppModel;
    using AppModel::applyCustomPresetSettings;
    int passes = 0;

protected:
    void syncRTParams() override {
        ++passes;
        AppModel::syncRTParams();
    }
};

class CustomPresetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        m = std::make_unique<PresetModel>(test::offlineModelServices(prefs.get(), &clock, dir.path()));
        clock.runAll();
        m->passes = 0;
    }

    settings::SettingsStore& s() { return m->settings(); }
    size_t undoSteps() const { return m->history().undoStack().size(); }
    // A stored preset saved long ago.
    static model::CustomPreset storedPreset(const std::string& name, double updatedAt,
                                            const model::CustomPresetSettings& settings) {
        return model::CustomPreset{model::Uuid::random(), name, model::Date{updatedAt}, model::Date{updatedAt}, settings};
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const model::CustomPreset& p : m->customPresets()) out.push_back(p.name);
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
    std::unique_ptr<PresetModel> m;
};

model::ResonanceNotch presetNotch(const std::string& id, double hz) {
    model::ResonanceNotch n;
    n.id = id;
    n.freqHz = hz;
    n.depthDB = 3.0;
    return n;
}

TEST_F(CustomPresetsTest, CaptureThenApplyKeepsEverySettingButTheWidthTheGroupsTheAidsAndTheScan) {
    // Settings away from their start values, all within the ranges applying keeps.
    s().setTarget(*model::MasterTarget::withID("club"));
    s().setIntensity(0.7);
    s().setCompression2(0.4);
    s().setCompressionMode2("glue");
    s().setWidthPct(120.0);
    s().setWidthLowPct(90.0);
    s().setWidthHighPct(130.0);
    s().setBassMono(80.0);
    s().setDrive(0.3);
    s().setDriveCharacter("tube");
    s().setSoothe(0.2);
    s().setSootheLowHz(3000.0);
    s().setSootheHighHz(12000.0);
    s().setDynEqMidAmt(0.3);
    s().setDynEqFreq({90.0, 310.0, 1400.0, 2900.0, 5100.0, 9000.0});
    s().setFadeOut(2.0);
    s().setProcessingRevision(2);
    s().setResonanceNotches({presetNotch("n1", 440.0)});
    s().setCharacterEnabled(false);
    s().setDynamicsEnabled(false);
    s().setColorEnabled(false);
    // Listening aids on, and a scan running with results of an earlier one shown.
    s().setClarityDeltaListen(true);
    s().setSootheDeltaListen(true);
    s().setResonanceListenID(std::string("n1"));
    s().setSootheSoloBand(2);
    s().setDynEqSoloBand(3);
    s().setDynEqDeltaListen(true);
    s().setResonanceScanResults(std::vector<model::ResonanceNotch>{presetNotch("p1", 2500.0)});
    s().setResonanceScanFoundCount(1);
    s().setResonanceScanRunning(true);
    const int scanGeneration = s().resonanceScanGeneration();
    clock.runAll();
    m->passes = 0;
    const size_t steps = undoSteps();

    const model::CustomPresetSettings captured = m->currentCustomPresetSettings();
    m->applyCustomPresetSettings(captured);

    model::CustomPresetSettings expected = captured;
    expected.widthPct = 100.0;
    expected.characterEnabled = true;
    expected.dynamicsEnabled = true;
    EXPECT_EQ(m->currentCustomPresetSettings(), expected);
    EXPECT_EQ(s().target().id, "club");
    EXPECT_FALSE(s().colorEnabled());  // the processor's own switch stays as captured
    EXPECT_FALSE(s().clarityDeltaListen());
    EXPECT_FALSE(s().sootheDeltaListen());
    EXPECT_FALSE(s().resonanceListenID());
    EXPECT_FALSE(s().sootheSoloBand());
    EXPECT_FALSE(s().dynEqSoloBand());
    EXPECT_FALSE(s().dynEqDeltaListen());
    EXPECT_FALSE(s().resonanceScanResults());
    EXPECT_FALSE(s().resonanceScanFoundCount());
    EXPECT_FALSE(s().resonanceScanRunning());
    EXPECT_EQ(s().resonanceScanGeneration(), scanGeneration + 1);
    // No undo step and no pass of its own: the settings pass comes on the next turn.
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(m->passes, 0);
    clock.runAll();
    EXPECT_EQ(m->passes, 1);

    // The scan that was running reports under its old generation and is dropped.
    m->setStatus("Scanning for resonances\u2026");
    m->applyResonanceScan(std::vector<model::ResonanceNotch>{presetNotch("late", 3100.0)}, scanGeneration,
                          dir.filePath("song.wav").toStdString());
    EXPECT_FALSE(s().resonanceScanResults());
    EXPECT_FALSE(s().resonanceScanFoundCount());
    EXPECT_EQ(m->status(), "Scanning for resonances\u2026");
}

TEST_F(CustomPresetsTest, OlderRecordsComeInInTheCurrentForm) {
    // The oldest form: only the required fields.
    s().setCompression2(0.5);
    s().setCompressionMode2("glue");
    for (auto set : {&settings::SettingsStore::setToneEnabled, &settings::SettingsStore::setStereoEnabled,
                     &settings::SettingsStore::setCharacterEnabled, &settings::SettingsStore::setColorEnabled,
                     &settings::SettingsStore::setDynamicsEnabled, &settings::SettingsStore::setLoudnessEnabled,
                     &settings::SettingsStore::setCleanupEnabled, &settings::SettingsStore::setSmoothnessEnabled,
                     &settings::SettingsStore::setStaticCutsEnabled, &settings::SettingsStore::setAirEnabled,
                     &settings::SettingsStore::setCompressionEnabled, &settings::SettingsStore::setLowEndLevelerEnabled,
                     &settings::SettingsStore::setImpactEnabled}) {
        (s().*set)(false);
    }
    model::CustomPresetSettings oldest;
    oldest.targetID = "streaming";
    m->applyCustomPresetSettings(oldest);
    EXPECT_EQ(s().compression2(), 0.0);
    EXPECT_EQ(s().compressionMode2(), "punchy");
    for (auto on : {&settings::SettingsStore::toneEnabled, &settings::SettingsStore::stereoEnabled,
                    &settings::SettingsStore::characterEnabled, &settings::SettingsStore::colorEnabled,
                    &settings::SettingsStore::dynamicsEnabled, &settings::SettingsStore::loudnessEnabled,
                    &settings::SettingsStore::cleanupEnabled, &settings::SettingsStore::smoothnessEnabled,
                    &settings::SettingsStore::staticCutsEnabled, &settings::SettingsStore::airEnabled,
                    &settings::SettingsStore::compressionEnabled, &settings::SettingsStore::lowEndLevelerEnabled,
                    &settings::SettingsStore::impactEnabled}) {
        EXPECT_TRUE((s().*on)());
    }

    // Four Dynamic EQ bands sit at bands 1, 2, 4 and 6 of six.
    model::CustomPresetSettings four = oldest;
    four.dynEqFreq = std::vector<double>{90.0, 310.0, 2900.0, 9000.0};
    m->applyCustomPresetSettings(four);
    EXPECT_EQ(s().dynEqFreq(), (std::vector<double>{90.0, 310.0, 1500.0, 2900.0, 5000.0, 9000.0}));

    // A built-in target by its id; an id no target has keeps the target.
    model::CustomPresetSettings club = oldest;
    club.targetID = "club";
    m->applyCustomPresetSettings(club);
    EXPECT_EQ(s().target().id, "club");
    EXPECT_EQ(s().target().lufs, -7.0);
    EXPECT_EQ(s().target().ceilingDBTP, -0.3);
    model::CustomPresetSettings nothing = oldest;
    nothing.targetID = "nothing";
    m->applyCustomPresetSettings(nothing);
    EXPECT_EQ(s().target().id, "club");
}

TEST_F(CustomPresetsTest, SavingTrimsTheNameStoresTheListAndMakesThePresetActive) {
    m->saveCustomPreset("  Warm\n");
    ASSERT_EQ(m->customPresets().size(), 1u);
    const model::CustomPreset saved = m->customPresets()[0];
    EXPECT_EQ(saved.name, "Warm");
    EXPECT_EQ(saved.createdAt, saved.updatedAt);
    EXPECT_EQ(saved.settings, m->currentCustomPresetSettings());
    EXPECT_EQ(m->activeCustomPresetID(), std::optional<model::Uuid>(saved.id));
    EXPECT_FALSE(m->isCustomPresetModified());
    EXPECT_EQ(m->status(), "Saved preset: Warm.");
    clock.advanceMs(3199);
    EXPECT_EQ(m->status(), "Saved preset: Warm.");
    clock.advanceMs(1);
    EXPECT_EQ(m->status(), document::RESTING_STATUS);
    // The whole list is in the preferences.
    model::CustomPresetStore stored(*prefs);
    EXPECT_EQ(stored.load(), m->customPresets());
}

// Saving while another preset is active and drifted makes the new one active and unmodified.
TEST_F(CustomPresetsTest, SavingClearsTheModifiedStateOfTheActivePreset) {
    s().setDrive(0.2);
    m->saveCustomPreset("First");
    const model::Uuid first = *m->activeCustomPresetID();
    s().setDrive(0.4);
    clock.runAll();
    ASSERT_TRUE(m->isCustomPresetModified());
    m->saveCustomPreset("Second");
    ASSERT_EQ(m->customPresets().size(), 2u);
    EXPECT_NE(m->activeCustomPresetID(), std::optional<model::Uuid>(first));
    EXPECT_FALSE(m->isCustomPresetModified());
    clock.runAll();  // the sync after it finds the live settings equal to the new preset's
    EXPECT_FALSE(m->isCustomPresetModified());
}

TEST_F(CustomPresetsTest, ABlankNameChangesNothingAndItsTextStays) {
    m->saveCustomPreset("Keep");
    m->setIsCustomPresetModified(true);
    const std::vector<model::CustomPreset> before = m->customPresets();
    const auto active = m->activeCustomPresetID();
    for (const char* blank : {"   ", "", " \t\n "}) {
        m->saveCustomPreset(blank);
        EXPECT_EQ(m->status(), "Preset needs a name.") << '"' << blank << '"';
        m->renameCustomPreset(before[0], blank);
        EXPECT_EQ(m->status(), "Preset needs a name.");
    }
    EXPECT_EQ(m->customPresets(), before);
    EXPECT_EQ(m->activeCustomPresetID(), active);
    EXPECT_TRUE(m->isCustomPresetModified());
    EXPECT_EQ(model::CustomPresetStore(*prefs).load(), before);
    // No timer takes the text away (the save's own reset finds another text and leaves it).
    clock.advanceMs(60000);
    EXPECT_EQ(m->status(), "Preset needs a name.");
}

TEST_F(CustomPresetsTest, TwoSavesOfOneNameKeepTwoPresetsNewerFirst) {
    m->saveCustomPreset("Warm");
    const model::Uuid first = *m->activeCustomPresetID();
    m->saveCustomPreset("Warm");
    const model::Uuid second = *m->activeCustomPresetID();
    ASSERT_EQ(m->customPresets().size(), 2u);
    EXPECT_NE(first, second);
    EXPECT_EQ(m->customPresets()[0].id, second);
    EXPECT_EQ(m->customPresets()[1].id, first);
}

TEST_F(CustomPresetsTest, LoadingIsOneUndoStepAndTheNextPassesTellWhetherTheSettingsLeftIt) {
    s().setIntensity(0.5);
    s().setDrive(0.1);
    m->saveCustomPreset("Soft");
    const model::CustomPreset soft = m->customPresets()[0];
    s().setIntensity(0.9);
    s().setDrive(0.6);
    s().setWidthLowPct(120.0);
    clock.runAll();
    const model::MasteringState before = m->currentMasteringState();
    const size_t steps = undoSteps();

    m->loadCustomPreset(soft);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(s().drive(), 0.1);
    EXPECT_EQ(m->status(), "Loaded preset: Soft.");
    EXPECT_EQ(m->activeCustomPresetID(), std::optional<model::Uuid>(soft.id));
    clock.runAll();
    EXPECT_FALSE(m->isCustomPresetModified());
    // Beyond the tolerance the next pass marks the preset modified; back within it, not.
    s().setIntensity(0.511);
    clock.runAll();
    EXPECT_TRUE(m->isCustomPresetModified());
    s().setIntensity(0.509);
    clock.runAll();
    EXPECT_FALSE(m->isCustomPresetModified());

    m->undo();
    EXPECT_EQ(m->currentMasteringState(), before);
}

TEST_F(CustomPresetsTest, UpdateAndRevertWorkOnTheActivePresetOnly) {
    m->updateActiveCustomPreset();
    m->revertToActiveCustomPreset();
    EXPECT_EQ(m->status(), document::RESTING_STATUS);  // nothing active: silent
    EXPECT_EQ(undoSteps(), 0u);

    const model::CustomPreset older = storedPreset("Older", 100.0, m->currentCustomPresetSettings());
    m->setCustomPresets({older});
    s().setDrive(0.2);
    m->saveCustomPreset("Mine");
    const model::Uuid mine = *m->activeCustomPresetID();
    const model::Date savedAt = m->customPresets()[0].updatedAt;

    s().setDrive(0.4);
    clock.runAll();
    EXPECT_TRUE(m->isCustomPresetModified());
    m->revertToActiveCustomPreset();
    EXPECT_EQ(s().drive(), 0.2);
    EXPECT_EQ(m->status(), "Reverted to preset: Mine.");
    m->undo();
    EXPECT_EQ(s().drive(), 0.4);

    // Update: the preset takes the live settings and a new date, and keeps its place.
    m->setCustomPresets({older, m->customPresets()[0]});
    m->updateActiveCustomPreset();
    ASSERT_EQ(m->customPresets().size(), 2u);
    EXPECT_EQ(m->customPresets()[1].id, mine);
    EXPECT_EQ(m->customPresets()[1].settings.drive, 0.4);
    EXPECT_GE(m->customPresets()[1].updatedAt.secondsSinceReferenceDate, savedAt.secondsSinceReferenceDate);
    EXPECT_FALSE(m->isCustomPresetModified());
    EXPECT_EQ(m->status(), "Updated preset: Mine.");
    EXPECT_EQ(model::CustomPresetStore(*prefs).load()[0].id, mine);  // sorted when read again
}

TEST_F(CustomPresetsTest, RenamingMovesThePresetToTheHeadAndDeletingTheActiveOneClearsIt) {
    const model::CustomPresetSettings settings = m->currentCustomPresetSettings();
    const model::CustomPreset a = storedPreset("A", 300.0, settings);
    const model::CustomPreset b = storedPreset("B", 200.0, settings);
    const model::CustomPreset c = storedPreset("C", 100.0, settings);
    m->setCustomPresets({a, b, c});
    m->loadCustomPreset(b);
    m->setIsCustomPresetModified(true);

    m->renameCustomPreset(c, " Bright ");
    EXPECT_EQ(names(), (std::vector<std::string>{"Bright", "A", "B"}));
    EXPECT_EQ(m->status(), "Renamed preset: Bright.");
    EXPECT_EQ(m->activeCustomPresetID(), std::optional<model::Uuid>(b.id));
    EXPECT_TRUE(m->isCustomPresetModified());

    // Another preset's deletion leaves the active one; the active one's clears it.
    m->deleteCustomPreset(a);
    EXPECT_EQ(names(), (std::vector<std::string>{"Bright", "B"}));
    EXPECT_EQ(m->status(), "Deleted preset: A.");
    EXPECT_EQ(m->activeCustomPresetID(), std::optional<model::Uuid>(b.id));
    const size_t steps = undoSteps();
    m->deleteCustomPreset(b);
    EXPECT_EQ(names(), (std::vector<std::string>{"Bright"}));
    EXPECT_EQ(m->status(), "Deleted preset: B.");
    EXPECT_FALSE(m->activeCustomPresetID());
    EXPECT_FALSE(m->isCustomPresetModified());
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(names(), std::vector<std::string>{model::CustomPresetStore(*prefs).load()[0].name});
}

TEST_F(CustomPresetsTest, AnOlderPresetsCharacterSwitchAloneDoesNotMarkItModified) {
    model::CustomPresetSettings older = m->currentCustomPresetSettings();
    older.characterEnabled = false;
    older.cleanupEnabled.reset();
    const model::CustomPreset preset = storedPreset("Old", 100.0, older);
    m->setCustomPresets({preset});
    m->loadCustomPreset(preset);
    clock.runAll();
    EXPECT_TRUE(s().characterEnabled());
    EXPECT_FALSE(s().cleanupEnabled());
    EXPECT_FALSE(m->isCustomPresetModified());

    // Beside a cleanup switch the group switch counts.
    older.cleanupEnabled = true;
    const model::CustomPreset current = storedPreset("Current", 100.0, older);
    m->setCustomPresets({current});
    m->loadCustomPreset(current);
    clock.runAll();
    EXPECT_TRUE(m->isCustomPresetModified());
}


// On a read-only disk no preset operation announces success: each says why the list is not
// kept, the list in memory stays as changed and is marked unsaved.
TEST_F(CustomPresetsTest, EveryOperationOnAReadOnlyDiskSaysThePresetWasNotSaved) {
    const QString folder = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    bool unsupported = false;
    const std::string failures = velmar::test::inFaultyFolder(
        folder.toStdString(),
        [&](velmar::test::FaultyFolder& disk) -> std::string {
            QSettings locked(QString::fromStdString(disk.path() + "/prefs.ini"), QSettings::IniFormat);
            scheduling::ManualScheduler lockedClock;
            PresetModel model(test::offlineModelServices(&locked, &lockedClock, dir.path()));
            lockedClock.runAll();
            model.saveCustomPreset("Before");
            if (model.status() != "Saved preset: Before.") return "the first save said " + model.status();
            if (!disk.makeReadOnly()) return "the disk could not be made read-only";
            const std::string refused = "The preset could not be saved: the disk holding the preferences is read-only.";
            std::string failed;
            const auto expectRefused = [&](const char* what) {
                if (model.status() != refused) failed += std::string(what) + " said '" + model.status() + "'; ";
                if (!model.customPresetsUnsaved()) failed += std::string(what) + " left the list marked saved; ";
            };
            model.saveCustomPreset("Warm");
            expectRefused("saving");
            if (model.customPresets().size() != 2) failed += "the refused preset is gone from the list; ";
            model.updateActiveCustomPreset();
            expectRefused("updating");
            model.renameCustomPreset(model.customPresets()[0], "Hot");
            expectRefused("renaming");
            model.deleteCustomPreset(model.customPresets()[1]);
            expectRefused("deleting");
            // The status stays: it is not a passing notice.
            lockedClock.advanceMs(10000);
            if (model.status() != refused) failed += "the refusal went after " + model.status() + "; ";
            return failed;
        },
        &unsupported);
    if (unsupported) GTEST_SKIP() << failures;
    EXPECT_EQ(failures, "");
}

}  // namespace custom_presets_test
