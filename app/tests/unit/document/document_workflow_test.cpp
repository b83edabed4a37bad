// The document workflow on the model: cancelling a session's work, the new-session reset and
// what it keeps, closing the document, deleting renders, loading a song (neutral, restored,
// with Smart Analysis, without an engine), the import question, the waveform of two quick
// loads, the names of a document, and the codec preview's currency.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace document_workflow_test {

using namespace workflow_fixture;
using settings::Prop;

TEST_F(WorkflowTest, CancellingWithNothingRunningMovesTheCountersOnly) {
    WorkflowModel& m = make();
    const auto revision = m.historyRevision();
    const auto session = m.sessionGeneration();
    const auto render = m.renderGen();
    m.cancelSessionWork();
    EXPECT_EQ(m.historyRevision(), revision + 1);
    EXPECT_EQ(m.sessionGeneration(), session + 1);
    EXPECT_EQ(m.renderGen(), render + 1);
    EXPECT_FALSE(m.isWorking());
    EXPECT_FALSE(m.isInitialProcessing());
}

TEST_F(WorkflowTest, ResetKeepsColourMixAndCrossoversAndPutsTheRestBack) {
    WorkflowModel& m = make();
    auto& s = m.settings();
    s.setColorMix(0.6);
    s.setSaturatorXover1(150.0);
    s.setSaturatorXover2(4000.0);
    s.setWidthPct(140.0);
    s.setDrive(0.5);
    s.setSoothe(0.4);
    s.setDynEqLowAmt(0.3);
    auto bands = s.eqBands();
    bands[2].gain = 4.0;
    s.setEqBands(bands);
    m.resetForNewSession();
    EXPECT_EQ(s.colorMix(), 0.6);
    EXPECT_EQ(s.saturatorXover1(), 150.0);
    EXPECT_EQ(s.saturatorXover2(), 4000.0);
    EXPECT_EQ(s.widthPct(), 100.0);
    EXPECT_EQ(s.drive(), 0.0);
    EXPECT_EQ(s.soothe(), 0.0);
    EXPECT_EQ(s.dynEqLowAmt(), 0.0);
    EXPECT_EQ(s.eqBands(), model::defaultEQBands());
}

// The start values the reset goes back to are not always the neutral ones (the compressor's
// amount, the second stage's mode, the dither); the repair tools' settings and the colour
// stage's layout stay as the last song left them.
TEST_F(WorkflowTest, ResetPutsStartValuesBackAndLeavesTheRepairToolSettings) {
    WorkflowModel& m = make();
    auto& s = m.settings();
    s.setCompression(0.8);
    s.setCompressionMode2("glue");
    s.setDitherMode(model::DitherMode::off);
    s.setTarget(*model::MasterTarget::withID("cd"));
    s.setAdaptiveBalancePreviousDynamicEQ(model::DynamicEQProfile{});
    s.setArtifactRepairDepth(model::ArtifactRepairDepth::gentle);
    s.setAlignFlipPolarity(true);
    s.setProcessingRevision(1);
    s.setAnalogDepthEnabled(false);
    s.setSaturatorOversample(4);
    s.setDeHumCustomHz(50.0);
    s.setDeClipThresholdDB(-1.5);
    s.setTransientFocusHz(200.0);
    s.setDeNoiseAmt(0.4);
    s.setDeNoiseProfileLearned(true);
    m.resetForNewSession();
    EXPECT_EQ(s.compression(), 0.35);
    EXPECT_EQ(s.compressionMode2(), "punchy");
    EXPECT_EQ(s.ditherMode(), model::DitherMode::gentle);
    EXPECT_EQ(s.target().id, "streaming");
    EXPECT_FALSE(s.adaptiveBalancePreviousDynamicEQ());
    EXPECT_EQ(s.artifactRepairDepth(), model::ArtifactRepairDepth::balanced);
    EXPECT_FALSE(s.alignFlipPolarity());
    EXPECT_EQ(s.processingRevision(), 3);
    EXPECT_FALSE(s.analogDepthEnabled());
    EXPECT_EQ(s.saturatorOversample(), 4);
    EXPECT_EQ(s.deHumCustomHz(), 50.0);
    EXPECT_EQ(s.deClipThresholdDB(), -1.5);
    EXPECT_EQ(s.transientFocusHz(), 200.0);
    EXPECT_EQ(s.deNoiseAmt(), 0.4);
    EXPECT_TRUE(s.deNoiseProfileLearned());
}

TEST_F(WorkflowTest, ResetOnStartValuesNotifiesOnlyTheSixAlwaysNotifyingProperties) {
    WorkflowModel& m = make();
    std::multiset<std::string> heard;
    QObject::connect(&m.settings(), &settings::SettingsStore::propertyChanged,
                     [&](Prop p) { heard.insert(std::string(settings::settingName(p))); });
    QObject::connect(&m, &AppModel::documentChanged, [&](DocProp p) {
        switch (p) {
        case DocProp::snapshots: heard.insert("snapshots"); break;
        case DocProp::referenceAnalysis: heard.insert("referenceAnalysis"); break;
        default: heard.insert("document property " + std::to_string(static_cast<int>(p)));
        }
    });
    const int generation = m.settings().resonanceScanGeneration();
    m.resetForNewSession();
    EXPECT_EQ(heard, (std::multiset<std::string>{"snapshots", "referenceAnalysis", "artifactReport",
                                                 "artifactEnabledKinds", "artifactPolishUndoState",
                                                 "resonanceScanGeneration"}));
    EXPECT_EQ(m.settings().resonanceScanGeneration(), generation + 1);
}

TEST_F(WorkflowTest, ReturningToTheImportScreenWithoutAnEngine) {
    WorkflowModel& m = make(true);
    const std::string song = scratch.file("song.wav");
    writeSong(song, 0.5);
    m.load(song, std::nullopt, std::nullopt, false);
    m.returnToImportScreen();
    EXPECT_EQ(m.status(), "Import cancelled.");
    EXPECT_FALSE(m.inputURL());
    EXPECT_FALSE(m.masteredURL());
    EXPECT_FALSE(m.errorMessage());
    EXPECT_EQ(m.fileName(), "\u2013");
    EXPECT_EQ(m.documentBaseName(), "master");
    settle();
    EXPECT_EQ(m.originalWave(), playback::WaveformPeaks::empty);  // the closed song's peaks never land
}

TEST_F(WorkflowTest, DeleteTempRenderTouchesOnlyVelmarWavFilesDirectlyInTheFolder) {
    WorkflowModel& m = make();
    const std::filesystem::path folder = renderFolder();
    std::filesystem::create_directories(folder / "sub");
    const auto touch = [](const std::filesystem::path& p) { std::ofstream(p) << "x"; };
    struct Case {
        std::filesystem::path file;
        bool deleted;
    };
    const std::vector<Case> cases = {
        {folder / "velmar_3_ABC.wav", true},
        {folder / "sub" / "velmar_3_ABC.wav", false},
        {folder / "render_3.wav", false},
        {folder / "velmar_3_ABC.WAV", false},
        {folder / "velmar_3_ABC.aiff", false},
    };
    for (const Case& c : cases) {
        touch(c.file);
        m.deleteTempRender(c.file.string());
        EXPECT_EQ(std::filesystem::exists(c.file), !c.deleted) << c.file;
    }
    const std::filesystem::path kept = folder / "velmar_4_DEF.wav";
    touch(kept);
    m.deleteTempRender((folder / "." / "velmar_4_DEF.wav").string(), kept.string());
    EXPECT_TRUE(std::filesystem::exists(kept));
    m.deleteTempRender(std::nullopt);
}

TEST_F(WorkflowTest, NeutralLoadsAndTheirStatus) {
    WorkflowModel& m = make();
    const std::string song = scratch.file("song.wav");
    writeSong(song, 0.5);
    m.settings().setCompression(0.8);
    m.load(song, std::nullopt, std::nullopt, false);
    // Live monitoring is ready only once the song is decoded into the live engine.
    EXPECT_EQ(m.status(), "Loaded without Smart Analysis.");
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().masteredReady(); }));
    EXPECT_EQ(m.status(), "Loaded without Smart Analysis. Live monitoring ready.");
    EXPECT_FALSE(m.isInitialProcessing());
    EXPECT_EQ(m.settings().compression(), 0.0);  // neutral dynamics
    EXPECT_EQ(m.inputURL(), std::optional<std::string>(song));
    EXPECT_EQ(m.fileName(), "song.wav");
    EXPECT_EQ(m.documentBaseName(), "song");
    EXPECT_EQ(m.sourceLoudnessLUFS(std::nullopt), -18.0);
    m.load(song, model::CustomPresetSettings{}, std::nullopt, false);
    EXPECT_EQ(m.status(), "Session restored.");
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().masteredReady(); }));
    EXPECT_EQ(m.status(), "Session restored. Live monitoring ready.");
    EXPECT_EQ(hooks->restoredApplies, 1);
    settle();
}

TEST_F(WorkflowTest, SmartLoadsGetTheGuidedStyleUnlessStudioOrRestoring) {
    WorkflowModel& m = make();
    const std::string song = scratch.file("song.wav");
    writeSong(song, 0.5);
    const std::optional<std::string> universal("universal");
    m.load(song, std::nullopt, std::nullopt, true);  // not set
    prefs->setValue("velmar.workspaceMode", "Guided");
    m.load(song, std::nullopt, std::nullopt, true);
    prefs->setValue("velmar.workspaceMode", "Studio");
    m.load(song, std::nullopt, std::nullopt, true);
    prefs->setValue("velmar.workspaceMode", "Guided");
    m.load(song, model::CustomPresetSettings{}, std::nullopt, true);
    EXPECT_EQ(smart->styles, (std::vector<std::optional<std::string>>{universal, universal, std::nullopt, std::nullopt}));
    EXPECT_TRUE(m.isInitialProcessing());
    EXPECT_EQ(m.initialProcessingStage(), "Analyzing Audio");
    EXPECT_EQ(m.initialProcessingProgress(), 0.02);
    settle();
}

TEST_F(WorkflowTest, ASmartLoadWithoutAnEngineEndsTheOverlayAndSaysWhy) {
    WorkflowModel& m = make(true);
    const std::string song = scratch.file("song.wav");
    writeSong(song, 0.5);
    m.load(song, std::nullopt, std::nullopt, true);
    EXPECT_FALSE(m.isInitialProcessing());
    EXPECT_EQ(m.errorMessage(), std::optional<std::string>("The bundled mastering engine is missing. Please reinstall Velmar."));
    EXPECT_TRUE(smart->styles.empty());
    settle();
}

TEST_F(WorkflowTest, TheImportQuestionLoadsTheFirstTrackOrAllStems) {
    WorkflowModel& m = make();
    const std::string a = scratch.file("a.wav"), b = scratch.file("b.wav");
    writeSong(a, 0.5);
    writeSong(b, 0.5);
    m.setPendingImport(model::PendingImport{model::Uuid::random(),
                                            {QUrl::fromLocalFile(a.c_str()), QUrl::fromLocalFile(b.c_str())},
                                            model::PendingImport::Kind::track});
    m.completeImport(false);
    EXPECT_EQ(m.inputURL(), std::optional<std::string>(a));
    EXPECT_EQ(hooks->stemSessionClears, 1);
    EXPECT_FALSE(m.pendingImport());
    m.setPendingImport(model::PendingImport{model::Uuid::random(),
                                            {QUrl::fromLocalFile(a.c_str()), QUrl::fromLocalFile(b.c_str())},
                                            model::PendingImport::Kind::stems});
    m.completeImport(true);
    EXPECT_EQ(hooks->stemLoads, (std::vector<std::string>{a, b}));
    m.completeImport(true);  // nothing waits
    settle();
}

// The first file's peaks are read while the second is loaded: they arrive after the second
// load and must never be shown.
TEST_F(WorkflowTest, OfTwoQuickLoadsTheFirstWaveformNeverReplacesTheSecond) {
    WorkflowModel& m = make();
    const std::string loud = scratch.file("loud.wav"), quiet = scratch.file("quiet.wav");
    writeSong(loud, 0.9, 9600);
    writeSong(quiet, 0.2, 4800);
    const auto loudPeaks = playback::WaveformExtractor::peaks(loud, 900);
    const auto quietPeaks = playback::WaveformExtractor::peaks(quiet, 900);
    ASSERT_NE(loudPeaks, quietPeaks);
    m.load(loud, std::nullopt, std::nullopt, false);
    QThreadPool::globalInstance()->waitForDone();  // its peaks wait in the queue
    std::vector<playback::WaveformPeaks> shown;
    QObject::connect(&m, &AppModel::documentChanged, [&](DocProp p) {
        if (p == DocProp::originalWave) shown.push_back(m.originalWave());
    });
    m.load(quiet, std::nullopt, std::nullopt, false);
    settle();
    EXPECT_EQ(m.originalWave(), quietPeaks);
    for (const auto& peaks : shown) EXPECT_NE(peaks, loudPeaks);
}

TEST_F(WorkflowTest, FilenameSlugs) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" My Song (take 2)!! ", "My-Song-take-2"},
        {"***", "stems"},
        {"", "stems"},
        {std::string(60, 'a'), std::string(40, 'a')},
        {"Caf\u00e9 \u2013 D\u00e9j\u00e0 vu", "Caf\u00e9-D\u00e9j\u00e0-vu"},
        {"--a--b--", "a-b"},
    };
    for (const auto& [text, slug] : cases) EXPECT_EQ(AppModel::filenameSlug(text), slug) << text;
    // Forty characters, not bytes: a letter with a combining mark counts once.
    std::string marked;
    for (int i = 0; i < 45; ++i) marked += "e\u0301";
    std::string expected;
    for (int i = 0; i < 40; ++i) expected += "e\u0301";
    EXPECT_EQ(AppModel::filenameSlug(marked), expected);
}

TEST_F(WorkflowTest, CodecPreviewIsCurrentWhileFingerprintAndRateHold) {
    WorkflowModel& m = make();
    EXPECT_FALSE(m.codecPreviewIsCurrent());  // never run
    m.setCodecPreviewFingerprint(m.currentRenderFingerprintData());
    m.setCodecPreviewRate(0);
    EXPECT_TRUE(m.codecPreviewIsCurrent());
    m.settings().setExportSampleRate(model::ExportSampleRate::hz48000);
    EXPECT_FALSE(m.codecPreviewIsCurrent());
    m.settings().setExportSampleRate(model::ExportSampleRate::source);
    EXPECT_TRUE(m.codecPreviewIsCurrent());
    auto q = m.settings().dynEqQ();
    q[0] = std::numeric_limits<double>::quiet_NaN();
    m.settings().setDynEqQ(q);
    EXPECT_FALSE(m.currentRenderFingerprintData());
    EXPECT_FALSE(m.codecPreviewIsCurrent());
}

}  // namespace document_workflow_test
}  // namespace velmar::document

namespace velmar::document {
namespace document_workflow_test {

// A format libsndfile does not read gets its waveform from the engine's decoded copy.
TEST_F(WorkflowTest, ASongLibsndfileCannotReadGetsItsWaveformThroughTheDecodedCopy) {
    WorkflowModel& m = make();
    const std::string wav = scratch.file("source.wav"), song = scratch.file("song.m4a");
    writeSong(wav, 0.5, 9600);
    ASSERT_EQ(bridge::test::runProgram("/usr/bin/ffmpeg", {"-v", "quiet", "-i", wav, "-c:a", "aac", "-b:a", "96k", song}), 0);
    ASSERT_EQ(playback::WaveformExtractor::peaks(song, 900), playback::WaveformPeaks::empty);
    m.load(song, std::nullopt, std::nullopt, false);
    settle();
    const playback::WaveformPeaks peaks = m.originalWave();
    ASSERT_EQ(peaks.left.size(), 900u);
    EXPECT_EQ(peaks.right.size(), 900u);
    EXPECT_EQ(*std::max_element(peaks.left.begin(), peaks.left.end()), 1.0f);
}

TEST_F(WorkflowTest, ExportStateGoesBackWithTheSessionWorkAndItsSettingsWithTheNextSong) {
    WorkflowModel& m = make();
    m.setIsExporting(true);
    m.setExportProgress(0.5);
    m.setExportStage("Encoding");
    m.setExportSuccessMessage("done");
    m.setExportQualityWarning("hot");
    m.setExportCompletion(exporting::ExportCompletion{});
    m.setFinishedExportReviews({exporting::FinishedExportReview{}});
    m.settings().setExportSampleRate(model::ExportSampleRate::hz96000);
    model::ExportMetadata tags;
    tags.title = "Song";
    m.setExportMetadata(tags);
    m.cancelSessionWork();
    EXPECT_FALSE(m.isExporting());
    EXPECT_EQ(m.exportProgress(), 0.0);
    EXPECT_EQ(m.exportStage(), "");
    EXPECT_FALSE(m.exportSuccessMessage());
    EXPECT_FALSE(m.exportQualityWarning());
    EXPECT_FALSE(m.exportCompletion());
    EXPECT_TRUE(m.finishedExportReviews().empty());
    EXPECT_EQ(m.settings().exportSampleRate(), model::ExportSampleRate::hz96000);  // a setting: kept here
    m.resetForNewSession();
    EXPECT_EQ(m.settings().exportSampleRate(), model::ExportSampleRate::source);
    EXPECT_EQ(m.exportMetadata(), model::ExportMetadata{});

    // A new song shows no codec preview of the last one.
    m.setCodecPreviewResults({CodecPreviewResult{}});
    m.setCodecPreviewError("failed");
    m.setCodecPreviewFingerprint(m.currentRenderFingerprintData());
    const std::string song = scratch.file("song.wav");
    writeSong(song, 0.5);
    m.load(song, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(m.codecPreviewResults().empty());
    EXPECT_FALSE(m.codecPreviewError());
    EXPECT_FALSE(m.codecPreviewIsCurrent());
    settle();
}

}  // namespace document_workflow_test
}  // namespace velmar::document

namespace velmar::document {
namespace document_workflow_test {

TEST_F(WorkflowTest, WhatThePassageMatchAsksOfTheDocument) {
    WorkflowModel& m = make();
    EXPECT_FALSE(m.fullSongReviewIdentity());  // no input
    const std::string song = scratch.file("song.wav");
    writeSong(song, 0.5);
    m.load(song, std::nullopt, std::nullopt, false);
    const auto identity = m.fullSongReviewIdentity();
    ASSERT_TRUE(identity);
    m.settings().setDrive(0.5);
    ASSERT_TRUE(m.fullSongReviewIdentity());
    EXPECT_NE(m.fullSongReviewIdentity(), identity);  // the settings are part of it
    EXPECT_FALSE(m.passageOriginalRequest(scratch.file("original.wav")));  // the song file is the original
    settle();
}

}  // namespace document_workflow_test
}  // namespace velmar::document
