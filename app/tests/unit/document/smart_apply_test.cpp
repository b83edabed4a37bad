// Smart apply and tracking on the application model with a manual clock: one undo step and one
// settings pass per apply, the highlight's timing, barred sections, the per-pass comparison,
// reverts, the setting operations' undo steps, delta listening and the export notice.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "support/offline_model.h"
#include "model/documents/custom_preset_apply.h"
#include "model/processing/master_target.h"
#include "settings/style_tables.h"
#include "scheduling/manual_scheduler.h"
#include "unit/playback/engine_test_support.h"
#include "unit/playback/wav_fixture.h"

namespace smart_apply_test {

using namespace velmar;
using model::SmartSection;

class SmartModel final : public document::AppModel {
public:
    using AppModel::AppModel;
    using AppModel::updateActiveCustomPresetState;
    using AppModel::updateSmartRecommendationChangeState;
    int passes = 0;

protected:
    void syncRTParams() override {
        ++passes;
        AppModel::syncRTParams();
    }
};

class SmartApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        document::AppModelServices s = test::offlineModelServices(prefs.get(), &clock, dir.path());
        m = std::make_unique<SmartModel>(std::move(s));
        clock.runAll();
        m->passes = 0;
    }

    // An analysis whose suggestion moves drive, widths and compression.
    void giveSuggestion() {
        model::Analysis analysis;
        analysis.truePeakDB = -2.0;
        analysis.correlation = 0.5;
        model::Suggestion s;
        s.preset = "warm";
        s.target = "streaming";
        s.drive = 0.6;
        s.compression = 0.3;
        s.widthPct = 120.0;
        analysis.suggestion = s;
        m->settings().setAnalysis(analysis);
        clock.runAll();
        m->passes = 0;
    }

    size_t undoSteps() const { return m->history().undoStack().size(); }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
    std::unique_ptr<SmartModel> m;
};

TEST_F(SmartApplyTest, AnAnalysisWithoutASuggestionChangesNothing) {
    m->settings().setAnalysis(model::Analysis{});
    clock.runAll();
    m->passes = 0;
    const std::string status = m->status();
    m->applySuggestion(false);
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_EQ(m->status(), status);
    EXPECT_FALSE(m->hasCapturedSmartRecommendation());
    EXPECT_FALSE(m->smartApplyFlash());
    EXPECT_FALSE(m->settingsSyncScheduled());
    clock.runAll();
    EXPECT_EQ(m->passes, 0);
}

TEST_F(SmartApplyTest, ANonSilentApplyIsOneUndoStepAndOnePass) {
    giveSuggestion();
    m->applySuggestion(false);
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(m->status(), "Applied Smart settings.");
    EXPECT_TRUE(m->smartApplyFlash());
    EXPECT_TRUE(m->hasCapturedSmartRecommendation());
    EXPECT_EQ(m->settings().drive(), 0.6);
    EXPECT_EQ(m->settings().target().id, "cd");
    EXPECT_EQ(m->selectedPresetID(), "warm");
    clock.advanceMs(1.0);
    EXPECT_EQ(m->passes, 1);
    EXPECT_FALSE(m->hasSmartRecommendationChanges());
    m->undo();
    EXPECT_EQ(m->settings().drive(), 0.0);
    EXPECT_EQ(m->settings().target().id, "streaming");
}

TEST_F(SmartApplyTest, TheHighlightEndsThreeHundredTwentyMillisecondsAfterTheFirstOfTwoApplies) {
    giveSuggestion();
    m->applySuggestion(false);
    clock.advanceMs(200.0);
    m->applySuggestion(false);
    EXPECT_TRUE(m->smartApplyFlash());
    clock.advanceMs(119.0);
    EXPECT_TRUE(m->smartApplyFlash());
    clock.advanceMs(2.0);
    EXPECT_FALSE(m->smartApplyFlash());
}

TEST_F(SmartApplyTest, ASilentApplyLeavesStatusAndHistoryAlone) {
    giveSuggestion();
    const std::string status = m->status();
    m->applySuggestion(true);
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_EQ(m->status(), status);
    EXPECT_FALSE(m->smartApplyFlash());
    EXPECT_TRUE(m->hasCapturedSmartRecommendation());
    EXPECT_EQ(m->settings().drive(), 0.6);
}

TEST_F(SmartApplyTest, ABarredStereoSectionKeepsEveryStereoControl) {
    giveSuggestion();
    model::SmartAnalysisPermissions permissions;
    permissions.stereo = false;
    m->setSmartAnalysisPermissions(permissions);
    m->settings().setWidthPct(130.0);
    m->settings().setWidthLowPct(80.0);
    m->settings().setWidthLowMidPct(90.0);
    m->settings().setWidthHighMidPct(110.0);
    m->settings().setWidthHighPct(140.0);
    m->settings().setBassMono(100.0);
    m->settings().setStereoEnabled(false);
    m->applySuggestion(true);
    EXPECT_EQ(m->settings().widthPct(), 130.0);
    EXPECT_EQ(m->settings().widthLowPct(), 80.0);
    EXPECT_EQ(m->settings().widthLowMidPct(), 90.0);
    EXPECT_EQ(m->settings().widthHighMidPct(), 110.0);
    EXPECT_EQ(m->settings().widthHighPct(), 140.0);
    EXPECT_EQ(m->settings().bassMono(), 100.0);
    EXPECT_FALSE(m->settings().stereoEnabled());
    EXPECT_EQ(m->smartAnalysisBlockedSections(), settings::SmartSections{SmartSection::stereo});
    EXPECT_EQ(m->smartRecommendationState()->widthPct, 130.0);
    EXPECT_EQ(m->settings().drive(), 0.6);
    // Edits to the barred section are never reported.
    m->settings().setWidthPct(150.0);
    clock.runAll();
    EXPECT_FALSE(m->hasSmartRecommendationChanges());
    EXPECT_FALSE(m->smartSectionDiffers(SmartSection::stereo));
}

TEST_F(SmartApplyTest, EverySettingsPassComparesWithTheBaseline) {
    giveSuggestion();
    m->applySuggestion(true);
    clock.runAll();
    EXPECT_FALSE(m->hasSmartRecommendationChanges());
    m->settings().setWidthPct(m->settings().widthPct() + 0.5);
    clock.runAll();
    EXPECT_FALSE(m->hasSmartRecommendationChanges());
    m->settings().setWidthPct(m->settings().widthPct() + 0.2);
    clock.runAll();
    EXPECT_TRUE(m->hasSmartRecommendationChanges());
    EXPECT_EQ(m->smartRecommendationChangedSections(), settings::SmartSections{SmartSection::stereo});
    EXPECT_TRUE(m->smartSectionDiffers(SmartSection::stereo));
    // Capturing again clears the change state at once; an unchanged baseline notifies nobody.
    int baselineNotices = 0;
    QObject::connect(m.get(), &document::AppModel::documentChanged, [&](document::DocProp prop) {
        if (prop == document::DocProp::smartRecommendationState) ++baselineNotices;
    });
    m->captureSmartRecommendationState();
    EXPECT_EQ(baselineNotices, 1);
    m->captureSmartRecommendationState();
    EXPECT_EQ(baselineNotices, 1);
    EXPECT_FALSE(m->hasSmartRecommendationChanges());
    EXPECT_TRUE(m->smartRecommendationChangedSections().empty());
    m->setSelectedPresetID("open");
    m->updateSmartRecommendationChangeState();
    EXPECT_TRUE(m->hasSmartRecommendationChanges());
    EXPECT_TRUE(m->smartRecommendationChangedSections().empty());
}

TEST_F(SmartApplyTest, RevertsPutTheRecommendationBackAsOneStepAndSaySo) {
    // No baseline: nothing, not even a checkpoint.
    m->settings().setDrive(0.9);
    m->revertToSmartRecommendation();
    m->revertSectionToSmart(SmartSection::color);
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_EQ(m->status(), document::RESTING_STATUS);
    EXPECT_EQ(m->settings().drive(), 0.9);

    giveSuggestion();
    m->applySuggestion(true);
    m->settings().setDrive(0.1);
    m->settings().setColorEnabled(false);
    m->settings().setCompression(0.9);
    clock.runAll();
    ASSERT_TRUE(m->hasSmartRecommendationChanges());
    m->revertSectionToSmart(SmartSection::color);
    EXPECT_EQ(m->status(), "Restored Smart Analysis settings for Color.");
    EXPECT_EQ(m->settings().drive(), 0.6);
    EXPECT_TRUE(m->settings().colorEnabled());
    EXPECT_EQ(m->smartRecommendationChangedSections(), settings::SmartSections{SmartSection::dynamics});
    EXPECT_EQ(undoSteps(), 1u);

    m->settings().setColorEnabled(false);
    m->revertToSmartRecommendation();
    EXPECT_EQ(m->status(), "Restored Smart Analysis settings.");
    EXPECT_EQ(m->settings().compression(), 0.3);
    EXPECT_FALSE(m->settings().colorEnabled());  // the full revert leaves the colour switch
    EXPECT_FALSE(m->hasSmartRecommendationChanges());
    EXPECT_EQ(undoSteps(), 2u);
    m->undo();
    EXPECT_EQ(m->settings().compression(), 0.9);
}

TEST_F(SmartApplyTest, AToneRevertForgetsTheAdaptiveBalanceBackupAndAClarityDeltaEnds) {
    giveSuggestion();
    m->applySuggestion(true);
    m->settings().setAdaptiveBalancePreviousDynamicEQ(model::DynamicEQProfile{});
    m->revertToSmartRecommendation();
    EXPECT_TRUE(m->settings().adaptiveBalancePreviousDynamicEQ().has_value());
    m->revertSectionToSmart(SmartSection::tone);
    EXPECT_FALSE(m->settings().adaptiveBalancePreviousDynamicEQ().has_value());
    m->settings().setAuditionTarget(model::AuditionTarget::clarity);
    m->settings().setClarityDeltaListen(true);
    m->revertSectionToSmart(SmartSection::character);
    EXPECT_EQ(m->settings().auditionTarget(), model::AuditionTarget::none);
    EXPECT_FALSE(m->settings().clarityDeltaListen());
}

TEST_F(SmartApplyTest, TheBaselineTravelsWithTheSessionAndGoesWithTheDocument) {
    giveSuggestion();
    m->applySuggestion(true);
    const auto text = m->smartRecommendationJSON();
    ASSERT_TRUE(text.has_value());
    const model::SmartRecommendationState kept = *m->smartRecommendationState();
    m->returnToImportScreen();
    EXPECT_FALSE(m->hasCapturedSmartRecommendation());
    EXPECT_FALSE(m->smartRecommendationJSON().has_value());

    m->settings().setWidthPct(145.0);
    m->restoreSmartRecommendation(text);
    EXPECT_EQ(m->smartRecommendationState(), kept);
    EXPECT_EQ(m->smartRecommendationChangedSections(), settings::SmartSections{SmartSection::stereo});

    // An unreadable record falls back to the restored settings when the analysis has a suggestion.
    m->returnToImportScreen();
    giveSuggestion();
    m->restoreSmartRecommendation(std::string("{\"widthPct\":1}"));
    ASSERT_TRUE(m->hasCapturedSmartRecommendation());
    EXPECT_EQ(m->smartRecommendationState()->widthPct, 145.0);
    m->returnToImportScreen();
    m->restoreSmartRecommendation(std::nullopt);
    EXPECT_FALSE(m->hasCapturedSmartRecommendation());  // no analysis: nothing to stand in
}

TEST_F(SmartApplyTest, MultibandSwitchAndStartingPointAreOneUndoStepEach) {
    m->settings().setDrive(0.4);
    m->settings().setDriveCharacter("tube");
    m->settings().setColorDrive2x(true);
    m->setSaturatorMultiband(true);
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(m->settings().saturatorBands()[1].drive, 0.4);
    m->setSaturatorMultiband(true);
    EXPECT_EQ(undoSteps(), 1u);
    m->setSaturatorCrossovers(40.0, 500.0);
    EXPECT_EQ(m->settings().saturatorXover1(), 60.0);
    EXPECT_EQ(m->settings().saturatorXover2(), 800.0);
    EXPECT_EQ(undoSteps(), 1u);
    m->settings().setSoothe(0.2);
    m->applySoothePreset("sibilance");
    EXPECT_EQ(undoSteps(), 2u);
    EXPECT_EQ(m->settings().soothe(), 0.4);
    EXPECT_EQ(m->matchingSootheStartingPointId(), std::optional<std::string>("sibilance"));
    m->setSootheFocus(50.0, 60.0);
    EXPECT_EQ(m->settings().sootheLowHz(), 80.0);
    EXPECT_EQ(m->settings().sootheHighHz(), 120.0);
    m->undo();
    EXPECT_EQ(m->settings().soothe(), 0.2);
    m->undo();
    EXPECT_FALSE(m->settings().saturatorMultiband());
}

TEST_F(SmartApplyTest, UpgradingProcessingIsOneStepHeardAtOnce) {
    m->settings().setProcessingRevision(2);
    clock.runAll();
    m->passes = 0;
    EXPECT_FALSE(m->canUpgradeProcessing());  // no song
    m->upgradeProcessing();
    EXPECT_EQ(m->settings().processingRevision(), 2);
    m->setInputURL(dir.filePath("song.wav").toStdString());
    m->setIsExporting(true);
    EXPECT_FALSE(m->canUpgradeProcessing());
    m->setIsExporting(false);
    ASSERT_TRUE(m->canUpgradeProcessing());
    m->upgradeProcessing();
    EXPECT_EQ(m->settings().processingRevision(), 3);
    EXPECT_EQ(m->passes, 1);  // synced at once, not on the next turn
    EXPECT_EQ(m->realtimePlayer().dsp().dsp_processingRevision, 3);
    EXPECT_EQ(m->status(), "Latest processing enabled. Compare by ear; Undo restores the previous sound.");
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_FALSE(m->canUpgradeProcessing());
    m->undo();
    EXPECT_EQ(m->settings().processingRevision(), 2);
}

TEST_F(SmartApplyTest, WhilePlayingTheUpgradeIsHeardBehindTheRevisionFade) {
    playback::testing::TempAudioFolder folder;
    const std::string song = folder.constant("song.wav", 0.1f, 0.1f, 96000, 48000);
    bool installed = false, finished = false;
    m->realtimePlayer().loadAudioIntoEngine(song, std::nullopt, false, [&](bool ok) { installed = ok, finished = true; });
    ASSERT_TRUE(playback::testing::waitFor([&] { return finished; }));
    ASSERT_TRUE(installed);
    m->settings().setProcessingRevision(2);
    clock.runAll();
    ASSERT_EQ(m->realtimePlayer().dsp().dsp_processingRevision, 2);
    m->setInputURL(song);
    m->realtimePlayer().play();
    ASSERT_TRUE(m->realtimePlayer().isPlaying());
    m->upgradeProcessing();
    EXPECT_EQ(m->settings().processingRevision(), 3);
    // The chain keeps the old revision until the monitor has faded out.
    EXPECT_EQ(m->realtimePlayer().dsp().dsp_processingRevision, 2);
    EXPECT_TRUE(playback::testing::waitFor([&] { return m->realtimePlayer().dsp().dsp_processingRevision == 3; }, 5000));
    m->realtimePlayer().pause();
}

TEST_F(SmartApplyTest, DeltaListeningAuditionsOneProcessorAtATime) {
    auto& s = m->settings();
    s.setDrive(0.3);
    m->toggleRealtimeDelta(model::AuditionTarget::color);
    EXPECT_EQ(s.auditionTarget(), model::AuditionTarget::color);
    EXPECT_TRUE(s.colorDeltaListen());
    m->toggleRealtimeDelta(model::AuditionTarget::color);
    EXPECT_EQ(s.auditionTarget(), model::AuditionTarget::none);
    EXPECT_FALSE(s.colorDeltaListen());

    s.setAir(0.4);
    s.setSoothe(0.3);
    s.setSootheSoloBand(2);
    m->toggleRealtimeDelta(model::AuditionTarget::air);
    m->toggleRealtimeDelta(model::AuditionTarget::smoothness);
    EXPECT_FALSE(s.airDeltaListen());
    EXPECT_TRUE(s.sootheDeltaListen());
    EXPECT_FALSE(s.sootheSoloBand().has_value());
    EXPECT_EQ(s.auditionTarget(), model::AuditionTarget::smoothness);

    s.setResonanceListenID(std::string("notch-1"));
    m->toggleRealtimeDelta(model::AuditionTarget::limiter);
    EXPECT_EQ(s.auditionTarget(), model::AuditionTarget::none);
    EXPECT_FALSE(s.sootheDeltaListen());
    EXPECT_FALSE(s.resonanceListenID().has_value());

    m->toggleRealtimeDelta(model::AuditionTarget::color);
    s.setDrive(0.005);
    m->toggleRealtimeDelta(model::AuditionTarget::air);
    m->toggleRealtimeDelta(model::AuditionTarget::color);
    EXPECT_EQ(s.auditionTarget(), model::AuditionTarget::none);
    EXPECT_FALSE(s.colorDeltaListen());
    m->toggleRealtimeDelta(model::AuditionTarget::dynamicEQ);  // every band amount is 0
    EXPECT_EQ(s.auditionTarget(), model::AuditionTarget::none);
    EXPECT_EQ(undoSteps(), 0u);
}

TEST_F(SmartApplyTest, TheExportNoticeAndItsIdentity) {
    using Kind = document::LiveActivityToast::Kind;
    EXPECT_FALSE(m->liveActivityToast().has_value());
    EXPECT_EQ(m->liveActivityToastIdentity(), "none");

    m->setInputURL(dir.filePath("song.wav").toStdString());
    m->setIsExporting(true);
    m->setIsWorking(true);
    m->setExportFormatLabel("WAV 24-bit");
    m->setExportProgress(0.25);
    auto toast = m->liveActivityToast();
    ASSERT_TRUE(toast.has_value());
    EXPECT_EQ(toast->kind, Kind::progress);
    EXPECT_EQ(toast->title, "Exporting master\u2026");
    EXPECT_EQ(toast->detail, std::optional<std::string>("WAV 24-bit"));
    EXPECT_EQ(toast->progress, std::optional<double>(0.25));
    EXPECT_TRUE(toast->showsCancel);
    EXPECT_EQ(m->liveActivityToastIdentity(), "progress-Exporting master\u2026-true");
    EXPECT_FALSE(m->isPreparingExportMaster());
    m->setExportFileName("Song.wav");
    m->setExportProgress(0.5);
    EXPECT_EQ(m->liveActivityToast()->detail, std::optional<std::string>("WAV 24-bit \u00B7 Song.wav"));
    EXPECT_EQ(m->liveActivityToastIdentity(), "progress-Exporting master\u2026-true");

    m->setExportQualityWarning(std::string("Peaks above the ceiling."));
    m->setExportSuccessMessage(std::string("Exported Song.wav"));
    toast = m->liveActivityToast();
    EXPECT_EQ(toast->kind, Kind::warning);
    EXPECT_EQ(toast->detail, std::optional<std::string>("Peaks above the ceiling."));
    EXPECT_EQ(m->liveActivityToastIdentity(), "warning-Exported Song.wav-false");

    m->setExportSuccessMessage(std::nullopt);
    m->setExportQualityWarning(std::nullopt);
    m->setIsExporting(false);
    ASSERT_TRUE(m->isPreparingExportMaster());
    toast = m->liveActivityToast();
    EXPECT_EQ(toast->title, "Preparing export master\u2026");
    EXPECT_EQ(toast->detail, std::optional<std::string>("Settings restored. Live monitoring is ready."));
    EXPECT_FALSE(toast->progress.has_value());
    EXPECT_FALSE(toast->showsCancel);
    m->setMasteredURL(dir.filePath("velmar_master.wav").toStdString());
    m->setStatus("Mastering…");
    EXPECT_EQ(m->liveActivityToast()->title, "Updating export master\u2026");
    m->setStatus("Updating master for export");
    EXPECT_EQ(m->liveActivityToast()->title, "Updating master for export");
    EXPECT_FALSE(m->liveActivityToast()->detail.has_value());
    m->setIsSummingStems(true);
    EXPECT_FALSE(m->isPreparingExportMaster());
}

TEST_F(SmartApplyTest, ADeletedActivePresetIsNoneAndLeavesTheModifiedFlag) {
    model::CustomPreset preset;
    preset.id = model::Uuid::random();
    preset.name = "Mine";
    m->setCustomPresets({preset});
    m->setActiveCustomPresetID(preset.id);
    ASSERT_TRUE(m->activeCustomPreset().has_value());
    EXPECT_EQ(m->activeCustomPreset()->name, "Mine");
    m->setIsCustomPresetModified(true);
    m->setCustomPresets({});
    EXPECT_FALSE(m->activeCustomPreset().has_value());
    m->updateActiveCustomPresetState();
    EXPECT_TRUE(m->isCustomPresetModified());
}

TEST_F(SmartApplyTest, ResettingTheStereoBandsIsOneStepToNeutral) {
    auto& s = m->settings();
    s.setWidthPct(130.0);
    s.setWidthHighPct(140.0);
    s.setBassMono(120.0);
    model::PrecisionSettings precision = s.precision();
    precision.stereo.recoverEnabled = true;
    precision.stereo.stereoize = 0.4;
    s.setPrecision(precision);
    m->resetStereoBands();
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(s.widthPct(), 100.0);
    EXPECT_EQ(s.widthHighPct(), 100.0);
    EXPECT_EQ(s.bassMono(), 0.0);
    EXPECT_FALSE(s.precision().stereo.recoverEnabled);
    EXPECT_EQ(s.precision().stereo.stereoize, 0.2);
    EXPECT_EQ(m->status(), document::RESTING_STATUS);
}

TEST_F(SmartApplyTest, TheActivePresetCountsAsModifiedOnceTheSettingsLeaveIt) {
    model::CustomPreset preset;
    preset.id = model::Uuid::random();
    preset.name = "Mine";
    preset.settings.selectedPresetID = "warm";
    preset.settings.targetID = "streaming";
    preset.settings.drive = 0.25;
    // As a saved preset holds them: the overall width at 100 % (applying keeps the live one
    // there) and the style's band widths.
    preset.settings.widthPct = 100.0;
    const model::StereoBandWidths widths = settings::recommendedStereoBands(100.0, 0.0, std::nullopt, "warm");
    preset.settings.widthLowPct = widths.low;
    preset.settings.widthLowMidPct = widths.lowMid;
    preset.settings.widthHighMidPct = widths.highMid;
    preset.settings.widthHighPct = widths.high;
    // The settings the preset gives, made current.
    const model::PresetApplyTarget applied = model::applyCustomPresetSettings(
        preset.settings, {m->currentMasteringState(), m->settings().visualQuality()}, widths);
    m->applyMasteringState(applied.state);
    m->setCustomPresets({preset});
    m->setActiveCustomPresetID(preset.id);
    m->setIsCustomPresetModified(true);
    m->updateActiveCustomPresetState();
    EXPECT_FALSE(m->isCustomPresetModified());
    m->settings().setDrive(0.5);
    clock.runAll();  // the settings pass ends with the preset check
    EXPECT_TRUE(m->isCustomPresetModified());
}

}  // namespace smart_apply_test
