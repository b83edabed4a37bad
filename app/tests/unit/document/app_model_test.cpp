// The application model: construction from preferences, the missing engine, the tracking loops
// and the settings pass on a manual clock, the change hooks and the playback claims.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "support/offline_model.h"
#include "model/records/json_io.h"
#include "playback/output/playback_coordinator.h"
#include "scheduling/manual_scheduler.h"

namespace app_model_test {

using namespace velmar;
using document::AppModel;
using document::DocProp;
using settings::Prop;

// Counts the steps that later work fills.
struct Counts {
    int passes = 0;  // syncRTParams, called once per settings pass
    int automaticMaster = 0;
    int dirty = 0;
    int smart = 0;
    int customPreset = 0;
    int repairLoop = 0;
    int gainMatch = 0;
    int stemRepairStops = 0;
};

class CountingModel final : public AppModel {
public:
    CountingModel(document::AppModelServices services, std::shared_ptr<Counts> counts)
        : AppModel(std::move(services)), counts_(std::move(counts)) {}

protected:
    void syncRTParams() override { ++counts_->passes; }
    void scheduleAutomaticMaster() override { ++counts_->automaticMaster; }
    void updateSessionDirtyState() override { ++counts_->dirty; }
    void updateSmartRecommendationChangeState() override { ++counts_->smart; }
    void updateActiveCustomPresetState() override { ++counts_->customPreset; }
    void syncRepairLoopRegion() override { ++counts_->repairLoop; }
    void syncMeasuredGainMatch() override { ++counts_->gainMatch; }
    void stopStemRepairPreview(bool) override { ++counts_->stemRepairStops; }

private:
    std::shared_ptr<Counts> counts_;
};

class AppModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    }

    document::AppModelServices services() { return test::offlineModelServices(prefs.get(), &clock, dir.path()); }

    std::unique_ptr<CountingModel> make() { return std::make_unique<CountingModel>(services(), counts); }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
};

TEST_F(AppModelTest, FreshModelFromEmptyPreferences) {
    auto model = make();
    EXPECT_EQ(model->status(), "Drop a track to begin.");
    EXPECT_TRUE(model->automaticallyChecksForUpdates());
    EXPECT_TRUE(model->smartPersonalizationEnabled());
    EXPECT_EQ(model->smartAnalysisPermissions(), model::SmartAnalysisPermissions::all());
    EXPECT_TRUE(model->isAuditioningMastered());
    EXPECT_EQ(model->selectedPresetID(), "universal");
    EXPECT_EQ(model->initialProcessingStage(), "Analyzing Audio");
    EXPECT_EQ(model->visualQuality(), model::VisualQualityMode::standard);
    EXPECT_EQ(counts->passes, 0);  // arming starts no pass
    clock.runAll();
    EXPECT_EQ(counts->passes, 0);
}

TEST_F(AppModelTest, MissingEngineLeavesTheMessageAndNoPresets) {
    auto model = make();
    EXPECT_EQ(model->errorMessage(), std::optional<std::string>("The bundled mastering engine is missing. Please reinstall Velmar."));
    EXPECT_EQ(model->engine(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->presets().empty());
}

TEST_F(AppModelTest, StoredPreferencesHold) {
    prefs->setValue("velmar.automaticallyChecksForUpdates", false);
    prefs->setValue("velmar.smartPersonalization.enabled", false);
    prefs->setValue("velmar.smartAnalysisPermissions",
                    QByteArray(R"({"tone":true,"stereo":false,"character":true,"color":true,"dynamics":true,)"
                               R"("loudness":true,"stems":true,"suggestRepairs":true})"));
    auto model = make();
    EXPECT_FALSE(model->automaticallyChecksForUpdates());
    EXPECT_FALSE(model->smartPersonalizationEnabled());
    EXPECT_FALSE(model->smartAnalysisPermissions().stereo);
    EXPECT_TRUE(model->smartAnalysisPermissions().tone);
}

TEST_F(AppModelTest, UndecodablePermissionsAreIgnored) {
    prefs->setValue("velmar.smartAnalysisPermissions", QByteArray("\x01not json"));
    auto model = make();
    EXPECT_EQ(model->smartAnalysisPermissions(), model::SmartAnalysisPermissions::all());
}

TEST_F(AppModelTest, StoredCustomPresetsLoadAndUnreadableOnesAreNone) {
    model::CustomPreset preset;
    preset.name = "Warm";
    const std::string list = "[" + model::writeJson(model::toJson(preset)) + "]";
    prefs->setValue("velmar.customPresets.v1", QByteArray::fromStdString(list));
    {
        auto model = make();
        ASSERT_EQ(model->customPresets().size(), 1u);
        EXPECT_EQ(model->customPresets()[0].name, "Warm");
    }
    prefs->setValue("velmar.customPresets.v1", QByteArray("[{\"name\":1}]"));
    auto model = make();
    EXPECT_TRUE(model->customPresets().empty());
}

TEST_F(AppModelTest, ManyChangesInOneTurnMakeOnePass) {
    auto model = make();
    for (int i = 1; i <= 50; ++i) model->settings().setIntensity(i / 100.0);
    EXPECT_EQ(counts->passes, 0);  // the pass runs on a later turn
    clock.runAll();
    EXPECT_EQ(counts->passes, 1);
    EXPECT_EQ(counts->automaticMaster, 1);
    EXPECT_EQ(counts->smart, 1);
    EXPECT_EQ(model->historyRevision(), 1u);
    // Re-armed after the pass: a later change costs a second pass.
    model->settings().setIntensity(0.9);
    clock.runAll();
    EXPECT_EQ(counts->passes, 2);
    EXPECT_EQ(model->historyRevision(), 2u);
}

TEST_F(AppModelTest, EqualValuesAndOutsideSettingsStartNoPass) {
    auto model = make();
    model->settings().setDrive(model->settings().drive());
    model->setStatus("Working.");
    model->settings().setVisualQuality(model::VisualQualityMode::high);
    clock.runAll();
    EXPECT_EQ(counts->passes, 0);
    EXPECT_EQ(model->historyRevision(), 0u);
    // The visual-quality loop did its own work instead.
    EXPECT_EQ(counts->customPreset, 1);
    EXPECT_EQ(counts->dirty, 1);
}

TEST_F(AppModelTest, AnInnerSwitchAloneStartsAPass) {
    auto model = make();
    model->settings().setImpactEnabled(false);
    clock.runAll();
    EXPECT_EQ(counts->passes, 1);
}

TEST_F(AppModelTest, HistoryRevisionWrapsToZero) {
    auto model = make();
    model->setHistoryRevision(std::numeric_limits<uint64_t>::max());
    model->settings().setIntensity(0.5);
    clock.runAll();
    EXPECT_EQ(model->historyRevision(), 0u);
}

TEST_F(AppModelTest, RepairSelectionInOneTurnSyncsTheLoopOnce) {
    auto model = make();
    model->settings().setRepairSelectionStart(1.0);
    model->settings().setRepairSelectionEnd(2.0);
    clock.runAll();
    EXPECT_EQ(counts->repairLoop, 1);
    EXPECT_EQ(counts->passes, 0);
}

TEST_F(AppModelTest, AReleasedModelsQueuedPassDoesNothing) {
    auto model = make();
    model->settings().setIntensity(0.25);
    model.reset();
    clock.runAll();
    EXPECT_EQ(counts->passes, 0);
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(AppModelTest, ExportCurrentHookRunsOnEveryAssignmentSilently) {
    auto model = make();
    int notified = 0;
    QObject::connect(model.get(), &AppModel::documentChanged, [&](DocProp p) { notified += p == DocProp::isExportCurrent; });
    model->setIsExportCurrent(false);
    model->setIsExportCurrent(false);
    EXPECT_EQ(counts->gainMatch, 2);
    EXPECT_EQ(notified, 0);
}

TEST_F(AppModelTest, ReportGivesEightDeliveryChecksInPlatformOrder) {
    auto model = make();
    model::MasterReport report;
    report.after.lufs = -14.2;
    report.after.truePeakDB = -1.5;
    model->setReport(report);
    const std::vector<std::string> order = {"spotify", "apple", "youtube", "tidal", "amazon", "deezer", "soundcloud", "cd"};
    ASSERT_EQ(model->deliveryChecks().size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(model->deliveryChecks()[i].platform.id, order[i]);
    EXPECT_EQ(counts->gainMatch, 1);
    model->setReport(std::nullopt);
    EXPECT_TRUE(model->deliveryChecks().empty());
    EXPECT_EQ(counts->gainMatch, 2);
}

TEST_F(AppModelTest, OutOfRangeCuesStayInTheModelThePlayerGetsADisabledPair) {
    auto model = make();
    const model::ReferenceCuePair cues{12.5, 604801.0, true};
    model->settings().setReferenceCues(cues);
    EXPECT_EQ(model->settings().referenceCues(), cues);
    const model::ReferenceCuePair& sent = model->realtimePlayer().referenceCues();
    EXPECT_EQ(sent.song, 0.0);
    EXPECT_EQ(sent.reference, 0.0);
    EXPECT_FALSE(sent.enabled);
    EXPECT_EQ(counts->dirty, 1);
    // The same pair again is re-sent but invalidates nothing.
    model->settings().setReferenceCues(cues);
    EXPECT_EQ(counts->dirty, 1);
}

TEST_F(AppModelTest, TransientStatusReturnsToRestAfterItsDelay) {
    auto model = make();
    model->setTransientStatus("Preset saved.", 3.2);
    EXPECT_EQ(model->status(), "Preset saved.");
    clock.advanceMs(3199);
    EXPECT_EQ(model->status(), "Preset saved.");
    clock.advanceMs(1);
    EXPECT_EQ(model->status(), "Drop a track to begin.");
}

TEST_F(AppModelTest, ANewerTransientMessageCancelsTheOlderReset) {
    auto model = make();
    model->setTransientStatus("A.", 3.2);
    clock.advanceMs(1000);
    model->setTransientStatus("B.", 3.2);
    clock.advanceMs(3199);
    EXPECT_EQ(model->status(), "B.");
    clock.advanceMs(1);
    EXPECT_EQ(model->status(), "Drop a track to begin.");
    // A plain assignment meanwhile is never undone.
    model->setTransientStatus("C.", 1.0);
    model->setStatus("Rendering.");
    clock.advanceMs(1000);
    EXPECT_EQ(model->status(), "Rendering.");
}

TEST_F(AppModelTest, PlayingClaimsStemRepairWhileItsPreviewExistsElseTransport) {
    auto model = make();
    auto& coordinator = playback::PlaybackCoordinator::shared();
    model->realtimePlayer().play();
    EXPECT_EQ(coordinator.owner(), playback::PlaybackCoordinator::Owner::transport);
    model->realtimePlayer().pause();
    model->setStemRepairPreview(document::StemRepairPreview{});
    model->realtimePlayer().play();
    EXPECT_EQ(coordinator.owner(), playback::PlaybackCoordinator::Owner::stemRepair);
    model->realtimePlayer().pause();
    coordinator.setOwner(std::nullopt);
}

// One second of quiet 16-bit stereo at 48 kHz.
void writeQuietWav(const std::string& path) {
    const uint32_t frames = 48000, rate = 48000, bytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (uint32_t i = 0; i < frames; ++i) {
        u16(300);
        u16(300);
    }
}

TEST_F(AppModelTest, TheReferenceOnTheMasteredSideSwitchesAuditioningMastered) {
    auto model = make();
    playback::RealtimeEngine& player = model->realtimePlayer();
    const std::string reference = dir.filePath("reference.wav").toStdString();
    writeQuietWav(reference);
    player.loadReference(reference);
    ASSERT_NE(player.referencePlayer(), nullptr);
    player.switchTo(true);
    clock.runAll();
    EXPECT_TRUE(model->isAuditioningMastered());
    player.switchToReference();
    ASSERT_TRUE(player.playingReference());
    EXPECT_TRUE(model->isAuditioningMastered());  // on a later turn
    clock.runAll();
    EXPECT_FALSE(model->isAuditioningMastered());
    player.switchTo(true);
    clock.runAll();
    EXPECT_TRUE(model->isAuditioningMastered());
    player.switchTo(false);
    clock.runAll();
    EXPECT_FALSE(model->isAuditioningMastered());
}

TEST_F(AppModelTest, AuditionPassagesRecomputeTheDirtyStateOnlyWhenTheyDiffer) {
    auto model = make();
    model::AuditionRegion region;
    region.name = "Chorus";
    region.start = 10.0;
    region.end = 20.0;
    model->settings().setAuditionRegions({region});
    EXPECT_EQ(counts->dirty, 1);
    model->settings().setAuditionRegions({region});
    EXPECT_EQ(counts->dirty, 1);
    region.end = 21.0;
    model->settings().setAuditionRegions({region});
    EXPECT_EQ(counts->dirty, 2);
}

TEST_F(AppModelTest, ANewSessionGenerationClosesThePassageEditor) {
    auto model = make();
    model->settings().setAuditionEditorActive(true);
    model->settings().setAuditionDraft(model::AuditionRegion{});
    model->setSessionGeneration(model->sessionGeneration() + 1);
    EXPECT_FALSE(model->settings().auditionEditorActive());
    EXPECT_FALSE(model->settings().auditionDraft().has_value());
    EXPECT_EQ(model->sessionGeneration(), 1u);
}

TEST_F(AppModelTest, CompressorWritesAreLimited) {
    auto model = make();
    settings::ControlModel& controls = *model;
    controls.setCompressionAmount(2, 1.7);
    EXPECT_EQ(model->settings().compression2(), 1.0);
    controls.setCompressionAmount(1, -0.25);
    EXPECT_EQ(model->settings().compression(), 0.0);
    controls.setCompressionAmount(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(model->settings().compression(), 0.0);
    controls.setCompressionMode(2, "glue");
    controls.setCompressionMode(1, "fast");
    EXPECT_EQ(model->settings().compressionMode2(), "glue");
    EXPECT_EQ(model->settings().compressionMode(), "glue");

    // A control's checkpoint is an undo step of the model's history.
    controls.checkpoint();
    controls.setCompressionAmount(2, 0.4);
    EXPECT_TRUE(model->canUndo());
    model->undo();
    EXPECT_EQ(model->settings().compression2(), 1.0);
}

// The source, stem-session and repair state: where each value starts.
TEST_F(AppModelTest, SessionStateStartValues) {
    auto model = make();
    struct Row {
        const char* name;
        std::function<bool(const AppModel&)> atStart;
    };
    const std::vector<Row> rows = {
        {"analysisCompletedAt", [](const AppModel& m) { return !m.analysisCompletedAt().has_value(); }},
        {"isSummingStems", [](const AppModel& m) { return m.isSummingStems() == false; }},
        {"summingProgress", [](const AppModel& m) { return m.summingProgress() == 0.0; }},
        {"summingLabel", [](const AppModel& m) { return m.summingLabel() == ""; }},
        {"stems", [](const AppModel& m) { return m.stems().empty(); }},
        {"stemSessionName", [](const AppModel& m) { return !m.stemSessionName().has_value(); }},
        {"stemReport", [](const AppModel& m) { return !m.stemReport().has_value(); }},
        {"analyzedStemSignature", [](const AppModel& m) { return !m.analyzedStemSignature().has_value(); }},
        {"dismissedStemWarnings", [](const AppModel& m) { return m.dismissedStemWarnings().empty(); }},
        {"learningResonanceStems", [](const AppModel& m) { return m.learningResonanceStems().empty(); }},
        {"stemWaves", [](const AppModel& m) { return m.stemWaves().empty(); }},
        {"stemDurations", [](const AppModel& m) { return m.stemDurations().empty(); }},
        {"stemRepairDraft", [](const AppModel& m) { return m.stemRepairDraft().empty(); }},
        {"stemRepairBusy", [](const AppModel& m) { return m.stemRepairBusy().empty(); }},
        {"stemRepairFindings", [](const AppModel& m) { return m.stemRepairFindings().empty(); }},
        {"stemRepairScanSources", [](const AppModel& m) { return m.stemRepairScanSources().empty(); }},
        {"stemRepairSpectrograms", [](const AppModel& m) { return m.stemRepairSpectrograms().empty(); }},
        {"stemRepairError", [](const AppModel& m) { return m.stemRepairError().empty(); }},
        {"pendingProcessedStemsDirectory", [](const AppModel& m) { return !m.pendingProcessedStemsDirectory().has_value(); }},
        {"importedHeadphoneProfile", [](const AppModel& m) { return !m.importedHeadphoneProfile().has_value(); }},
        {"mutedStems", [](const AppModel& m) { return m.mutedStems().empty(); }},
        {"soloedStems", [](const AppModel& m) { return m.soloedStems().empty(); }},
        {"listeningStems", [](const AppModel& m) { return m.listeningStems().empty(); }},
        {"isPreparingStereoStemEQ", [](const AppModel& m) { return m.isPreparingStereoStemEQ() == false; }},
        {"stereoStemEQError", [](const AppModel& m) { return !m.stereoStemEQError().has_value(); }},
        {"stereoStemEQTarget", [](const AppModel& m) { return m.stereoStemEQTarget() == model::StereoStemTarget::drums; }},
        {"stereoStemEQSolo", [](const AppModel& m) { return !m.stereoStemEQSolo().has_value(); }},
        {"stereoStemEQDelta", [](const AppModel& m) { return m.stereoStemEQDelta() == false; }},
        {"repairedSourceURL", [](const AppModel& m) { return !m.repairedSourceURL().has_value(); }},
        {"repairHistory", [](const AppModel& m) { return m.repairHistory().empty(); }},
        {"deNoiseProfileURL", [](const AppModel& m) { return !m.deNoiseProfileURL().has_value(); }},
        {"repairUndoStack", [](const AppModel& m) { return m.repairUndoStack().empty(); }},
        {"stemSumURL", [](const AppModel& m) { return !m.stemSumURL().has_value(); }},
        {"stemHeadroomDB", [](const AppModel& m) { return m.stemHeadroomDB() == 0.0; }},
        {"stemWaveSource", [](const AppModel& m) { return m.stemWaveSource().empty(); }},
        {"stemRepairUndoURLs", [](const AppModel& m) { return m.stemRepairUndoURLs().empty(); }},
        {"stemRepairWorkingURLs", [](const AppModel& m) { return m.stemRepairWorkingURLs().empty(); }},
        {"stemPreviewStemID", [](const AppModel& m) { return !m.stemPreviewStemID().has_value(); }},
        {"studioComparisons", [](const AppModel& m) { return m.studioComparisons().pairs().empty(); }},
    };
    for (const Row& row : rows) EXPECT_TRUE(row.atStart(*model)) << row.name;
}

// Optional values differ by presence, tables and sets element by element; an in-place edit
// always notifies, and bookkeeping never does.
TEST_F(AppModelTest, SessionStateNotifiesOnlyRealChangesAndEveryInPlaceEdit) {
    auto model = make();
    std::vector<DocProp> heard;
    QObject::connect(model.get(), &AppModel::documentChanged, [&](DocProp p) { heard.push_back(p); });
    const model::Uuid stem = model::Uuid::random();

    model->setStemSessionName(std::nullopt);
    model->setStemSessionName(std::string());  // present, though empty
    EXPECT_EQ(heard, std::vector<DocProp>{DocProp::stemSessionName});

    heard.clear();
    model->setStemDurations({{stem, 3.5}});
    model->setStemDurations({{stem, 3.5}});
    model->setStemDurations({{stem, 3.6}});
    EXPECT_EQ(heard, (std::vector<DocProp>{DocProp::stemDurations, DocProp::stemDurations}));

    heard.clear();
    model::Stem a;
    a.id = stem;
    a.name = "Drums";
    model->setStems({a});
    model->setStems({a});
    a.gainDB = -1.0;
    model->setStems({a});
    EXPECT_EQ(heard, (std::vector<DocProp>{DocProp::stems, DocProp::stems}));

    heard.clear();
    model->setLearningResonanceStems({stem});
    model->modifyLearningResonanceStems([&](document::StemSet& set) { set.insert(stem); });  // already there
    EXPECT_EQ(heard, (std::vector<DocProp>{DocProp::learningResonanceStems, DocProp::learningResonanceStems}));

    heard.clear();
    model->setStemHeadroomDB(-3.0);
    model->setStemSumURL(std::string("/tmp/velmar_sum.wav"));
    model->setRepairUndoStack({std::nullopt});
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(model->stemHeadroomDB(), -3.0);
}

// A stem session's typed name reaches file names only through the archive's base-name rule.
TEST_F(AppModelTest, TheDocumentsFileBaseNameCannotLeaveItsFolder) {
    auto model = make();
    EXPECT_EQ(model->documentFileBaseName(), "master");  // nothing loaded
    model->setInputURL(std::string("/music/.Night Drive.wav"));
    EXPECT_EQ(model->documentBaseName(), ".Night Drive");
    EXPECT_EQ(model->documentFileBaseName(), "Night Drive");
    model::Stem drums;
    drums.id = model::Uuid::random();
    drums.name = "Drums";
    model->setStems({drums});
    struct Case {
        const char* typed;
        const char* file;
    };
    for (const Case& c : {Case{"Song", "Song"}, Case{"../Song", "_Song"}, Case{"A/../../B", "A_.._.._B"},
                          Case{"/etc/passwd", "_etc_passwd"}, Case{"..", "master"}, Case{"Tab\there", "Tab_here"},
                          Case{"Caf\u00e9 \u00b7 Live", "Caf\u00e9 \u00b7 Live"}}) {
        model->setStemSessionName(std::string(c.typed));
        EXPECT_EQ(model->documentBaseName(), c.typed);  // the title shows what was typed
        EXPECT_EQ(model->documentFileBaseName(), c.file) << c.typed;
    }
}

// In a stem session playing its sum, the stems stand for the input: a re-sum (a new sum file)
// keeps the render fingerprint, while a repaired source or a song that is not the sum is its input.
TEST_F(AppModelTest, TheRenderFingerprintLeavesOutTheStemSumOnly) {
    auto model = make();
    const auto inputPathOf = [&]() -> std::optional<std::string> {
        const auto data = model->currentRenderFingerprintData();
        if (!data) return std::string("no fingerprint");
        const model::Json fingerprint = model::parseJson(*data);
        if (!fingerprint.contains("inputPath")) return std::nullopt;
        return fingerprint["inputPath"].get<std::string>();
    };
    model->setInputURL(std::string("/tmp/velmar_sum_1.wav"));
    model->setStemSumURL(std::string("/tmp/velmar_sum_1.wav"));
    EXPECT_EQ(inputPathOf(), std::optional<std::string>("/tmp/velmar_sum_1.wav"));  // no stems: a plain song

    model::Stem drums;
    drums.id = model::Uuid::random();
    drums.name = "Drums";
    drums.url = drums.sourceURL = QUrl::fromLocalFile("/music/drums.wav");
    model->setStems({drums});
    EXPECT_EQ(inputPathOf(), std::nullopt);
    const auto first = model->currentRenderFingerprintData();
    model->setInputURL(std::string("/tmp/velmar_sum_2.wav"));
    model->setStemSumURL(std::string("/tmp/velmar_sum_2.wav"));
    EXPECT_EQ(model->currentRenderFingerprintData(), first);

    model->setStemSumURL(std::string("/tmp/velmar_sum_3.wav"));  // the input is not the sum
    EXPECT_EQ(inputPathOf(), std::optional<std::string>("/tmp/velmar_sum_2.wav"));
    model->setStemSumURL(std::string("/tmp/velmar_sum_2.wav"));
    model->setRepairedSourceURL(std::string("/tmp/velmar_repaired.wav"));
    EXPECT_EQ(inputPathOf(), std::optional<std::string>("/tmp/velmar_repaired.wav"));
}

// The mastering state's stem, repair and noise-profile parts are the model's own fields: an
// applied state writes them with notifications, and a captured one reads them back.
TEST_F(AppModelTest, MasteringStateWritesAndReadsTheSessionFields) {
    auto model = make();
    std::vector<DocProp> heard;
    QObject::connect(model.get(), &AppModel::documentChanged, [&](DocProp p) { heard.push_back(p); });
    model::Stem kept;
    kept.id = model::Uuid::random();
    kept.name = "Bass";
    kept.url = kept.sourceURL = QUrl::fromLocalFile("/music/bass.wav");
    const model::Uuid gone = model::Uuid::random();
    model->setMutedStems({kept.id, gone});
    model->setSoloedStems({gone});
    heard.clear();

    model::MasteringState state = model->currentMasteringState();
    state.stems = {kept};
    state.stemSessionName = "Live take";
    model::RepairHistoryEntry entry;
    entry.id = model::Uuid::random();
    entry.previousSourceURL = QUrl::fromLocalFile("/music/before.wav");
    state.repairHistory = {entry};
    state.deNoiseProfilePath = "/music/noise-profile.json";
    model->applyMasteringState(state);

    EXPECT_EQ(model->stems(), std::vector<model::Stem>{kept});
    EXPECT_EQ(model->stemSessionName(), std::optional<std::string>("Live take"));
    EXPECT_EQ(model->mutedStems(), std::vector<model::Uuid>{kept.id});  // the missing stem's entry goes
    EXPECT_TRUE(model->soloedStems().empty());
    EXPECT_EQ(model->repairHistory(), std::vector<model::RepairHistoryEntry>{entry});
    EXPECT_EQ(model->repairUndoStack(), std::vector<std::optional<QUrl>>{QUrl::fromLocalFile("/music/before.wav")});
    EXPECT_EQ(model->deNoiseProfileURL(), std::optional<std::string>("/music/noise-profile.json"));
    for (DocProp p : {DocProp::stems, DocProp::stemSessionName, DocProp::mutedStems, DocProp::soloedStems,
                      DocProp::repairHistory}) {
        EXPECT_EQ(std::count(heard.begin(), heard.end(), p), 1) << static_cast<int>(p);
    }

    model->setRepairedSourceURL(std::string("/tmp/velmar_repaired.wav"));
    const model::MasteringState captured = model->currentMasteringState();
    EXPECT_EQ(captured.stems, std::vector<model::Stem>{kept});
    EXPECT_EQ(captured.stemSessionName, std::optional<std::string>("Live take"));
    EXPECT_EQ(captured.repairHistory, std::vector<model::RepairHistoryEntry>{entry});
    EXPECT_EQ(captured.repairedSourcePath, std::optional<std::string>("/tmp/velmar_repaired.wav"));
    EXPECT_EQ(captured.deNoiseProfilePath, std::optional<std::string>("/music/noise-profile.json"));
}

// With the editor already closed the new generation changes nothing observed there, and still
// empties the comparisons and drops the draft.
TEST_F(AppModelTest, ANewSessionGenerationEmptiesTheComparisonsEvenWithTheEditorClosed) {
    auto model = make();
    model->studioComparisons().select(model::StudioABSlot::b, model::StudioProcessor::dynamics, *model);
    ASSERT_EQ(model->studioComparisons().pairs().size(), 1u);
    model->settings().setAuditionDraft(model::AuditionRegion{});
    std::vector<Prop> heard;
    QObject::connect(&model->settings(), &settings::SettingsStore::propertyChanged, [&](Prop p) { heard.push_back(p); });
    model->setSessionGeneration(model->sessionGeneration() + 1);
    EXPECT_TRUE(model->studioComparisons().pairs().empty());
    EXPECT_FALSE(model->settings().auditionDraft().has_value());
    EXPECT_EQ(std::count(heard.begin(), heard.end(), Prop::auditionEditorActive), 0);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), Prop::auditionDraft), 1);
}

}  // namespace app_model_test
