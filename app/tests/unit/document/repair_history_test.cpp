// The applied repairs' record: the recipe an apply or a preview renders, applying a tool on the
// fake engine (success, failure, cancel, adopting a full preview), undoing the last repair,
// rolling back to before one, reverting every repair in one undo step (and nothing at all when
// none is applied or a repair job runs), the repair region's commands, the history's cap of 40
// with its undo stack, and the deletion of repair files in the render folder that nothing
// refers to any more.
#include <unistd.h>

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace repair_history_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;
using model::RepairTool;

class RepairHistoryTest : public WorkflowTest {
protected:
    // On the fake engine: the render folder is the scratch folder's own private folder.
    WorkflowModel& makeWithSong() {
        WorkflowModel& m = make();
        song = scratch.file("song.wav");
        writeSong(song, 0.3);
        m.load(song, std::nullopt, std::nullopt, false);
        EXPECT_TRUE(waitUntil([&] { return m.realtimePlayer().duration() > 0.0; }));
        settle();
        return m;
    }
    // A file in the render folder; a playable song unless `bytes` are given.
    std::string tempFile(const std::string& name, const std::optional<std::string>& bytes = std::nullopt) {
        const std::string path = (std::filesystem::path(model->renderFolder()) / name).string();
        if (bytes) {
            std::ofstream(path) << *bytes;
        } else {
            writeSong(path, 0.2);
        }
        return path;
    }
    static std::optional<QUrl> url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }
    static model::RepairHistoryEntry entry(RepairTool tool, const std::optional<std::string>& previous) {
        model::RepairHistoryEntry e;
        e.id = model::Uuid::random();
        e.tool = tool;
        e.amount = 0.5;
        e.regionStart = 1.0;
        e.regionEnd = 2.0;
        if (previous) e.previousSourceURL = url(*previous);
        return e;
    }
    static bool exists(const std::string& path) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(path, error));
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    // The repair files in the render folder.
    std::vector<std::string> repairFiles() const {
        std::vector<std::string> found;
        for (const auto& item : std::filesystem::directory_iterator(model->renderFolder())) {
            if (item.path().filename().string().rfind("velmar_repair_", 0) == 0) found.push_back(item.path().string());
        }
        return found;
    }
    // A fake engine script whose every one of `starts` runs does `block` ("copy 3 <file>" writes
    // the repair's output, the sub-command being argument 1).
    std::string runScript(const std::string& block, int starts) {
        const std::string path = scratch.file("script.txt");
        std::ofstream out(path);
        for (int i = 0; i < starts; ++i) out << (i > 0 ? "--\n" : "") << block << "\n";
        return path;
    }
    void select(WorkflowModel& m, std::optional<double> a, std::optional<double> b) {
        m.settings().setRepairSelectionStart(a);
        m.settings().setRepairSelectionEnd(b);
    }
    // Two applied repairs (the input, then `first`, replaced) with `second` as the working source.
    void twoApplied(WorkflowModel& m, RepairTool older, RepairTool newer) {
        first = tempFile("velmar_repair_first.wav");
        second = tempFile("velmar_repair_second.wav");
        m.setRepairedSourceURL(second);
        m.setRepairHistory({entry(older, std::nullopt), entry(newer, first)});
        m.setRepairUndoStack({std::nullopt, url(first)});
        settle();
    }

    std::string song;
    std::string first;
    std::string second;
};

// ---- Revert all ----

TEST_F(RepairHistoryTest, RevertingWithNothingAppliedChangesNothingAndRecordsNoStep) {
    WorkflowModel& m = makeWithSong();
    const std::string orphan = tempFile("velmar_repair_clip_unreferenced.wav", "clip");
    m.setStatus("before");
    m.setIsExportCurrent(true);
    const model::MasteringState before = m.currentMasteringState();
    const size_t steps = undoSteps();
    m.revertRepairs();
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_TRUE(m.currentMasteringState() == before);
    EXPECT_EQ(m.status(), "before");
    EXPECT_TRUE(m.isExportCurrent());
    EXPECT_TRUE(exists(orphan));  // nothing was pruned either
}

TEST_F(RepairHistoryTest, RevertingRemovesEveryRepairInOneUndoStep) {
    struct Case {
        bool stereoStemEQ;
        const char* status;
    };
    const Case cases[] = {
        {false, "Repairs reverted."},
        {true, "Repairs reverted. Prepare Stem EQ again for the repaired audio."},
    };
    for (const Case& c : cases) {
        WorkflowModel& m = makeWithSong();
        // Two applies: the input, then the first repaired file, were replaced.
        const std::string first = tempFile("velmar_repair_first.wav");
        const std::string second = tempFile("velmar_repair_second.wav");
        m.setRepairedSourceURL(second);
        m.setRepairHistory({entry(RepairTool::deClick, std::nullopt), entry(RepairTool::deHum, first)});
        m.setRepairUndoStack({std::nullopt, url(first)});
        m.settings().setRepairHistoryNeedsReplay(true);
        if (c.stereoStemEQ) m.settings().setStereoStemEQ(model::StereoStemEQState{});
        m.setIsExportCurrent(true);
        settle();
        const model::MasteringState before = m.currentMasteringState();
        const size_t steps = undoSteps();

        m.revertRepairs();
        EXPECT_EQ(undoSteps(), steps + 1) << c.status;
        EXPECT_FALSE(m.repairedSourceURL());
        EXPECT_EQ(m.effectiveInputURL(), std::optional<std::string>(song));
        EXPECT_TRUE(m.repairHistory().empty());
        EXPECT_TRUE(m.repairUndoStack().empty());
        EXPECT_FALSE(m.settings().repairHistoryNeedsReplay());
        EXPECT_EQ(m.status(), c.status);
        EXPECT_FALSE(m.isExportCurrent());
        EXPECT_FALSE(m.lastRenderedFingerprint());
        EXPECT_FALSE(m.isRepairing());
        // The undo step still holds both repaired files.
        EXPECT_TRUE(exists(first));
        EXPECT_TRUE(exists(second));
        settle();

        m.undo();
        EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(second)) << c.status;
        EXPECT_EQ(m.effectiveInputURL(), std::optional<std::string>(second));
        EXPECT_TRUE(m.repairHistory() == before.repairHistory);
        EXPECT_EQ(m.repairUndoStack(), (std::vector<std::optional<QUrl>>{std::nullopt, url(first)}));
        EXPECT_TRUE(m.settings().repairHistoryNeedsReplay());
        settle();
    }
}

TEST_F(RepairHistoryTest, RevertingIsRefusedWhileARepairRuns) {
    WorkflowModel& m = makeWithSong();
    const std::string repaired = tempFile("velmar_repair_running.wav");
    m.setRepairedSourceURL(repaired);
    m.setRepairHistory({entry(RepairTool::deClick, std::nullopt)});
    m.setRepairUndoStack({std::nullopt});
    m.setIsRepairing(true);
    m.setStatus("Applying DE-CLICK to the selection\u2026");
    const size_t steps = undoSteps();
    m.revertRepairs();
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(repaired));
    EXPECT_EQ(m.repairHistory().size(), 1u);
    EXPECT_EQ(m.repairUndoStack().size(), 1u);
    EXPECT_EQ(m.status(), "Applying DE-CLICK to the selection\u2026");
}

// ---- History cap ----

TEST_F(RepairHistoryTest, TheHistoryKeepsItsNewestFortyAndTheUndoStackNoMoreThanTheHistory) {
    struct Case {
        size_t entries;
        size_t undoElements;
        size_t keptEntries;
        size_t keptUndo;
    };
    // Kept are always the newest ones.
    const Case cases[] = {{41, 41, 40, 40}, {41, 0, 40, 0}, {45, 2, 40, 0}, {3, 5, 3, 3}, {40, 40, 40, 40}};
    WorkflowModel& m = make();
    for (const Case& c : cases) {
        std::vector<model::RepairHistoryEntry> history;
        for (size_t i = 0; i < c.entries; ++i) history.push_back(entry(RepairTool::deClick, std::nullopt));
        std::vector<std::optional<QUrl>> undo;
        for (size_t i = 0; i < c.undoElements; ++i) undo.push_back(url("/elsewhere/" + std::to_string(i) + ".wav"));
        m.setRepairHistory(history);
        m.setRepairUndoStack(undo);
        m.pruneRepairHistoryIfNeeded();
        const std::string name = std::to_string(c.entries) + "/" + std::to_string(c.undoElements);
        EXPECT_TRUE(m.repairHistory() ==
                    std::vector<model::RepairHistoryEntry>(history.end() - static_cast<long>(c.keptEntries), history.end()))
            << name;
        EXPECT_EQ(m.repairUndoStack(),
                  std::vector<std::optional<QUrl>>(undo.end() - static_cast<long>(c.keptUndo), undo.end()))
            << name;
    }
}

TEST_F(RepairHistoryTest, CappingTheHistoryDeletesTheFileOnlyTheDroppedRepairHeld) {
    WorkflowModel& m = make();
    const std::string oldest = tempFile("velmar_repair_oldest.wav", "a");
    const std::string next = tempFile("velmar_repair_next.wav", "b");
    std::vector<model::RepairHistoryEntry> history = {entry(RepairTool::deClick, oldest), entry(RepairTool::deHum, next)};
    std::vector<std::optional<QUrl>> undo = {url(oldest), url(next)};
    for (int i = 0; i < 39; ++i) {
        history.push_back(entry(RepairTool::deNoise, std::nullopt));
        undo.push_back(std::nullopt);
    }
    m.setRepairHistory(history);
    m.setRepairUndoStack(undo);
    m.pruneRepairHistoryIfNeeded();
    EXPECT_EQ(m.repairHistory().size(), 40u);
    EXPECT_FALSE(exists(oldest));
    EXPECT_TRUE(exists(next));
}

// ---- Orphan repair files ----

TEST_F(RepairHistoryTest, OnlyRepairFilesThatNothingRefersToAreDeleted) {
    WorkflowModel& m = make();
    const std::string folder = m.renderFolder();
    const std::string clip = tempFile("velmar_repair_clip_9F2C.wav", "clip");
    const std::string base = tempFile("velmar_repair_base_77A1.wav", "base");
    const std::string current = tempFile("velmar_repair_current.wav", "current");
    const std::string undoHeld = tempFile("velmar_repair_undo.wav", "undo");
    const std::string historyHeld = tempFile("velmar_repair_history.wav", "history");
    const std::string undoStateSource = tempFile("velmar_repair_undo_state.wav", "undo state");
    const std::string undoStateEntry = tempFile("velmar_repair_undo_state_entry.wav", "undo state entry");
    const std::string redoStateSource = tempFile("velmar_repair_redo_state.wav", "redo state");
    const std::string redoStateEntry = tempFile("velmar_repair_redo_state_entry.wav", "redo state entry");
    const std::string versionSource = tempFile("velmar_repair_version.wav", "version");
    const std::string versionEntry = tempFile("velmar_repair_version_entry.wav", "version entry");
    const std::vector<std::string> otherNames = {"velmar_repair_x.WAV", "velmar_repair_x.wav.part", "velmar_repair_y.aiff",
                                                 "velmar_render_1.wav", "other_velmar_repair_z.wav"};
    for (const std::string& name : otherNames) tempFile(name, "other");
    // A link to the current source counts as that file; a link to an orphan outside goes as a
    // link and leaves its target alone.
    const std::string outside = scratch.file("velmar_repair_outside.wav");
    std::ofstream(outside) << "outside";
    const std::string linkToCurrent = folder + "/velmar_repair_link_current.wav";
    const std::string linkToOutside = folder + "/velmar_repair_link_outside.wav";
    ASSERT_EQ(::symlink(current.c_str(), linkToCurrent.c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), linkToOutside.c_str()), 0);

    // A state on the undo stack: a repaired source and an entry of its history.
    m.setRepairedSourceURL(undoStateSource);
    m.setRepairHistory({entry(RepairTool::deClick, undoStateEntry)});
    m.checkpoint();
    model::MasteringState redo = m.currentMasteringState();
    redo.repairedSourcePath = redoStateSource;
    redo.repairHistory = {entry(RepairTool::deHum, redoStateEntry)};
    m.pushRedoState(redo);
    model::MasterSnapshot version;
    version.name = "A";
    version.state = m.currentMasteringState();
    version.state.repairedSourcePath = versionSource;
    version.state.repairHistory = {entry(RepairTool::deNoise, versionEntry)};
    m.setSnapshots({version});
    // The document's own, named in another spelling of the same place.
    m.setRepairedSourceURL(folder + "/./velmar_repair_current.wav");
    m.setRepairUndoStack({std::nullopt, url(undoHeld)});
    m.setRepairHistory({entry(RepairTool::deClick, std::nullopt), entry(RepairTool::deClip, historyHeld)});

    m.pruneOrphanBusRepairTemps();
    EXPECT_FALSE(exists(clip));
    EXPECT_FALSE(exists(base));
    EXPECT_FALSE(exists(linkToOutside));
    EXPECT_TRUE(exists(outside));
    for (const std::string& kept : {current, undoHeld, historyHeld, undoStateSource, undoStateEntry, redoStateSource,
                                    redoStateEntry, versionSource, versionEntry, linkToCurrent}) {
        EXPECT_TRUE(exists(kept)) << kept;
    }
    for (const std::string& name : otherNames) EXPECT_TRUE(exists(folder + "/" + name)) << name;
}

// ---- The recipe ----

TEST_F(RepairHistoryTest, TheRecipeCarriesOneToolsAmountAndOnlyAPreviewOfTheRepairedSignalIsMatched) {
    WorkflowModel& m = makeWithSong();
    select(m, 0.2, 0.05);
    m.settings().setInputGainDB(-10.0);
    m.setRepairAmount(RepairTool::deClick, 0.5);
    m.setRepairAmount(RepairTool::deHum, 0.3);
    // No master report and no analysis: the source counts as -18 LUFS.
    const double match = std::max(0.0, m.settings().target().lufs + 18.0 + 10.0);
    ASSERT_GT(match, 0.0);

    const model::RepairRenderParams clip = m.repairParams(RepairTool::deClick, false, true);
    EXPECT_EQ(clip.deClick, 0.5);
    EXPECT_EQ(clip.deHum, 0.0);
    EXPECT_EQ(clip.repairStart, std::optional<double>(0.05));
    EXPECT_EQ(clip.repairEnd, std::optional<double>(0.2));
    EXPECT_DOUBLE_EQ(clip.previewGainDB, match);
    EXPECT_FALSE(clip.matchLoudness);
    EXPECT_FALSE(clip.deltaTool);
    EXPECT_EQ(clip.deHumHarmonics, 8);
    EXPECT_EQ(clip.prerollSec, 0.75);
    EXPECT_EQ(clip.maxClipSec, 20.0);
    EXPECT_TRUE(m.repairParams(RepairTool::unCompress, false, true).matchLoudness);
    EXPECT_FALSE(m.repairParams(RepairTool::unCompress, false, false).matchLoudness);

    m.toggleRepairDelta(RepairTool::deClick);
    const model::RepairRenderParams delta = m.repairParams(RepairTool::deClick, false, true);
    EXPECT_EQ(delta.deltaTool, std::optional<std::string>("de-click"));
    EXPECT_EQ(delta.previewGainDB, 0.0);
    EXPECT_FALSE(delta.matchLoudness);
    const model::RepairRenderParams apply = m.repairParams(RepairTool::deClick, true, false);
    EXPECT_FALSE(apply.deltaTool);
    EXPECT_EQ(apply.previewGainDB, 0.0);
    EXPECT_FALSE(apply.clipOnly);
    EXPECT_TRUE(apply.mainRepair);

    const model::Json json = model::toJson(apply);
    for (const char* key : {"stemFidelity", "stemEssHz", "stemEssMaxDB", "stemReverbLinked", "stemReverbMaxDB",
                            "stemReverbPreserve"}) {
        EXPECT_FALSE(json.contains(key)) << key;
    }
    EXPECT_TRUE(model::fromJson<model::RepairRenderParams>(json) == apply);
}

TEST_F(RepairHistoryTest, AToolCanRunWithASpanAnAmountAboveAHalfPercentAndNoApplyRunning) {
    WorkflowModel& m = makeWithSong();
    m.setRepairAmount(RepairTool::deClick, 0.5);
    m.setRepairAmount(RepairTool::unCompress, 0.5);
    EXPECT_FALSE(m.canUseRepairTool(RepairTool::deClick));  // no selection
    EXPECT_TRUE(m.canUseRepairTool(RepairTool::unCompress));  // the whole song
    select(m, 0.05, 0.2);
    m.setRepairAmount(RepairTool::deClick, 0.005);
    EXPECT_FALSE(m.canUseRepairTool(RepairTool::deClick));
    EXPECT_EQ(m.repairAmountDisplay(RepairTool::deClick), "0.5%");
    m.setRepairAmount(RepairTool::deClick, 0.0051);
    EXPECT_TRUE(m.canUseRepairTool(RepairTool::deClick));
    m.setIsRepairing(true);
    EXPECT_FALSE(m.canUseRepairTool(RepairTool::deClick));
    m.setIsRepairing(false);
    select(m, 0.0, m.realtimePlayer().duration());
    EXPECT_TRUE(m.repairSelectionIsWholeTrack());
    select(m, 0.03, m.realtimePlayer().duration());
    EXPECT_FALSE(m.repairSelectionIsWholeTrack());
    // Every control and the selection are in the signature.
    const std::string before = m.currentRepairSignature();
    m.settings().editRepairTuning([](model::RepairTuning& t) { t.clickStrength = 0.4; });
    EXPECT_NE(m.currentRepairSignature(), before);
    const std::string tuned = m.currentRepairSignature();
    select(m, 0.04, m.realtimePlayer().duration());
    EXPECT_NE(m.currentRepairSignature(), tuned);
}

// ---- Apply ----

TEST_F(RepairHistoryTest, ApplyingRendersSwapsInTheFileAndRecordsTheRepair) {
    WorkflowModel& m = makeWithSong();
    ScopedEnv script{"VELMAR_FAKE_RUN_SCRIPT", runScript("copy 3 " + song + "\nwrite {\"removed_db\": -31.5}", 2)};
    select(m, 0.2, 0.05);  // dragged backwards
    m.setRepairAmount(RepairTool::deClick, 0.5);
    const size_t steps = undoSteps();

    m.applyRepair(RepairTool::deClick);
    EXPECT_TRUE(m.isRepairing());
    EXPECT_EQ(m.repairingTool(), std::optional<RepairTool>(RepairTool::deClick));
    EXPECT_EQ(m.status(), "Applying DE-CLICK to the selection\u2026");
    EXPECT_FALSE(m.canUseRepairTool(RepairTool::deClick));
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    EXPECT_EQ(m.status(), "DE-CLICK applied to the selection.");
    ASSERT_TRUE(m.repairedSourceURL());
    const std::string applied = *m.repairedSourceURL();
    EXPECT_EQ(std::filesystem::path(applied).parent_path(), std::filesystem::path(m.renderFolder()));
    EXPECT_EQ(std::filesystem::path(applied).filename().string().rfind("velmar_repair_", 0), 0u);
    EXPECT_TRUE(exists(applied));
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(m.repairUndoStack(), (std::vector<std::optional<QUrl>>{std::nullopt}));
    ASSERT_EQ(m.repairHistory().size(), 1u);
    const model::RepairHistoryEntry e = m.repairHistory()[0];
    EXPECT_EQ(e.tool, RepairTool::deClick);
    EXPECT_EQ(e.amount, 0.5);
    EXPECT_EQ(e.regionStart, 0.05);
    EXPECT_EQ(e.regionEnd, 0.2);
    EXPECT_EQ(e.removedDB, std::optional<double>(-31.5));
    EXPECT_FALSE(e.previousSourceURL);
    ASSERT_TRUE(e.operation);
    EXPECT_EQ(e.operation->start, 0.05);
    EXPECT_EQ(e.operation->end, 0.2);
    EXPECT_TRUE(e.operation->params == m.repairParams(RepairTool::deClick, true, false));
    settle();

    // The second apply, over the whole song, pushes the first file.
    select(m, 0.0, m.realtimePlayer().duration());
    m.applyRepair(RepairTool::deClick);
    EXPECT_EQ(m.status(), "Applying DE-CLICK to the whole track\u2026");
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    EXPECT_EQ(m.status(), "DE-CLICK applied to the whole track.");
    EXPECT_EQ(m.repairUndoStack(), (std::vector<std::optional<QUrl>>{std::nullopt, url(applied)}));
    ASSERT_EQ(m.repairHistory().size(), 2u);
    EXPECT_EQ(m.repairHistory()[1].previousSourceURL, url(applied));
    EXPECT_TRUE(exists(applied));
    EXPECT_NE(m.repairedSourceURL(), std::optional<std::string>(applied));
    settle();
}

TEST_F(RepairHistoryTest, AFailedApplySaysSoAndLeavesNoPartialFile) {
    WorkflowModel& m = makeWithSong();
    // The engine wrote part of its output, then failed (a full disk).
    ScopedEnv script{"VELMAR_FAKE_RUN_SCRIPT", runScript("copy 3 " + song + "\nexit 1", 1)};
    select(m, 0.05, 0.2);
    m.setRepairAmount(RepairTool::deClick, 0.5);
    const size_t steps = undoSteps();
    m.applyRepair(RepairTool::deClick);
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    settle();
    EXPECT_EQ(m.status(), "DE-CLICK failed.");
    EXPECT_FALSE(m.repairedSourceURL());
    EXPECT_TRUE(m.repairHistory().empty());
    EXPECT_TRUE(m.repairUndoStack().empty());
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_TRUE(repairFiles().empty());
    EXPECT_FALSE(m.work().process(WorkProcess::repairApplyProcess));
}

TEST_F(RepairHistoryTest, CancellingAnApplyChangesNoAudioAndItsLateResultShowsNothing) {
    WorkflowModel& m = makeWithSong();
    ScopedEnv script{"VELMAR_FAKE_RUN_SCRIPT", runScript("copy 3 " + song + "\nhang", 1)};
    select(m, 0.05, 0.2);
    m.setRepairAmount(RepairTool::deClick, 0.5);
    const size_t steps = undoSteps();
    m.applyRepair(RepairTool::deClick);
    ASSERT_TRUE(m.isRepairing());
    ASSERT_TRUE(m.work().process(WorkProcess::repairApplyProcess));
    // The engine has written its file when the cancel comes.
    ASSERT_TRUE(waitUntil([&] { return repairFiles().size() == 1; }));
    m.cancelRepairApply();
    EXPECT_FALSE(m.isRepairing());
    EXPECT_FALSE(m.repairingTool());
    EXPECT_EQ(m.status(), "Repair cancelled. No audio was changed.");
    settle();  // the terminated run lands
    EXPECT_EQ(m.status(), "Repair cancelled. No audio was changed.");
    EXPECT_FALSE(m.repairedSourceURL());
    EXPECT_TRUE(m.repairHistory().empty());
    EXPECT_TRUE(m.repairUndoStack().empty());
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_TRUE(repairFiles().empty());
    // Nothing to cancel now.
    m.setStatus("idle");
    m.cancelRepairApply();
    EXPECT_EQ(m.status(), "idle");
}

TEST_F(RepairHistoryTest, TheSessionsCancelEndsARunningApply) {
    WorkflowModel& m = makeWithSong();
    ScopedEnv hang{"VELMAR_FAKE_HANG", "1"};
    select(m, 0.05, 0.2);
    m.setRepairAmount(RepairTool::deClick, 0.5);
    m.applyRepair(RepairTool::deClick);
    ASSERT_TRUE(m.work().process(WorkProcess::repairApplyProcess));
    m.cancelSessionWork();
    settle();  // would hang here if the engine were still running
    EXPECT_FALSE(m.isRepairing());
    EXPECT_FALSE(m.repairingTool());
    EXPECT_FALSE(m.repairedSourceURL());
    EXPECT_TRUE(repairFiles().empty());
}

TEST_F(RepairHistoryTest, ACurrentFullPreviewOfTheToolIsAdoptedWithoutARender) {
    struct Case {
        const char* name;
        bool clip;
        RepairTool previewTool;
        bool delta;
        bool fileGone;
        bool adopted;
    };
    const Case cases[] = {
        {"full preview", false, RepairTool::deClick, false, false, true},
        {"clip", true, RepairTool::deClick, false, false, false},
        {"other tool", false, RepairTool::deHum, false, false, false},
        {"delta", false, RepairTool::deClick, true, false, false},
        {"file deleted", false, RepairTool::deClick, false, true, false},
    };
    for (const Case& c : cases) {
        WorkflowModel& m = makeWithSong();
        ScopedEnv hang{"VELMAR_FAKE_HANG", "1"};
        ScopedEnv runs{"VELMAR_FAKE_RUN_LOG", scratch.file("runs.log")};
        std::filesystem::remove(scratch.file("runs.log"));
        select(m, 0.05, 0.2);
        m.setRepairAmount(RepairTool::deClick, 0.5);
        m.setRepairAmount(RepairTool::deHum, 0.5);
        if (c.delta) m.toggleRepairDelta(RepairTool::deClick);
        const std::string preview = tempFile("velmar_repair_preview.wav");
        m.settings().setRepairPreviewTool(c.previewTool);
        m.setRepairPreviewURL(preview);
        m.setRepairPreviewIsClip(c.clip);
        m.setRepairPreviewSignature(m.repairClipSignature(c.previewTool, c.delta));
        if (c.fileGone) std::filesystem::remove(preview);
        ASSERT_TRUE(m.repairPreviewIsCurrent()) << c.name;

        m.applyRepair(RepairTool::deClick);
        if (c.adopted) {
            EXPECT_FALSE(m.isRepairing()) << c.name;
            EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(preview)) << c.name;
            EXPECT_EQ(m.status(), "DE-CLICK applied to the selection.");
            EXPECT_FALSE(m.repairPreviewURL());
            EXPECT_FALSE(m.repairPreviewSignature());
            EXPECT_FALSE(m.settings().repairPreviewTool());
            EXPECT_EQ(m.repairHistory().size(), 1u);
            EXPECT_EQ(m.repairUndoStack(), (std::vector<std::optional<QUrl>>{std::nullopt}));
            settle();
            EXPECT_FALSE(exists(scratch.file("runs.log"))) << c.name;
            EXPECT_TRUE(exists(preview));
        } else {
            EXPECT_TRUE(m.isRepairing()) << c.name;
            EXPECT_EQ(m.status(), "Applying DE-CLICK to the selection\u2026") << c.name;
            m.cancelRepairApply();
            settle();
        }
    }
}

TEST_F(RepairHistoryTest, AnUncompressApplyKeepsTheCurrentMeasurementFromBeforeIt) {
    WorkflowModel& m = makeWithSong();
    ScopedEnv hang{"VELMAR_FAKE_HANG", "1"};
    model::DynamicsReport report;
    report.loudnessRange = 7.5;
    report.timeline = std::vector<double>{-20.0, -18.0};
    report.thresholdDB = -12.0;
    m.setDynamicsReport(report);
    m.settings().setDynamicsReportSource(song);
    m.setRepairAmount(RepairTool::unCompress, 0.5);
    EXPECT_EQ(m.repairParams(RepairTool::unCompress, true, false).uncompressThresholdDB, std::optional<double>(-12.0));
    EXPECT_FALSE(m.repairParams(RepairTool::deClick, true, false).uncompressThresholdDB);
    m.applyRepair(RepairTool::unCompress);
    // The wording follows the selection for the whole-track tools too; there is none here.
    EXPECT_EQ(m.status(), "Applying UNCOMPRESS to the selection\u2026");
    EXPECT_EQ(m.dynamicsPreviousLRA(), std::optional<double>(7.5));
    EXPECT_EQ(m.dynamicsPreviousTimeline(), report.timeline);
    m.cancelRepairApply();
    settle();
    // A measurement of another source is not current.
    m.settings().setDynamicsReportSource(std::string("/elsewhere.wav"));
    EXPECT_FALSE(m.repairParams(RepairTool::unCompress, true, false).uncompressThresholdDB);
}

// ---- Undo and roll back ----

TEST_F(RepairHistoryTest, UndoingARepairBringsBackTheSourceItReplacedAndRedoReappliesIt) {
    WorkflowModel& m = makeWithSong();
    twoApplied(m, RepairTool::deClick, RepairTool::deHum);
    const std::vector<model::RepairHistoryEntry> before = m.repairHistory();
    EXPECT_TRUE(m.canUndoRepair());
    EXPECT_TRUE(m.hasAppliedRepairs());

    m.undoRepair();
    EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(first));
    EXPECT_TRUE(m.repairHistory() == std::vector<model::RepairHistoryEntry>{before[0]});
    EXPECT_EQ(m.repairUndoStack(), (std::vector<std::optional<QUrl>>{std::nullopt}));
    EXPECT_EQ(m.status(), "Repair undone.");
    EXPECT_TRUE(exists(second));  // the redo state holds it
    clock.advanceMs(3150);
    EXPECT_EQ(m.status(), "Repair undone.");
    clock.advanceMs(100);
    EXPECT_NE(m.status(), "Repair undone.");
    settle();

    m.redo();
    EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(second));
    EXPECT_TRUE(m.repairHistory() == before);
    settle();

    // Undoing the only repair goes back to the loaded input.
    m.undoRepair();
    m.undoRepair();
    EXPECT_FALSE(m.repairedSourceURL());
    EXPECT_EQ(m.effectiveInputURL(), std::optional<std::string>(song));
    EXPECT_TRUE(m.repairHistory().empty());
    EXPECT_FALSE(m.canUndoRepair());
    EXPECT_FALSE(m.hasAppliedRepairs());
    settle();
}

TEST_F(RepairHistoryTest, WithNoRepairToStepBackOverUndoIsTheGeneralUndo) {
    WorkflowModel& m = makeWithSong();
    ASSERT_FALSE(m.settings().repairSelectionStart());
    const size_t steps = undoSteps();
    m.selectWholeTrackForRepair();
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(m.settings().repairSelectionStart(), std::optional<double>(0.0));
    EXPECT_EQ(m.settings().repairSelectionEnd(), std::optional<double>(m.realtimePlayer().duration()));
    m.undoRepair();
    EXPECT_FALSE(m.settings().repairSelectionStart());
    EXPECT_FALSE(m.settings().repairSelectionEnd());
    // Clearing: no step without a region; with one, a step when asked and the fallback tool gone.
    m.clearRepairSelection(true);
    EXPECT_EQ(undoSteps(), steps);
    select(m, 0.05, 0.2);
    m.settings().setArtifactWholeTrackFallbackTool(RepairTool::deHum);
    m.clearRepairSelection(true);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_FALSE(m.settings().repairSelectionEnd());
    EXPECT_FALSE(m.settings().artifactWholeTrackFallbackTool());
    select(m, 0.05, 0.2);
    m.clearRepairSelection(false);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_FALSE(m.settings().repairSelectionStart());
}

TEST_F(RepairHistoryTest, RollingBackDropsTheEntryAndEveryLaterOne) {
    WorkflowModel& m = makeWithSong();
    twoApplied(m, RepairTool::deHum, RepairTool::deClick);
    const std::vector<model::RepairHistoryEntry> entries = m.repairHistory();
    const size_t steps = undoSteps();

    m.revertRepairsToHistory(entry(RepairTool::deHum, std::nullopt));  // not in the history
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(m.repairHistory().size(), 2u);

    m.revertRepairsToHistory(entries[1]);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(m.status(), "Rolled back to before DE-CLICK.");
    EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(first));
    EXPECT_TRUE(m.repairHistory() == std::vector<model::RepairHistoryEntry>{entries[0]});
    EXPECT_EQ(m.repairUndoStack(), (std::vector<std::optional<QUrl>>{std::nullopt}));
    settle();

    m.revertRepairsToHistory(entries[0]);
    EXPECT_EQ(m.status(), "Reverted to the original. All repairs removed.");
    EXPECT_FALSE(m.repairedSourceURL());
    EXPECT_TRUE(m.repairHistory().empty());
    EXPECT_TRUE(m.repairUndoStack().empty());
    settle();
}

TEST_F(RepairHistoryTest, UndoRollBackAndRevertDoNothingWhileARepairRuns) {
    const std::function<void(WorkflowModel&, const model::RepairHistoryEntry&)> calls[] = {
        [](WorkflowModel& m, const model::RepairHistoryEntry&) { m.undoRepair(); },
        [](WorkflowModel& m, const model::RepairHistoryEntry& e) { m.revertRepairsToHistory(e); },
        [](WorkflowModel& m, const model::RepairHistoryEntry&) { m.revertRepairs(); },
    };
    for (const auto& call : calls) {
        WorkflowModel& m = makeWithSong();
        twoApplied(m, RepairTool::deHum, RepairTool::deClick);
        m.setIsRepairing(true);
        m.setStatus("Applying DE-CLICK to the selection\u2026");
        EXPECT_FALSE(m.canUndoRepair());
        const size_t steps = undoSteps();
        call(m, m.repairHistory()[0]);
        EXPECT_EQ(m.repairedSourceURL(), std::optional<std::string>(second));
        EXPECT_EQ(m.repairHistory().size(), 2u);
        EXPECT_EQ(m.repairUndoStack().size(), 2u);
        EXPECT_EQ(undoSteps(), steps);
        EXPECT_EQ(m.status(), "Applying DE-CLICK to the selection\u2026");
    }
}

TEST_F(RepairHistoryTest, TheWholeSongIsSelectedOnlyWhenLongerThanTwentyMilliseconds) {
    WorkflowModel& m = make();
    song = scratch.file("short.wav");
    writeSong(song, 0.3, 960);  // 0.02 s at 48 kHz
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().duration() > 0.0; }));
    settle();
    ASSERT_LE(m.realtimePlayer().duration(), 0.02);
    const size_t steps = undoSteps();
    m.selectWholeTrackForRepair();
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_FALSE(m.settings().repairSelectionStart());
    EXPECT_FALSE(m.settings().repairSelectionEnd());
}

// ---- Pruning beside the preview and another copy of the program ----

TEST_F(RepairHistoryTest, ThePreviewItsMatchedOriginalAndRunningRendersSurviveAPrune) {
    bool another = false;
    AppModelServices s = services(bridge::test::fakeEnginePath());
    s.anotherInstanceIsRunning = [&another] { return another; };
    model = std::make_unique<WorkflowModel>(s, hooks);
    WorkflowModel& m = *model;
    const std::string clip = tempFile("velmar_repair_clip_playing.wav", "clip");
    const std::string original = tempFile("velmar_repair_clip_original.wav", "original");
    const std::string stale = tempFile("velmar_repair_clip_stale.wav", "stale");
    m.setRepairPreviewURL(clip);
    m.setRepairPreviewOriginalURL(original);

    another = true;  // shares the render folder: nothing is judged
    m.pruneOrphanBusRepairTemps();
    for (const std::string& kept : {clip, original, stale}) EXPECT_TRUE(exists(kept)) << kept;

    another = false;
    m.pruneOrphanBusRepairTemps();
    EXPECT_TRUE(exists(clip));
    EXPECT_TRUE(exists(original));
    EXPECT_FALSE(exists(stale));
}

TEST_F(RepairHistoryTest, ARenderStillRunningKeepsItsOutputThroughAPrune) {
    WorkflowModel& m = makeWithSong();
    // The engine writes its output, then takes its time: a prune meanwhile must leave it.
    ScopedEnv run{"VELMAR_FAKE_RUN_SCRIPT", runScript("copy 3 " + song + "\nhang", 1)};
    select(m, 0.05, 0.2);
    m.setRepairAmount(RepairTool::deClick, 0.5);
    m.applyRepair(RepairTool::deClick);
    ASSERT_TRUE(waitUntil([&] { return repairFiles().size() == 1; }));
    const std::string writing = repairFiles()[0];
    m.pruneOrphanBusRepairTemps();
    EXPECT_TRUE(exists(writing));
    m.cancelRepairApply();
    settle();
    EXPECT_FALSE(exists(writing));
}

// ---- Quality on the real engine ----

TEST_F(RepairHistoryTest, DeClickOverTheWholeTrackRestoresASineUnderSingleSampleClicks) {
    WorkflowModel& m = makeOnRealEngine();
    constexpr int rate = 48000;
    constexpr long frames = 10L * rate;
    constexpr int clicks = 20;
    const auto sine = [](long i) { return 0.25 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / rate); };
    const auto isClick = [](long i) { return i > 0 && i % (frames / (clicks + 1)) == 0 && i / (frames / (clicks + 1)) <= clicks; };
    song = scratch.file("clicks.wav");
    bridge::test::writeAudio(song, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, frames, [&](long i, int) {
        return static_cast<float>(sine(i) + (isClick(i) ? 0.6 : 0.0));
    });
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().duration() > 0.0; }));
    settle();
    m.selectWholeTrackForRepair();
    m.setRepairAmount(RepairTool::deClick, 1.0);
    m.applyRepair(RepairTool::deClick);
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }, 120000));
    ASSERT_EQ(m.status(), "DE-CLICK applied to the whole track.");
    ASSERT_TRUE(m.repairedSourceURL());

    SF_INFO info{};
    SNDFILE* file = sf_open(m.repairedSourceURL()->c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(info.channels, 2);
    ASSERT_EQ(info.frames, frames);
    std::vector<float> samples(static_cast<size_t>(info.frames) * 2);
    ASSERT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    double worst = 0.0;
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) worst = std::max(worst, std::abs(samples[static_cast<size_t>(i * 2 + c)] - sine(i)));
    }
    EXPECT_LT(worst, 0.01);
    RecordProperty("worst_difference", std::to_string(worst));
    settle();
}

}  // namespace repair_history_test
}  // namespace velmar::document
