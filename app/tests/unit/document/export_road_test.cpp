// The single-format export road through the model: the final render or the reused master, the
// installed render, the checked and placed file, the receipt, failures that keep the destination,
// cancellation at every stage, and the progress creep and glide on the manual clock. The fake
// engine renders through its worker (copying a prepared 24-bit WAV to the request's output) and
// measures through one-shot runs; the demo song goes through the real engine once.
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exporting/export_error.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace export_road_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;
using bridge::test::ScratchFolder;

// The engine's report of a 4 s stereo master at 44.1 kHz.
const std::string REPORT = fakeMasterReport("4.0", "-20.04", "-14.06");

// What verify-export prints for a file that matches that master, with two flagged moments.
const std::string MEASUREMENT =
    R"({"sample_rate": 44100, "channels": 2, "frames": 176400, "duration_sec": 4.0, "subtype": "PCM_24", )"
    R"("lufs": -14.06, "sample_peak_db": -1.2, "true_peak_db": -1.0, "hotspots": [)"
    R"({"kind": "click", "time_sec": 1.5, "detail": "a click"}, {"kind": "clip", "time_sec": 2.0, "detail": "x"}]})";

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ExportRoadTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        rendered = scratch.file("rendered24.wav");
        bridge::test::writeAudio(rendered, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 4410,
                                 [](long i, int) { return static_cast<float>(0.25 * std::sin(0.05 * i)); });
        std::filesystem::create_directories(scratch.file("out"));
    }
    // A model on the fake engine with a loaded song.
    WorkflowModel& loaded() {
        WorkflowModel& m = make();
        song = scratch.file("song.wav");
        writeSong(song, 0.5);
        m.load(song, std::nullopt, std::nullopt, false);
        settle();
        return m;
    }
    // Loaded and mastered once at the source rate.
    WorkflowModel& mastered() {
        WorkflowModel& m = loaded();
        m.verifyMaster();
        EXPECT_TRUE(waitUntil([&] { return !m.isWorking(); }));
        EXPECT_TRUE(m.isExportCurrent());
        return m;
    }
    bool exported() { return waitUntil([this] { return !model->isExporting(); }); }
    int workerRequests() const {
        std::ifstream in(stdinLog);
        int lines = 0;
        for (std::string line; std::getline(in, line);) lines += line.find("\"input\"") != std::string::npos ? 1 : 0;
        return lines;
    }
    std::string lastWorkerRequest() const {
        std::ifstream in(stdinLog);
        std::string last;
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"input\"") != std::string::npos) last = line;
        }
        return last;
    }
    // Every value a document field took, in order.
    template <class T>
    std::shared_ptr<std::vector<T>> record(DocProp prop, T (AppModel::*get)() const) {
        auto values = std::make_shared<std::vector<T>>();
        QObject::connect(model.get(), &AppModel::documentChanged, [this, values, prop, get](DocProp p) {
            if (p == prop) values->push_back((model.get()->*get)());
        });
        return values;
    }
    std::vector<std::string> checkFiles() const { return ScratchFolder::entriesOf(scratch.file("out"), "._velmar_"); }

    std::string song;
    std::string rendered;
    std::string destination = scratch.file("out/Song_master.wav");
    std::string stdinLog = scratch.file("stdin.log");
    ScopedEnv stdinEnv{"VELMAR_FAKE_WORKER_STDIN_LOG", stdinLog};
    ScopedEnv reply{"VELMAR_FAKE_WORKER_REPLY", REPORT + "\\n"};
    ScopedEnv copy{"VELMAR_FAKE_WORKER_COPY_FROM", scratch.file("rendered24.wav")};
    ScopedEnv measurement{"VELMAR_FAKE_STDOUT", MEASUREMENT};
};

TEST_F(ExportRoadTest, AFreshRenderIsInstalledCheckedPlacedAndReported) {
    WorkflowModel& m = loaded();
    const auto progress = record(DocProp::exportProgress, &AppModel::exportProgress);
    const auto stages = record(DocProp::exportStage, &AppModel::exportStage);
    const uint64_t gen = m.renderGen();
    m.exportTo(destination, model::ExportFormat::wav24);
    EXPECT_TRUE(m.isExporting());
    EXPECT_TRUE(m.isWorking());
    EXPECT_EQ(m.exportProgress(), 0.08);
    EXPECT_EQ(m.exportStage(), "Preparing final export\u2026");
    EXPECT_EQ(m.status(), "Rendering final master for export\u2026");
    EXPECT_EQ(m.exportFormatLabel(), "24-bit WAV");
    EXPECT_EQ(m.exportFileName(), "Song_master.wav");
    m.exportTo(scratch.file("out/other.wav"), model::ExportFormat::wav16);  // one export at a time
    EXPECT_EQ(m.exportFileName(), "Song_master.wav");
    ASSERT_TRUE(exported());
    EXPECT_EQ(workerRequests(), 1);
    EXPECT_EQ(m.renderGen(), gen + 1);
    EXPECT_FALSE(m.errorMessage()) << *m.errorMessage();

    // Stages and progress in order; progress never fell while the export ran.
    ASSERT_GE(stages->size(), 3u);
    EXPECT_EQ((*stages)[0], "Preparing final export\u2026");
    EXPECT_EQ((*stages)[1], "Rendering final master\u2026");
    EXPECT_EQ((*stages)[2], "Encoding and checking 24-bit WAV\u2026");
    EXPECT_EQ(stages->back(), "Export complete.");
    ASSERT_GE(progress->size(), 3u);
    EXPECT_EQ((*progress)[0], 0.08);
    EXPECT_EQ((*progress)[1], 0.18);
    for (size_t i = 1; i < progress->size(); ++i) EXPECT_GE((*progress)[i], (*progress)[i - 1]);
    EXPECT_NE(std::find(progress->begin(), progress->end(), 0.72), progress->end());
    EXPECT_EQ(m.exportProgress(), 1.0);

    // The placed file is the render, byte for byte; no work file is left beside it.
    ASSERT_TRUE(m.masteredURL());
    EXPECT_EQ(std::filesystem::path(*m.masteredURL()).filename().string().rfind(
                  "velmar_export_" + std::to_string(gen + 1) + "_", 0),
              0u);
    EXPECT_EQ(readBytes(destination), readBytes(rendered));
    EXPECT_TRUE(checkFiles().empty());
    // Its folder was listed for the next start, which cleans it should a kill cut an export short.
    EXPECT_EQ(exportWorkFolders(workFolders()),
              std::vector<std::string>{std::filesystem::path(destination).parent_path().string()});
    EXPECT_TRUE(m.isExportCurrent());
    EXPECT_EQ(m.lastRenderedFingerprint(), m.currentRenderFingerprintData());
    EXPECT_TRUE(m.masteredIsSourceRate());
    EXPECT_EQ(m.masteredWave().left.size(), 900u);

    // The receipt.
    ASSERT_EQ(m.finishedExportReviews().size(), 1u);
    const auto reviews = m.finishedExportReviews();
    const auto& review = reviews[0];
    EXPECT_EQ(review.name, "Song_master.wav");
    EXPECT_EQ(review.fileURL, std::optional<std::string>(destination));
    EXPECT_FALSE(review.archiveURL);
    EXPECT_FALSE(review.archiveEntryName);
    EXPECT_EQ(review.format, std::optional<model::ExportFormat>(model::ExportFormat::wav24));
    ASSERT_TRUE(m.exportCompletion());
    EXPECT_EQ(m.exportCompletion()->destination, destination);
    EXPECT_EQ(m.exportCompletion()->files.size(), 1u);
    EXPECT_FALSE(m.exportQualityWarning());
    EXPECT_EQ(hooks->exportLearnings, 1);
    EXPECT_EQ(m.status(), "Exported and checked 24-bit WAV: Song_master.wav \u00b7 2 moments in Delivery Review");
    EXPECT_FALSE(m.work().task(WorkTask::exportTask));
    EXPECT_FALSE(m.work().process(WorkProcess::exportProcessHandle));
    clock.advanceMs(3999);
    EXPECT_NE(m.status(), "");
    clock.advanceMs(1);
    EXPECT_EQ(m.status(), "");
}

TEST_F(ExportRoadTest, ACurrentSourceRateMasterIsReusedAndOtherRatesRenderAgain) {
    WorkflowModel& m = mastered();
    const std::string master = *m.masteredURL();
    ASSERT_EQ(workerRequests(), 1);
    const auto progress = record(DocProp::exportProgress, &AppModel::exportProgress);
    m.exportTo(destination, model::ExportFormat::wav24);
    ASSERT_TRUE(exported());
    EXPECT_EQ(workerRequests(), 1);  // no render
    EXPECT_EQ(m.masteredURL(), std::optional<std::string>(master));
    EXPECT_TRUE(std::filesystem::exists(master));
    ASSERT_GE(progress->size(), 3u);
    EXPECT_EQ((*progress)[1], 0.18);
    EXPECT_EQ((*progress)[2], 0.72);  // straight from the render stage to encoding

    m.settings().setExportSampleRate(model::ExportSampleRate::hz48000);
    m.exportTo(destination, model::ExportFormat::wav24);
    ASSERT_TRUE(exported());
    EXPECT_EQ(workerRequests(), 2);
    EXPECT_NE(lastWorkerRequest().find("48000"), std::string::npos) << lastWorkerRequest();
    EXPECT_FALSE(m.masteredIsSourceRate());
    EXPECT_FALSE(std::filesystem::exists(master));  // the previous master went with the install

    m.settings().setExportSampleRate(model::ExportSampleRate::source);
    clock.runDue();
    m.exportTo(destination, model::ExportFormat::wav24);
    ASSERT_TRUE(exported());
    EXPECT_EQ(workerRequests(), 3);  // the installed master was not at the source rate
    EXPECT_TRUE(m.masteredIsSourceRate());
}

TEST_F(ExportRoadTest, AMissingMasterFileOrPendingStemsFolderRendersAgain) {
    WorkflowModel& m = mastered();
    std::filesystem::remove(*m.masteredURL());
    m.exportTo(destination, model::ExportFormat::wav24);
    ASSERT_TRUE(exported());
    EXPECT_EQ(workerRequests(), 2);

    const std::string stems = scratch.file("stems-out");
    m.setPendingProcessedStemsDirectory(stems);
    m.exportTo(destination, model::ExportFormat::wav24);
    ASSERT_TRUE(exported());
    EXPECT_EQ(workerRequests(), 3);
    EXPECT_NE(lastWorkerRequest().find("stems-out"), std::string::npos) << lastWorkerRequest();
    EXPECT_FALSE(m.pendingProcessedStemsDirectory());
}

TEST_F(ExportRoadTest, ARunningMasterRendersLateResultIsIgnored) {
    const std::string script = scratch.file("worker.script");
    std::ofstream(script) << "sleep 400\nwrite " << REPORT << "\\n\n";
    ScopedEnv scripted("VELMAR_FAKE_WORKER_SCRIPT", script);
    WorkflowModel& m = loaded();
    m.master();
    const uint64_t gen = m.renderGen();
    m.exportTo(destination, model::ExportFormat::wav24);
    ASSERT_TRUE(exported());
    settle();
    EXPECT_FALSE(m.errorMessage());
    EXPECT_EQ(m.renderGen(), gen + 1);
    ASSERT_TRUE(m.masteredURL());
    EXPECT_EQ(std::filesystem::path(*m.masteredURL()).filename().string().rfind("velmar_export_", 0), 0u);
    // Only the installed render is left in the folder.
    EXPECT_EQ(ScratchFolder::entriesOf(renderFolder(), "velmar_"),
              std::vector<std::string>{std::filesystem::path(*m.masteredURL()).filename().string()});
}

TEST_F(ExportRoadTest, WithoutAudioTheRenderIsRefusedAndNothingChanges) {
    WorkflowModel& m = make();
    const auto task = std::make_shared<scheduling::TaskControl>();
    m.work().task(WorkTask::renderTask) = task;
    const uint64_t gen = m.renderGen();
    std::optional<FinalExportResult> got;
    m.renderFinalExportSource(std::make_shared<bridge::RenderProcessHandle>(), {},
                              [&](AppModel&, FinalExportResult r) { got = std::move(r); });
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->source);
    try {
        std::rethrow_exception(got->error);
    } catch (const exporting::ExportError& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), "No audio is loaded.");
    }
    EXPECT_EQ(m.renderGen(), gen);
    EXPECT_EQ(m.work().task(WorkTask::renderTask), task);
    EXPECT_FALSE(task->cancelled());
    EXPECT_FALSE(m.work().process(WorkProcess::renderProcessHandle));
    // And the export itself is refused silently.
    m.exportTo(destination, model::ExportFormat::wav24);
    EXPECT_FALSE(m.isExporting());
    EXPECT_EQ(m.status(), "Drop a track to begin.");
}

TEST_F(ExportRoadTest, AFailingEngineLeavesNoRenderFile) {
    ScopedEnv notReady("VELMAR_FAKE_WORKER_READY", "nope\\n");
    ScopedEnv exit("VELMAR_FAKE_EXIT", "1");
    ScopedEnv err("VELMAR_FAKE_STDERR", "boom");
    WorkflowModel& m = loaded();
    m.exportTo(destination, model::ExportFormat::wav24);
    ASSERT_TRUE(exported());
    EXPECT_EQ(m.errorMessage(), std::optional<std::string>("Export failed: Engine error: boom"));
    EXPECT_EQ(m.status(), "Rendering final master for export\u2026");
    EXPECT_EQ(m.exportProgress(), 0.0);
    EXPECT_EQ(m.exportStage(), "");
    EXPECT_FALSE(m.isWorking());
    EXPECT_TRUE(ScratchFolder::entriesOf(renderFolder(), "velmar_export_").empty());
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(ExportRoadTest, AWrongHeaderKeepsTheDestinationAndTheNewRender) {
    // The engine wrote something that is no WAV at all.
    const std::string wrong = scratch.file("rendered.txt");
    std::ofstream(wrong, std::ios::binary) << "RIFX this is not a wave file";
    ScopedEnv copyWrong("VELMAR_FAKE_WORKER_COPY_FROM", wrong);
    WorkflowModel& m = loaded();
    std::ofstream(destination, std::ios::binary) << "the previous export";
    m.exportTo(destination, model::ExportFormat::wav24);
    ASSERT_TRUE(exported());
    EXPECT_EQ(m.errorMessage(),
              std::optional<std::string>("Export failed: 24-bit WAV export failed: The finished file has an invalid "
                                         "24-bit WAV header. The previous export was left intact."));
    EXPECT_EQ(m.status(), "Encoding and checking 24-bit WAV\u2026");
    EXPECT_EQ(m.exportProgress(), 0.0);
    EXPECT_EQ(m.exportStage(), "");
    EXPECT_EQ(readBytes(destination), "the previous export");
    EXPECT_TRUE(checkFiles().empty());
    // The render stays installed as the master.
    ASSERT_TRUE(m.masteredURL());
    EXPECT_TRUE(std::filesystem::exists(*m.masteredURL()));
    EXPECT_TRUE(m.isExportCurrent());
    EXPECT_FALSE(m.exportCompletion());
    EXPECT_EQ(hooks->exportLearnings, 0);
}

TEST_F(ExportRoadTest, CancelDuringTheRenderEndsAtOnceAndStopsTheEngine) {
    WorkflowModel& m = loaded();  // before the engine hangs: the presets load runs it too
    const std::string report = scratch.file("run.txt");
    ScopedEnv notReady("VELMAR_FAKE_WORKER_READY", "nope\\n");
    ScopedEnv hang("VELMAR_FAKE_HANG", "1");
    ScopedEnv runReport("VELMAR_FAKE_REPORT", report);
    m.exportTo(destination, model::ExportFormat::wav24);
    // The report's last line is the pid.
    const bool started = waitUntil([&] {
        const std::string text = readBytes(report);
        return text.find("arg master") != std::string::npos && text.find("\npid ") != std::string::npos &&
               text.back() == '\n';
    });
    if (!started) m.cancelExport();
    ASSERT_TRUE(started);
    const std::string text = readBytes(report);
    const int pid = std::stoi(text.substr(text.find("\npid ") + 5));
    const auto stages = record(DocProp::exportStage, &AppModel::exportStage);
    const auto statuses = record(DocProp::status, &AppModel::status);

    m.cancelExport();
    ASSERT_GE(stages->size(), 2u);
    EXPECT_EQ((*stages)[0], "Cancelling export\u2026");
    EXPECT_EQ(stages->back(), "");
    ASSERT_GE(statuses->size(), 2u);
    EXPECT_EQ((*statuses)[0], "Cancelling export\u2026");
    EXPECT_EQ(m.status(), "Export cancelled.");
    EXPECT_FALSE(m.isExporting());
    EXPECT_FALSE(m.isWorking());
    EXPECT_EQ(m.exportProgress(), 0.0);
    EXPECT_FALSE(m.work().task(WorkTask::exportTask));
    EXPECT_FALSE(m.work().task(WorkTask::exportProgressTask));
    EXPECT_FALSE(m.work().process(WorkProcess::exportProcessHandle));

    // The child goes and its failure lands on nothing; its file goes too.
    ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
    ASSERT_TRUE(waitUntil([&] { return ScratchFolder::entriesOf(renderFolder(), "velmar_export_").empty(); }));
    settle();
    EXPECT_FALSE(m.errorMessage());
    EXPECT_EQ(m.status(), "Export cancelled.");
    EXPECT_FALSE(m.masteredURL());
    clock.advanceMs(3000);
    EXPECT_EQ(m.status(), "");
    m.cancelExport();  // nothing runs: nothing shows
    EXPECT_EQ(m.status(), "");
}

// A render the long-lived worker is answering has no process of its own for a cancel to end:
// the cancel reaches it through the render's stop, so nothing waits out the worker's time limit.
// (The first worker request hangs; the one after it is answered as usual.)
TEST_F(ExportRoadTest, ACancelEndsTheRenderTheWorkerIsAnswering) {
    const std::string script = scratch.file("worker.script");
    const auto poolIdle = [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; };
    struct Case {
        const char* name;
        bool exporting;  // else a master render replaced by the next one
    };
    for (const Case& c : {Case{"a master render replaced by the next", false}, Case{"a cancelled export", true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(script + ".count");
        std::ofstream(script, std::ios::trunc) << "hang\n--\n";
        ScopedEnv scripted("VELMAR_FAKE_WORKER_SCRIPT", script);
        std::filesystem::remove(stdinLog);
        WorkflowModel& m = loaded();
        ASSERT_EQ(workerRequests(), 0);
        if (c.exporting) m.exportTo(destination, model::ExportFormat::wav24); else m.master();
        // Once the worker has taken the hanging block for itself.
        ASSERT_TRUE(waitUntil([&] { return workerRequests() == 1 && readBytes(script + ".count") == "1"; }));
        if (c.exporting) {
            m.cancelExport();
            EXPECT_EQ(m.status(), "Export cancelled.");
        } else {
            m.master();
        }
        EXPECT_TRUE(waitUntil(poolIdle, 10000)) << "the cancelled render still waits on the worker";
        settle();
        EXPECT_FALSE(m.errorMessage());
        EXPECT_FALSE(m.isWorking());
        if (c.exporting) {
            EXPECT_FALSE(std::filesystem::exists(destination));
            EXPECT_TRUE(ScratchFolder::entriesOf(renderFolder(), "velmar_export_").empty());
        } else {
            EXPECT_EQ(workerRequests(), 2);  // the replacement, on a worker started afresh
            EXPECT_TRUE(m.isExportCurrent());
        }
    }
}

TEST_F(ExportRoadTest, CancelWhileEncodingPlacesNothingAndALateEndTouchesNoNewerExport) {
    WorkflowModel& m = mastered();
    const std::string report = scratch.file("run.txt");
    {
        ScopedEnv hang("VELMAR_FAKE_HANG", "1");
        ScopedEnv runReport("VELMAR_FAKE_REPORT", report);
        m.exportTo(destination, model::ExportFormat::wav24);
        const bool measuring =
            waitUntil([&] { return readBytes(report).find("arg verify-export") != std::string::npos; });
        if (!measuring) m.cancelExport();
        ASSERT_TRUE(measuring);
        EXPECT_EQ(m.exportStage(), "Encoding and checking 24-bit WAV\u2026");
        m.cancelExport();
        EXPECT_EQ(m.status(), "Export cancelled.");
    }
    // A newer export starts before the cancelled one has wound down; it completes undisturbed.
    const std::string second = scratch.file("out/Second.wav");
    m.exportTo(second, model::ExportFormat::wav24);
    ASSERT_TRUE(exported());
    settle();
    EXPECT_FALSE(m.errorMessage());
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_TRUE(checkFiles().empty());
    ASSERT_TRUE(m.exportCompletion());
    EXPECT_EQ(m.exportCompletion()->destination, second);
    EXPECT_EQ(m.exportStage(), "Export complete.");
}

TEST_F(ExportRoadTest, PlaybackIsNeverPausedByAnExport) {
    WorkflowModel& m = loaded();
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().duration() > 0.0; }));
    m.realtimePlayer().play();
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().isPlaying(); }));
    // Every step of a fresh render, the encode and the completion, sampled as the main thread runs.
    bool pausedOnce = false;
    m.exportTo(destination, model::ExportFormat::wav24);
    pausedOnce = pausedOnce || !m.realtimePlayer().isPlaying();
    ASSERT_TRUE(waitUntil([&] {
        pausedOnce = pausedOnce || !m.realtimePlayer().isPlaying();
        return !m.isExporting();
    }));
    settle();
    clock.advanceMs(5000);  // past the receipt's status time
    EXPECT_FALSE(m.errorMessage());
    EXPECT_FALSE(pausedOnce);
    EXPECT_TRUE(m.realtimePlayer().isPlaying());
    m.realtimePlayer().pause();
}

TEST_F(ExportRoadTest, TheReusedMasterSurvivesEveryEndPath) {
    WorkflowModel& m = mastered();
    const std::string master = *m.masteredURL();
    const std::string bytes = readBytes(master);
    ASSERT_FALSE(bytes.empty());
    const std::string report = scratch.file("run.txt");
    enum class End { success, failure, cancel };
    for (End end : {End::success, End::failure, End::cancel, End::success}) {
        SCOPED_TRACE(static_cast<int>(end));
        std::optional<ScopedEnv> failing, failText, hang, runReport;
        if (end == End::failure) {
            failing.emplace("VELMAR_FAKE_EXIT", "1");
            failText.emplace("VELMAR_FAKE_STDERR", "measure broke");
        }
        if (end == End::cancel) {
            hang.emplace("VELMAR_FAKE_HANG", "1");
            runReport.emplace("VELMAR_FAKE_REPORT", report);
            std::filesystem::remove(report);
        }
        m.exportTo(destination, model::ExportFormat::wav24);
        if (end == End::cancel) {
            const bool measuring =
                waitUntil([&] { return readBytes(report).find("arg verify-export") != std::string::npos; });
            m.cancelExport();
            ASSERT_TRUE(measuring);
            EXPECT_EQ(m.status(), "Export cancelled.");
        }
        ASSERT_TRUE(exported());
        settle();
        EXPECT_EQ(m.errorMessage().has_value(), end == End::failure);
        EXPECT_EQ(m.exportCompletion().has_value(), end == End::success);
        EXPECT_EQ(workerRequests(), 1);  // never rendered again
        EXPECT_EQ(m.masteredURL(), std::optional<std::string>(master));
        EXPECT_EQ(readBytes(master), bytes);
        EXPECT_TRUE(m.isExportCurrent());
        EXPECT_TRUE(checkFiles().empty());
        m.setErrorMessage(std::nullopt);
    }
}

TEST_F(ExportRoadTest, CompletionJoinsWarningsAndCountsMoments) {
    WorkflowModel& m = loaded();
    struct Case {
        std::vector<std::string> warnings;
        std::vector<size_t> hotspots;  // per file
        std::optional<std::string> warningLine;
        std::string status;
    };
    const std::string msg = "Exported and checked High Quality MP3: Song_master.mp3";
    const std::vector<Case> cases = {
        {{"A", "B"}, {2, 1}, "A \u00b7 B", msg + " \u00b7 3 moments in Delivery Review"},
        {{}, {0}, std::nullopt, msg},
        {{"Only"}, {}, "Only", msg},
        {{}, {1}, std::nullopt, msg + " \u00b7 1 moment in Delivery Review"},
        {{}, {0, 2}, std::nullopt, msg + " \u00b7 2 moments in Delivery Review"},
    };
    int learnings = hooks->exportLearnings;
    for (const Case& c : cases) {
        std::vector<exporting::FinishedExportReview> reviews;
        for (size_t count : c.hotspots) {
            exporting::FinishedExportReview review;
            review.assessment.hotspots.resize(count);
            reviews.push_back(review);
        }
        m.setFinishedExportReviews(reviews);
        m.setIsExporting(true);
        m.finishCompletedExport("/x/Song_master.mp3", msg, c.warnings);
        EXPECT_EQ(m.exportQualityWarning(), c.warningLine);
        EXPECT_EQ(m.status(), c.status);
        EXPECT_FALSE(m.isExporting());
        EXPECT_EQ(m.exportProgress(), 1.0);
        ASSERT_TRUE(m.exportCompletion());
        EXPECT_EQ(m.exportCompletion()->files.size(), c.hotspots.size());
        EXPECT_EQ(hooks->exportLearnings, ++learnings);
    }
}

TEST_F(ExportRoadTest, TheCreepFollowsTheClockAndNeverFalls) {
    WorkflowModel& m = loaded();
    m.setIsExporting(true);
    m.setExportProgress(0.18);
    m.startExportRenderProgress();
    clock.advanceMs(120);
    // 0.18 + 0.48 (1 - e^(-t/18)) at t = 0.12 s, 18 s and 60 s.
    EXPECT_NEAR(m.exportProgress(), 0.183189, 1e-6);
    clock.advanceMs(18000 - 120);
    EXPECT_NEAR(m.exportProgress(), 0.483418, 1e-6);
    clock.advanceMs(60000 - 18000);
    EXPECT_NEAR(m.exportProgress(), 0.642877, 1e-6);
    clock.advanceMs(600000);
    EXPECT_LE(m.exportProgress(), 0.66);
    EXPECT_GT(m.exportProgress(), 0.659);

    m.setExportProgress(0.5);
    m.startExportRenderProgress();  // replaces the running creep, which would be far ahead
    clock.advanceMs(1200);
    EXPECT_EQ(m.exportProgress(), 0.5);
    m.setIsExporting(false);  // the creep ends with the export
    m.setExportProgress(0.2);
    clock.advanceMs(1200);
    EXPECT_EQ(m.exportProgress(), 0.2);
}

TEST_F(ExportRoadTest, TheGlideEasesUpInFortyMillisecondSteps) {
    WorkflowModel& m = loaded();
    m.setIsExporting(true);
    m.setExportProgress(0.70);
    const auto values = record(DocProp::exportProgress, &AppModel::exportProgress);
    std::optional<bool> arrived;
    m.glideExportProgress(0.77, 420, nullptr, [&](AppModel&, bool ok) { arrived = ok; });
    for (int k = 1; k <= 10; ++k) {
        clock.advanceMs(40);
        ASSERT_EQ(values->size(), static_cast<size_t>(k));
    }
    // 0.70 + 0.07 (1 - (1 - k/10)^2).
    const std::vector<double> expected = {0.7133, 0.7252, 0.7357, 0.7448, 0.7525,
                                          0.7588, 0.7637, 0.7672, 0.7693, 0.77};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR((*values)[i], expected[i], 1e-9) << i;
    EXPECT_EQ(values->back(), 0.77);
    EXPECT_EQ(arrived, std::optional<bool>(true));

    struct Case {
        double from, target;
        int ms;
        double after40;  // the value after one 40 ms step
        bool immediate;
    };
    const std::vector<Case> cases = {
        {0.70, 0.60, 400, 0.70, true},    // below: nothing
        {0.70, 0.7015, 400, 0.70, true},  // within 0.002: nothing
        {0.95, 1.0, 40, 0.99, false},     // stops at 0.99
        {0.50, 0.60, 39, 0.60, false},    // one step
    };
    for (const Case& c : cases) {
        m.setExportProgress(c.from);
        arrived.reset();
        m.glideExportProgress(c.target, c.ms, nullptr, [&](AppModel&, bool ok) { arrived = ok; });
        EXPECT_EQ(arrived.has_value(), c.immediate) << c.target;
        clock.advanceMs(40);
        EXPECT_NEAR(m.exportProgress(), c.after40, 1e-12) << c.target;
        EXPECT_EQ(arrived, std::optional<bool>(true)) << c.target;
    }
    // A cancelled caller and an ended export both stop the glide.
    const auto control = std::make_shared<scheduling::TaskControl>();
    m.setExportProgress(0.1);
    arrived.reset();
    m.glideExportProgress(0.5, 400, control, [&](AppModel&, bool ok) { arrived = ok; });
    clock.advanceMs(40);
    control->cancel();
    clock.advanceMs(40);
    EXPECT_EQ(arrived, std::optional<bool>(false));
    arrived.reset();
    m.glideExportProgress(0.9, 400, nullptr, [&](AppModel&, bool ok) { arrived = ok; });
    m.setIsExporting(false);
    clock.advanceMs(40);
    EXPECT_EQ(arrived, std::optional<bool>(false));
}

}  // namespace export_road_test
}  // namespace velmar::document

namespace velmar::document {
namespace export_road_test {

TEST_F(ExportRoadTest, TheDemoSongExportsWithTheRealEngine) {
    WorkflowModel& m = makeOnRealEngine();
    song = scratch.file("demo.wav");
    bridge::test::makeDemoSong(song, 3);
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().hasData(); }));
    const std::vector<std::pair<model::ExportFormat, std::string>> formats = {
        {model::ExportFormat::wav24, "demo_master.wav"},
        {model::ExportFormat::flacHigh, "demo_master.flac"},
        {model::ExportFormat::mp3High, "demo_master.mp3"},
    };
    for (const auto& [format, name] : formats) {
        const std::string out = scratch.file("out/" + name);
        m.exportTo(out, format);
        ASSERT_TRUE(waitUntil([&] { return !m.isExporting(); }, 60000)) << name;
        ASSERT_FALSE(m.errorMessage()) << name << ": " << *m.errorMessage();
        ASSERT_TRUE(m.exportCompletion()) << name;
        EXPECT_GT(std::filesystem::file_size(out), 1000u) << name;
        if (format == model::ExportFormat::wav24) {
            EXPECT_EQ(readBytes(out), readBytes(*m.masteredURL()));  // the installed render, byte for byte
        }
    }
    EXPECT_TRUE(checkFiles().empty());
}

}  // namespace export_road_test
}  // namespace velmar::document
