// Rendering the master through the model: verifyMaster against the fake engine (status texts,
// one job at a time, first and later masters, failures, superseded outputs), loading a song
// while a render, an analysis and a repair preview run, the stale check and the mastered
// waveform preview on a manual clock, and the demo song mastered by the real engine.
#include <filesystem>
#include <string>
#include <vector>

#include "unit/comma_locale.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace master_render_workflow_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;

const std::string REPORT = fakeMasterReport("4.0", "-20.04", "-14.06");

class MasterRenderWorkflowTest : public WorkflowTest {
protected:
    // A model on the fake engine with a loaded song whose peaks have landed.
    WorkflowModel& loaded(int frames = 4800) {
        WorkflowModel& m = make();
        song = scratch.file("song.wav");
        writeSong(song, 0.5, frames);
        m.load(song, std::nullopt, std::nullopt, false);
        settle();
        return m;
    }
    bool rendered() {
        return waitUntil([this] { return !model->isWorking(); });
    }
    int workerRequests() const {
        std::ifstream in(stdinLog);
        int lines = 0;
        for (std::string line; std::getline(in, line);) lines += line.find("\"input\"") != std::string::npos ? 1 : 0;
        return lines;
    }

    std::string song;
    std::string stdinLog = scratch.file("stdin.log");
    ScopedEnv stdinEnv{"VELMAR_FAKE_WORKER_STDIN_LOG", stdinLog};
    ScopedEnv reply{"VELMAR_FAKE_WORKER_REPLY", REPORT + "\\n"};
};

TEST_F(MasterRenderWorkflowTest, FirstAndLaterMastersWithOneJobAtATime) {
    test::CommaLocale comma;  // the status is written with decimal points whatever the locale
    WorkflowModel& m = loaded();
    model::Preset universal;
    universal.id = "universal";
    universal.label = "Universal";
    m.setPresets({universal});
    EXPECT_TRUE(m.canVerifyMaster());
    m.verifyMaster();
    EXPECT_EQ(m.status(), "Measuring master\u2026");
    EXPECT_TRUE(m.isWorking());
    EXPECT_FALSE(m.canVerifyMaster());
    const uint64_t gen = m.renderGen();
    m.verifyMaster();  // a render is being prepared: nothing starts
    EXPECT_EQ(m.renderGen(), gen);
    ASSERT_TRUE(rendered());
    EXPECT_EQ(workerRequests(), 1);
    EXPECT_EQ(m.status(), "Export master ready  \u00b7  -20.0 \u2192 -14.1 LUFS");
    EXPECT_TRUE(m.isExportCurrent());
    ASSERT_TRUE(m.masteredURL());
    const std::string first = *m.masteredURL();
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_EQ(std::filesystem::path(first).parent_path(), std::filesystem::path(renderFolder()));
    EXPECT_EQ(std::filesystem::path(first).filename().string().rfind("velmar_" + std::to_string(gen) + "_", 0), 0u);
    EXPECT_EQ(m.lastRenderedFingerprint(), m.currentRenderFingerprintData());
    EXPECT_EQ(m.deliveryChecks().size(), 8u);

    m.verifyMaster();  // current: nothing to do
    EXPECT_EQ(m.renderGen(), gen);

    m.settings().setCompression(0.6);
    clock.runDue();  // the settings pass marks the master stale
    EXPECT_FALSE(m.isExportCurrent());
    m.verifyMaster();
    ASSERT_TRUE(rendered());
    EXPECT_EQ(m.status(), "Mastered  -20.0 \u2192 -14.1 LUFS \u00b7 Universal");
    EXPECT_FALSE(std::filesystem::exists(first));  // the superseded master is gone
    EXPECT_TRUE(std::filesystem::exists(*m.masteredURL()));
    EXPECT_EQ(workerRequests(), 2);
}

TEST_F(MasterRenderWorkflowTest, AFailedRenderKeepsTheOldMasterAndLeavesNoFile) {
    WorkflowModel& m = loaded();
    m.verifyMaster();
    ASSERT_TRUE(rendered());
    const auto old = m.masteredURL();
    ASSERT_TRUE(old);
    m.settings().setCompression(0.6);
    clock.runDue();
    m.engine()->masterWorker().shutdown();  // the next worker never becomes ready
    {
        ScopedEnv notReady("VELMAR_FAKE_WORKER_READY", "nope\\n");
        ScopedEnv exit("VELMAR_FAKE_EXIT", "1");
        ScopedEnv err("VELMAR_FAKE_STDERR", "boom");
        m.master();
        ASSERT_TRUE(rendered());
    }
    EXPECT_EQ(m.status(), "Mastering failed.");
    EXPECT_EQ(m.errorMessage(), std::optional<std::string>("Engine error: boom"));
    EXPECT_FALSE(m.isExportCurrent());
    EXPECT_EQ(m.masteredURL(), old);
    EXPECT_TRUE(std::filesystem::exists(*old));
    EXPECT_EQ(bridge::test::ScratchFolder::entriesOf(renderFolder(), "velmar_"),
              std::vector<std::string>{std::filesystem::path(*old).filename().string()});
}

TEST_F(MasterRenderWorkflowTest, LoadingStopsARenderAnAnalysisAndARepairPreview) {
    WorkflowModel& m = loaded();
    ScopedEnv notReady("VELMAR_FAKE_WORKER_READY", "nope\\n");
    ScopedEnv hang("VELMAR_FAKE_HANG", "1");
    m.master();
    ASSERT_TRUE(waitUntil([&] { return !bridge::test::ScratchFolder::entriesOf(renderFolder(), "velmar_").empty(); }));
    const auto analysis = std::make_shared<scheduling::TaskControl>();
    const auto analysisProcess = std::make_shared<bridge::RenderProcessHandle>();
    m.work().task(WorkTask::analysisTask) = analysis;
    m.work().process(WorkProcess::analysisProcessHandle) = analysisProcess;
    m.setIsAnalyzing(true);
    const auto preview = std::make_shared<scheduling::TaskControl>();
    m.work().task(WorkTask::repairPreviewTask) = preview;
    const int previewStops = hooks->repairPreviewStops;

    const std::string next = scratch.file("next.wav");
    writeSong(next, 0.3);
    m.load(next, std::nullopt, std::nullopt, false);
    EXPECT_FALSE(m.isWorking());
    EXPECT_FALSE(m.isAnalyzing());
    EXPECT_FALSE(m.errorMessage());
    EXPECT_TRUE(analysis->cancelled());
    EXPECT_TRUE(preview->cancelled());
    EXPECT_GT(hooks->repairPreviewStops, previewStops);
    EXPECT_FALSE(m.work().task(WorkTask::renderTask));
    // The terminated render ends as a failure of an old generation: nothing of it lands and its
    // file goes.
    ASSERT_TRUE(waitUntil([&] { return bridge::test::ScratchFolder::entriesOf(renderFolder(), "velmar_").empty(); }));
    // The new song reaches the live chain on the playback engine's own loader, which the pool
    // waits of settle() do not cover: wait for the status the load ends with.
    waitUntil([&] { return m.status() == "Loaded without Smart Analysis. Live monitoring ready."; });
    settle();
    EXPECT_EQ(m.status(), "Loaded without Smart Analysis. Live monitoring ready.");
    EXPECT_FALSE(m.masteredURL());
    EXPECT_FALSE(m.errorMessage());
    EXPECT_FALSE(m.isWorking());
}

TEST_F(MasterRenderWorkflowTest, ASettingChangedAndBackLeavesTheMasterStale) {
    // A second of song: the live chain's measurement needs at least one 400 ms loudness block of
    // the song's own frames (the usual 0.1 s song gives it nothing to gate, and the render's
    // correction rightly stays).
    WorkflowModel& m = loaded(48000);
    m.verifyMaster();
    ASSERT_TRUE(rendered());
    const auto rendered = m.masteredWave();
    const double renderedDelta = m.chainLoudnessDeltaDB();
    m.settings().setCompression(0.2);
    clock.runDue();
    EXPECT_FALSE(m.isExportCurrent());
    // The render's loudness correction stays heard until the live chain's own measurement of the
    // new settings replaces it: it is never simply dropped.
    EXPECT_EQ(m.chainLoudnessDeltaDB(), renderedDelta);
    EXPECT_TRUE(m.chainLoudnessEstimatePending());
    m.settings().setCompression(0.0);
    clock.runDue();
    EXPECT_FALSE(m.isExportCurrent());
    EXPECT_EQ(m.chainLoudnessDeltaDB(), renderedDelta);
    EXPECT_EQ(m.masteredWave(), rendered);  // the preview waits 0.35 s
    clock.advanceMs(350);
    EXPECT_NE(m.masteredWave(), rendered);
    EXPECT_EQ(m.masteredWave(),
              playback::WaveformExtractor::approximatingMastered(m.originalWave(), m.masteredWavePreviewParams()));
    // The measurement lands: the correction is the chain's, and the live gain carries it.
    ASSERT_TRUE(waitUntil([&] { return !m.chainLoudnessEstimatePending(); }));
    EXPECT_NE(m.chainLoudnessDeltaDB(), renderedDelta);
    EXPECT_NE(m.chainLoudnessDeltaDB(), 0.0);
}

TEST_F(MasterRenderWorkflowTest, FiveChangesApartGiveOnePreviewAfterTheLast) {
    WorkflowModel& m = loaded();
    ASSERT_FALSE(m.originalWave().left.empty());
    int previews = 0;
    QObject::connect(&m, &AppModel::documentChanged, [&](DocProp p) { previews += p == DocProp::masteredWave ? 1 : 0; });
    for (int i = 1; i <= 5; ++i) {
        m.settings().setCompression(0.15 * i);
        clock.advanceMs(i < 5 ? 200 : 0);
    }
    EXPECT_EQ(previews, 0);
    clock.advanceMs(349);
    EXPECT_EQ(previews, 0);
    clock.advanceMs(1);
    EXPECT_EQ(previews, 1);
    clock.advanceMs(1000);
    EXPECT_EQ(previews, 1);
}

TEST_F(MasterRenderWorkflowTest, DuringAnalysisOrExportTheCheckChangesNothingElse) {
    WorkflowModel& m = loaded();
    m.verifyMaster();
    ASSERT_TRUE(rendered());
    for (const bool analysing : {true, false}) {
        m.setIsAnalyzing(analysing);
        m.setIsExporting(!analysing);
        const auto wave = m.masteredWave();
        m.settings().setWidthPct(m.settings().widthPct() + 20.0);
        clock.advanceMs(1000);
        EXPECT_TRUE(m.isExportCurrent()) << analysing;
        EXPECT_EQ(m.masteredWave(), wave) << analysing;
        EXPECT_FALSE(m.canVerifyMaster());
    }
}

TEST_F(MasterRenderWorkflowTest, TheDemoSongMastersWithTheRealEngineAndTheLiveChainSwitches) {
    WorkflowModel& m = makeOnRealEngine();
    song = scratch.file("demo.wav");
    bridge::test::makeDemoSong(song, 3);
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().hasData(); }));
    // Nothing is mastered yet; the settings sync of the load has already turned the live chain on.
    EXPECT_FALSE(m.masteredURL());
    m.verifyMaster();
    ASSERT_TRUE(waitUntil([&] { return !m.isWorking(); }, 60000));
    ASSERT_TRUE(m.masteredURL()) << m.status() << " " << m.errorMessage().value_or("");
    EXPECT_TRUE(m.isExportCurrent());
    EXPECT_EQ(m.status().rfind("Export master ready  \u00b7  ", 0), 0u) << m.status();
    ASSERT_TRUE(m.report());
    EXPECT_NEAR(m.report()->after.lufs, -14.0, 1.5);
    EXPECT_TRUE(m.realtimePlayer().dsp().dsp_enabled);
    EXPECT_EQ(m.realtimePlayer().playbackSource(), model::PlaybackSource::mastered);
    EXPECT_EQ(m.masteredWave().left.size(), 900u);
}

}  // namespace master_render_workflow_test
}  // namespace velmar::document
