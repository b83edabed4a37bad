// The repair history replayed on the fake engine: the steps rendered in order from the history's
// baseline, disabled and zero steps recorded without a render, the list's limits, a cancel, a
// failure and another song arriving mid-replay, and the replay branches of undo and roll-back;
// the restoration scan with its filters, its failure and a newer scan winning, the findings
// reviewed, applied and skipped; and a scan on the real engine.
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace repair_replay_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;
using model::RepairTool;

constexpr double SONG_SEC = 1.0;

class RepairReplayTest : public WorkflowTest {
protected:
    // A hanging engine run left by a failed expectation must not hold the fixture's wait.
    void TearDown() override {
        if (model) model->cancelSessionWork();
        WorkflowTest::TearDown();
    }
    // A song of one second on the fake engine.
    WorkflowModel& makeWithSong() {
        WorkflowModel& m = make();
        song = scratch.file("song.wav");
        writeSong(song, 0.3, static_cast<int>(48000 * SONG_SEC));
        m.load(song, std::nullopt, std::nullopt, false);
        EXPECT_TRUE(waitUntil([&] { return m.realtimePlayer().duration() > 0.0; }));
        settle();
        return m;
    }
    static std::optional<QUrl> url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }
    static model::RepairOperation operation(RepairTool tool, double start, double end, bool enabled = true) {
        model::RepairOperation op;
        op.id = model::Uuid::random();
        op.tool = tool;
        op.start = start;
        op.end = end;
        op.enabled = enabled;
        op.setAmount(0.5);
        return op;
    }
    static model::RepairHistoryEntry entryOf(const model::RepairOperation& op, const std::optional<std::string>& previous) {
        model::RepairHistoryEntry e;
        e.id = op.id;
        e.tool = op.tool;
        e.amount = op.amount;
        e.regionStart = op.start;
        e.regionEnd = op.end;
        if (previous) e.previousSourceURL = url(*previous);
        e.operation = op;
        return e;
    }
    // Each of `starts` engine runs does `block`; the runs' arguments are logged.
    void script(const std::vector<std::string>& blocks) {
        // A new file each time: the fake engine counts its starts per script file.
        const std::string path = scratch.file("script-" + std::to_string(scripts++) + ".txt");
        std::ofstream out(path);
        for (size_t i = 0; i < blocks.size(); ++i) out << (i > 0 ? "--\n" : "") << blocks[i] << "\n";
        scriptEnv.emplace("VELMAR_FAKE_RUN_SCRIPT", path);
        logEnv.emplace("VELMAR_FAKE_RUN_LOG", scratch.file("runs.log"));
    }
    std::string renders(int n) const {
        std::string blocks;
        for (int i = 0; i < n; ++i) blocks += std::string(i > 0 ? "\n--\n" : "") + "copy 3 " + song + "\nwrite {\"removed_db\": -20.5}";
        return blocks;
    }
    // The logged repair and scan runs, each its arguments (the master renders that follow a new
    // working source are left out).
    std::vector<std::vector<std::string>> runs() const {
        std::vector<std::vector<std::string>> found;
        std::ifstream in(scratch.file("runs.log"));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> args;
            std::stringstream parts(line);
            for (std::string arg; std::getline(parts, arg, '\x1f');) args.push_back(arg);
            if (!args.empty() && args[0].rfind("repair", 0) == 0) found.push_back(args);
        }
        return found;
    }
    std::vector<std::string> repairFiles() const {
        std::vector<std::string> found;
        for (const auto& item : std::filesystem::directory_iterator(model->renderFolder())) {
            if (item.path().filename().string().rfind("velmar_repair_", 0) == 0) found.push_back(item.path().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    std::string baselineFile() {
        const std::string path = (std::filesystem::path(model->renderFolder()) / "velmar_repair_base_b.wav").string();
        writeSong(path, 0.2, 48000);
        return path;
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    static bool contains(const std::vector<std::string>& args, const std::string& text) {
        return std::find(args.begin(), args.end(), text) != args.end();
    }
    static std::string optionValue(const std::vector<std::string>& args, const std::string& option) {
        const auto at = std::find(args.begin(), args.end(), option);
        return at == args.end() || at + 1 == args.end() ? std::string() : *(at + 1);
    }

    std::string song;
    int scripts = 0;
    std::optional<ScopedEnv> scriptEnv;
    std::optional<ScopedEnv> logEnv;
};

// ---- The operation record ----

TEST(RepairOperationRecord, AnAmountGoesOnlyWhereItsToolReadsIt) {
    model::RepairOperation op;
    op.tool = RepairTool::deReverb;
    op.params.deClick = 0.4;
    op.params.unCompress = 0.3;
    op.params.tuning = model::RepairTuning{};
    op.params.tuning->spectralAmount = 0.6;
    op.params.tuning->reverbAmount = 0.25;
    op.setAmount(1.7);
    EXPECT_EQ(op.amount, 1.0);
    const model::RepairRenderParams& p = op.params;
    EXPECT_EQ(p.deReverb, 1.0);
    for (const double other : {p.deClick, p.deCrackle, p.deHum, p.deClip, p.deNoise, p.deEss, p.dePlosive, p.deWarble,
                               p.transientReconstruct, p.unCompress}) {
        EXPECT_EQ(other, 0.0);
    }
    ASSERT_TRUE(p.tuning);
    EXPECT_EQ(p.tuning->spectralAmount, 0.0);  // another tool's amount in the tuning
    EXPECT_EQ(p.tuning->reverbAmount, 0.25);   // De-reverb's own is kept as it was
    // The amounts kept in the tuning, and a value that is not a number.
    op.tool = RepairTool::dropout;
    op.setAmount(0.3);
    EXPECT_EQ(op.params.tuning->dropoutAmount, 0.3);
    EXPECT_EQ(op.params.deReverb, 0.0);
    op.setAmount(std::nan(""));
    EXPECT_EQ(op.amount, 0.0);
    EXPECT_EQ(op.params.tuning->dropoutAmount, 0.0);
}

// ---- The replay ----

TEST_F(RepairReplayTest, TheEnabledStepsRenderInOrderFromTheBaselineAndBecomeTheNewHistory) {
    WorkflowModel& m = makeWithSong();
    script({renders(2)});
    model::RepairOperation uncompress = operation(RepairTool::unCompress, 0.0, SONG_SEC);
    uncompress.params.uncompressThresholdDB = -20.0;
    const std::vector<model::RepairOperation> ops = {operation(RepairTool::deClick, 0.1, 0.3),
                                                     operation(RepairTool::deHum, 0.2, 0.4, false), uncompress};
    const size_t steps = undoSteps();

    m.rebuildRepairHistory(ops);
    EXPECT_EQ(m.status(), "Rebuilding 3 repair steps\u2026");
    EXPECT_TRUE(m.isRepairing());
    EXPECT_FALSE(m.canUndoRepair());
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    EXPECT_EQ(m.status(), "Repair history updated. Later repairs were rebuilt.");
    const auto history = m.repairHistory();
    ASSERT_EQ(history.size(), 3u);
    const std::vector<std::vector<std::string>> started = runs();
    ASSERT_EQ(started.size(), 2u);
    // The first renders from the loaded input, the third from the first's output: the disabled
    // step in between renders nothing.
    EXPECT_EQ(started[0][0], "repair");
    EXPECT_EQ(started[0][1], song);
    const std::string firstOutput = started[0][2];
    EXPECT_EQ(started[1][1], firstOutput);
    // The recipe of the step as validated: its own amount only.
    EXPECT_EQ(optionValue(started[0], "--de-click"), "0.500");
    EXPECT_EQ(optionValue(started[1], "--de-click"), "0.000");
    // Uncompress without the threshold it recorded.
    EXPECT_FALSE(contains(started[1], "--uncompress-threshold"));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(history[i].id, ops[i].id);
        EXPECT_EQ(history[i].tool, ops[i].tool);
    }
    EXPECT_EQ(history[0].removedDB, std::optional<double>(-20.5));
    EXPECT_FALSE(history[1].removedDB);
    EXPECT_FALSE(history[0].previousSourceURL);  // the loaded input
    EXPECT_EQ(history[1].previousSourceURL, url(firstOutput));
    EXPECT_EQ(history[2].previousSourceURL, url(firstOutput));
    EXPECT_EQ(history[2].regionEnd, m.realtimePlayer().duration());
    EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(started[1][2]));
    EXPECT_EQ(m.repairUndoStack(), (std::vector<std::optional<QUrl>>{std::nullopt, url(firstOutput), url(firstOutput)}));
    EXPECT_FALSE(m.settings().repairHistoryNeedsReplay());
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_FALSE(m.work().process(WorkProcess::repairApplyProcess));

    // Switching the middle step on replays all three; an unknown id or an entry without its
    // operation replays nothing.
    model::RepairOperation edited = *history[1].operation;
    edited.enabled = true;
    script({renders(3)});
    std::filesystem::remove(scratch.file("runs.log"));
    m.updateRepairOperation(edited);
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    EXPECT_EQ(runs().size(), 3u);
    EXPECT_TRUE(m.repairHistory()[1].removedDB);
    edited.id = model::Uuid::random();
    m.setStatus("idle");
    m.updateRepairOperation(edited);
    EXPECT_EQ(m.status(), "idle");
    std::vector<model::RepairHistoryEntry> partial = m.repairHistory();
    partial[2].operation.reset();
    m.setRepairHistory(partial);
    m.updateRepairOperation(*partial[0].operation);
    EXPECT_EQ(m.status(), "idle");
    settle();
}

TEST_F(RepairReplayTest, WithEveryStepDisabledNothingRendersAndTheBaselineIsTheSource) {
    for (const bool fromBaseline : {true, false}) {
        SCOPED_TRACE(fromBaseline);
        WorkflowModel& m = makeWithSong();
        script({renders(2)});
        const std::optional<std::string> baseline = fromBaseline ? std::optional(baselineFile()) : std::nullopt;
        const std::vector<model::RepairOperation> ops = {operation(RepairTool::deClick, 0.1, 0.3, false),
                                                         operation(RepairTool::deHum, 0.2, 0.4, false)};
        m.setRepairHistory({entryOf(ops[0], baseline), entryOf(ops[1], baseline)});
        m.setRepairedSourceURL(scratch.file("velmar_repair_current.wav"));
        m.rebuildRepairHistory(ops);
        // Nothing to render: it lands at once.
        EXPECT_FALSE(m.isRepairing());
        EXPECT_EQ(m.status(), "Repair history updated. Later repairs were rebuilt.");
        EXPECT_TRUE(runs().empty());
        EXPECT_EQ(m.repairedSourceURL(), baseline);
        ASSERT_EQ(m.repairHistory().size(), 2u);
        for (const auto& entry : m.repairHistory()) {
            EXPECT_EQ(entry.previousSourceURL, baseline ? url(*baseline) : std::nullopt);
            EXPECT_FALSE(entry.removedDB);
        }
        settle();
    }
}

TEST_F(RepairReplayTest, AnEmptyListSucceedsAtOnceFortyStepsReplayAndFortyOneOrOneOutsideTheSongStartNothing) {
    WorkflowModel& m = makeWithSong();
    script({});
    m.rebuildRepairHistory({});
    EXPECT_EQ(m.status(), "Repair history updated. Later repairs were rebuilt.");
    EXPECT_TRUE(m.repairHistory().empty());
    EXPECT_FALSE(m.repairedSourceURL());

    std::vector<model::RepairOperation> many(41, operation(RepairTool::deClick, 0.1, 0.3, false));
    m.setStatus("idle");
    m.rebuildRepairHistory(many);
    EXPECT_EQ(m.status(), "idle");
    EXPECT_FALSE(m.isRepairing());
    many.pop_back();
    m.rebuildRepairHistory(many);
    EXPECT_EQ(m.repairHistory().size(), 40u);

    m.rebuildRepairHistory({operation(RepairTool::deClick, 0.1, 0.3), operation(RepairTool::deClick, 2.0, 3.0)});
    EXPECT_EQ(m.status(), "The repair range is outside this track.");
    EXPECT_FALSE(m.isRepairing());
    EXPECT_EQ(m.repairHistory().size(), 40u);
    EXPECT_TRUE(runs().empty());
}

TEST_F(RepairReplayTest, CancellingInTheThirdOfFiveStepsDeletesItsFilesAndLeavesHistoryAndSource) {
    WorkflowModel& m = makeWithSong();
    script({renders(2) + "\n--\ncopy 3 " + song + "\nhang"});
    const std::string current = baselineFile();
    m.setRepairedSourceURL(current);
    const std::vector<model::RepairHistoryEntry> before = {entryOf(operation(RepairTool::deClick, 0.1, 0.2), std::nullopt)};
    m.setRepairHistory(before);
    const std::vector<std::string> filesBefore = repairFiles();
    const size_t steps = undoSteps();
    std::vector<model::RepairOperation> ops;
    for (int i = 0; i < 5; ++i) ops.push_back(operation(RepairTool::deClick, 0.1 * i, 0.1 * i + 0.05));

    m.rebuildRepairHistory(ops);
    // Two finished intermediates and the third output on disk, the third engine run hanging.
    ASSERT_TRUE(waitUntil([&] { return repairFiles().size() == filesBefore.size() + 3 && runs().size() == 3; }));
    m.work().process(WorkProcess::repairApplyProcess)->terminate();
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    EXPECT_EQ(m.status(), "Repair update cancelled.");
    EXPECT_EQ(repairFiles(), filesBefore);
    EXPECT_TRUE(m.repairHistory() == before);
    EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(current));
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_FALSE(m.work().process(WorkProcess::repairApplyProcess));
}

TEST_F(RepairReplayTest, ARunOutOfDiskSpaceSaysWhyAndLeavesHistoryAndSource) {
    WorkflowModel& m = makeWithSong();
    script({"copy 3 " + song + "\nstderr OSError: [Errno 28] No space left on device\nexit 1"});
    const std::vector<std::string> filesBefore = repairFiles();
    m.rebuildRepairHistory({operation(RepairTool::deClick, 0.1, 0.3)});
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    EXPECT_EQ(m.status(), "Repair update failed: Engine error: [Errno 28] No space left on device");
    EXPECT_EQ(repairFiles(), filesBefore);
    EXPECT_TRUE(m.repairHistory().empty());
    EXPECT_FALSE(m.repairedSourceURL());
}

TEST_F(RepairReplayTest, AReplayOutlivedByItsSongOrWorkingSourceInstallsNothing) {
    // Another song opened while a step runs: its files go, the new song is left alone.
    {
        WorkflowModel& m = makeWithSong();
        script({"copy 3 " + song + "\nhang"});
        const std::vector<std::string> filesBefore = repairFiles();
        m.rebuildRepairHistory({operation(RepairTool::deClick, 0.1, 0.3)});
        ASSERT_TRUE(waitUntil([&] { return runs().size() == 1; }));
        const std::string other = scratch.file("other.wav");
        writeSong(other, 0.1, 48000);
        m.load(other, std::nullopt, std::nullopt, false);
        settle();
        EXPECT_FALSE(m.isRepairing());
        EXPECT_TRUE(m.repairHistory().empty());
        EXPECT_EQ(m.effectiveInputURL(), std::optional<std::string>(other));
        EXPECT_EQ(repairFiles(), filesBefore);
        model.reset();
    }
    // The working source changed while the job was still the model's own.
    WorkflowModel& m = makeWithSong();
    script({renders(1)});
    const std::string elsewhere = baselineFile();
    const std::vector<std::string> filesBefore = repairFiles();
    m.rebuildRepairHistory({operation(RepairTool::deClick, 0.1, 0.3)});
    m.setRepairedSourceURL(elsewhere);
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    EXPECT_EQ(m.status(), "Repair update cancelled.");
    EXPECT_TRUE(m.repairHistory().empty());
    EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(elsewhere));
    EXPECT_EQ(repairFiles(), filesBefore);
}

TEST_F(RepairReplayTest, ARestoredHistoryStepsBackByReplaying) {
    WorkflowModel& m = makeWithSong();
    script({renders(1)});
    const std::string baseline = baselineFile();
    const model::RepairOperation first = operation(RepairTool::deClick, 0.1, 0.3);
    const model::RepairOperation second = operation(RepairTool::deHum, 0.2, 0.6);
    const std::string repaired = scratch.file("velmar_repair_restored.wav");
    // Undoing the only repair replays an empty list: the baseline is the source again.
    m.setRepairedSourceURL(repaired);
    m.setRepairHistory({entryOf(first, baseline)});
    m.settings().setRepairHistoryNeedsReplay(true);
    m.undoRepair();
    EXPECT_EQ(m.status(), "Repair history updated. Later repairs were rebuilt.");
    EXPECT_TRUE(m.repairHistory().empty());
    EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(baseline));
    EXPECT_FALSE(m.settings().repairHistoryNeedsReplay());
    EXPECT_TRUE(runs().empty());
    // Without a baseline the loaded input is.
    m.setRepairedSourceURL(repaired);
    m.setRepairHistory({entryOf(first, std::nullopt)});
    m.settings().setRepairHistoryNeedsReplay(true);
    m.undoRepair();
    EXPECT_FALSE(m.repairedSourceURL());
    EXPECT_EQ(m.effectiveInputURL(), std::optional<std::string>(song));

    // Rolling back to the second entry replays the first alone, from the baseline.
    m.setRepairedSourceURL(repaired);
    m.setRepairHistory({entryOf(first, baseline), entryOf(second, baseline)});
    m.settings().setRepairHistoryNeedsReplay(true);
    m.revertRepairsToHistory(m.repairHistory()[1]);
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0][1], baseline);
    ASSERT_EQ(m.repairHistory().size(), 1u);
    EXPECT_EQ(m.repairHistory()[0].id, first.id);
    EXPECT_EQ(m.repairHistory()[0].previousSourceURL, url(baseline));
    EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(runs()[0][2]));
    // Once replayed, undo switches files directly again.
    m.undoRepair();
    EXPECT_EQ(m.status(), "Repair undone.");
    EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(baseline));
    settle();
}

// ---- The restoration scan ----

class RestorationScanTest : public RepairReplayTest {
protected:
    static std::string event(const std::string& tool, double start, double end, double confidence = 0.8) {
        std::ostringstream out;
        out << R"({"tool": ")" << tool << R"(", "start": )" << start << R"(, "end": )" << end
            << R"(, "confidence": )" << confidence << R"(, "detail": "A defect.", "amount": 0.4})";
        return out.str();
    }
    std::string report(const std::vector<std::string>& events, bool capped = false) {
        std::string text = "{\"events\": [";
        for (size_t i = 0; i < events.size(); ++i) text += (i > 0 ? ", " : "") + events[i];
        text += "], \"duration\": 1.0, \"capped\": " + std::string(capped ? "true" : "false") + "}";
        const std::string path = scratch.file("report-" + std::to_string(reports++) + ".json");
        std::ofstream(path) << text;
        return "print " + path;
    }
    // A scan of the song that lands `block`'s report.
    void scan(WorkflowModel& m, const std::string& block) {
        script({block});
        m.scanForRestoration();
        EXPECT_EQ(m.status(), "Scanning the source for restoration candidates\u2026");
        EXPECT_TRUE(m.isScanningRepairs());
        EXPECT_TRUE(waitUntil([&] { return !m.isScanningRepairs(); }));
    }
    int reports = 0;
};

TEST_F(RestorationScanTest, TheFindingsThatMakeSenseAreListedAndCounted) {
    struct Case {
        std::vector<std::string> events;
        const char* status;
        size_t kept;
    };
    const std::vector<Case> cases = {
        {{event("deClick", 0.1, 0.2), event("deHum", 0.0, 1.0)}, "Review 2 restoration candidates.", 2},
        {{event("dropout", 0.5, 0.6), event("deClip", 0.7, 0.6)}, "Review 1 restoration candidates.", 1},
        {{event("deClick", -0.1, 0.2), event("deClick", 0.9, 1.1), event("deClick", 0.3, 0.2),
          event("deNoise", 0.1, 0.2, 1.01)},
         "No confident restoration candidates found.", 0},
    };
    WorkflowModel& m = makeWithSong();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        scan(m, report(c.events, c.kept == 1));
        EXPECT_EQ(m.status(), c.status);
        EXPECT_EQ(m.repairFindings().size(), c.kept);
        EXPECT_EQ(m.repairScanSource(), std::optional<std::string>(song));
        EXPECT_EQ(m.repairScanCapped(), c.kept == 1);
        EXPECT_FALSE(m.work().process(WorkProcess::restorationScanHandle));
    }
}

TEST_F(RestorationScanTest, AnUnreadableReportFailsAsAWholeAndANewerScanWins) {
    WorkflowModel& m = makeWithSong();
    scan(m, report({event("deClick", 0.1, 0.2)}));
    ASSERT_EQ(m.repairFindings().size(), 1u);
    scan(m, report({event("deClick", 0.1, 0.2), event("deWhistle", 0.3, 0.4)}));
    EXPECT_EQ(m.status().rfind("Repair scan failed: ", 0), 0u) << m.status();
    EXPECT_NE(m.status().find("deWhistle"), std::string::npos) << m.status();
    EXPECT_EQ(m.repairFindings().size(), 1u);  // the former findings stay

    // The first scan hangs until the second replaces it; only the second's result is stored.
    script({"hang", report({event("deHum", 0.2, 0.9), event("deHum", 0.3, 0.9)})});
    const size_t earlier = runs().size();
    m.scanForRestoration();
    ASSERT_TRUE(waitUntil([&] { return runs().size() == earlier + 1; }));
    m.scanForRestoration();
    ASSERT_TRUE(waitUntil([&] { return !m.isScanningRepairs(); }));
    settle();
    EXPECT_EQ(m.status(), "Review 2 restoration candidates.");
    EXPECT_EQ(m.repairFindings().size(), 2u);
}

TEST_F(RestorationScanTest, ReviewingSelectsTheSpanWithItsMarginsAndPreparesTheTool) {
    WorkflowModel& m = makeWithSong();
    const double duration = m.realtimePlayer().duration();
    scan(m, report({event("deClick", 0.01, 0.5), event("deHum", 0.3, duration - 0.01)}));
    ASSERT_EQ(m.repairFindings().size(), 2u);
    const model::RepairFinding click = m.repairFindings()[0];
    EXPECT_EQ(click.id(), "deClick_0.01_0.5");
    const size_t steps = undoSteps();
    m.reviewRestorationFinding(click, false);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(m.settings().repairSelectionStart(), std::optional<double>(0.0));
    EXPECT_NEAR(*m.settings().repairSelectionEnd(), 0.525, 1e-12);
    EXPECT_EQ(m.repairAmount(RepairTool::deClick), 0.4);

    m.settings().setDeHumBaseMode(model::DeHumBaseMode::hz60);
    m.toggleRepairDelta(RepairTool::deHum);
    ASSERT_EQ(m.settings().repairDeltaTool(), std::optional<RepairTool>(RepairTool::deHum));
    m.reviewRestorationFinding(m.repairFindings()[1], false);
    EXPECT_NEAR(*m.settings().repairSelectionStart(), 0.275, 1e-12);
    EXPECT_EQ(m.settings().repairSelectionEnd(), std::optional<double>(duration));
    EXPECT_EQ(m.settings().deHumBaseMode(), model::DeHumBaseMode::adaptive);
    EXPECT_FALSE(m.settings().repairDeltaTool());

    // Findings of another working source are passed over.
    m.setRepairScanSource(scratch.file("elsewhere.wav"));
    m.settings().setRepairSelectionStart(std::nullopt);
    m.reviewRestorationFinding(click, false);
    EXPECT_FALSE(m.settings().repairSelectionStart());
}

TEST_F(RestorationScanTest, AnAppliedFindingChangesTheSourceSoASecondOfTheSameScanDoesNothing) {
    WorkflowModel& m = makeWithSong();
    scan(m, report({event("deClick", 0.1, 0.2), event("deClick", 0.5, 0.6)}));
    ASSERT_EQ(m.repairFindings().size(), 2u);
    const std::vector<model::RepairFinding> found = m.repairFindings();
    // Not listed (another span): nothing.
    model::RepairFinding unlisted = found[0];
    unlisted.end = 0.25;
    m.applyRestorationFinding(unlisted);
    EXPECT_FALSE(m.isRepairing());
    EXPECT_FALSE(m.settings().repairSelectionStart());

    script({renders(2)});
    m.applyRestorationFinding(found[0]);
    EXPECT_TRUE(m.isRepairing());
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    EXPECT_EQ(m.status(), "DE-CLICK applied to the selection.");
    ASSERT_EQ(m.repairHistory().size(), 1u);
    EXPECT_NEAR(m.repairHistory()[0].regionStart, 0.075, 1e-12);
    const size_t steps = undoSteps();
    const size_t started = runs().size();
    m.applyRestorationFinding(found[1]);
    EXPECT_FALSE(m.isRepairing());
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(runs().size(), started);
    settle();
}

TEST_F(RestorationScanTest, SkippingTakesTheFindingOffAndReviewsTheOneInItsPlace) {
    WorkflowModel& m = makeWithSong();
    scan(m, report({event("deClick", 0.1, 0.2), event("deHum", 0.3, 0.4), event("dropout", 0.6, 0.7)}));
    const std::vector<model::RepairFinding> found = m.repairFindings();
    ASSERT_EQ(found.size(), 3u);
    const size_t steps = undoSteps();
    EXPECT_EQ(m.skipRestorationFinding(found[0]), std::optional<model::RepairFinding>(found[1]));
    EXPECT_NEAR(*m.settings().repairSelectionStart(), 0.275, 1e-12);
    EXPECT_EQ(undoSteps(), steps + 1);  // the review's step; the skip itself takes none
    EXPECT_EQ(m.skipRestorationFinding(found[0]), std::nullopt);  // no longer listed
    EXPECT_EQ(m.skipRestorationFinding(found[2]), std::optional<model::RepairFinding>(found[1]));  // the new last
    EXPECT_EQ(m.skipRestorationFinding(found[1]), std::nullopt);
    EXPECT_TRUE(m.repairFindings().empty());
}

TEST_F(RestorationScanTest, OnTheEngineTwentyClicksAreTwentyDeClickFindings) {
    WorkflowModel& m = makeOnRealEngine();
    constexpr int rate = 48000;
    constexpr long frames = 10L * rate;
    constexpr int clicks = 20;
    constexpr long spacing = frames / (clicks + 1);
    song = scratch.file("clicks.wav");
    bridge::test::writeAudio(song, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, frames, [&](long i, int) {
        const double sine = 0.25 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / rate);
        const bool click = i > 0 && i % spacing == 0 && i / spacing <= clicks;
        return static_cast<float>(sine + (click ? 0.6 : 0.0));
    });
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().duration() > 0.0; }));
    settle();
    m.scanForRestoration();
    ASSERT_TRUE(waitUntil([&] { return !m.isScanningRepairs(); }, 120000));
    EXPECT_EQ(m.status(), "Review 20 restoration candidates.");
    const std::vector<model::RepairFinding> found = m.repairFindings();
    ASSERT_EQ(found.size(), 20u);
    for (int k = 0; k < clicks; ++k) {
        const double at = static_cast<double>((k + 1) * spacing) / rate;
        EXPECT_EQ(found[static_cast<size_t>(k)].tool, RepairTool::deClick) << k;
        EXPECT_LE(found[static_cast<size_t>(k)].start, at) << k;
        EXPECT_GE(found[static_cast<size_t>(k)].end, at) << k;
    }
    settle();
}

}  // namespace repair_replay_test
}  // namespace velmar::document
