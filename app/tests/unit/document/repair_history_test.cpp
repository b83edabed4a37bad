// The applied repairs' record: the recipe an apply or a preview renders, applying a tool on the
// fake engine (success, failure, cancel, adopting a full preview), undoing the last repair,
// rolling back to before one, reverting every repair in one undo step (and nothing at all when
// none is applied or a repair job runs), the repair region's commands, the history's cap of 40
// with its undo stack, the deletion of repair files in the render folder that nothing
// refers to any more, the diagnoses of the working source (source check, armed alignment,
// dynamics measurement and its re-measure after an applied repair), the learned noise profile,
// the suggested De-clip threshold, the view window's getters and the artifact scan.
#include <unistd.h>

#include <QByteArray>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "text/decimal_rounding.h"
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

// ---- Diagnoses of the working source ----

namespace {

const char* const ALIGNMENT_JSON =
    R"({"stereo": true, "correlation": 0.2, "polarity_inverted": true, "delay_samples": 3.0, "delay_ms": 0.0625, )"
    R"("correlation_if_fixed": 0.9, "correlation_gain": 0.7, "peak_confidence": 0.8})";
const char* const QUALITY_JSON =
    R"({"spectral_cutoff_hz": 16000.0, "spectral_cliff_db": 30.0, "lossy_source_likely": true, )"
    R"("clipped_samples": 12, "clipped_percent": 0.01, "true_peak_db": 0.3, "dc_offset": [0.0, 0.001], "sample_rate": 48000})";

std::string dynamicsJSON(double range, const std::string& verdict) {
    return R"({"loudness_range": )" + std::to_string(range) + R"(, "short_term_spread_db": 3.0, "verdict": ")" + verdict +
           R"(", "suggested_amount": 0.5, "threshold_db": -14.0})";
}

}  // namespace

TEST_F(RepairHistoryTest, ArmingTakesTheDetectedCorrectionAndClearingStepsOnlyWhenOneIsArmed) {
    WorkflowModel& m = make();
    settle();
    // Without a report nothing is armed and no step is taken.
    m.armDetectedAlignment();
    EXPECT_EQ(undoSteps(), 0u);

    struct Case {
        bool inverted;
        double delay;
        bool armedFlipBefore;
        double expectedDelay;
    };
    // Offsets below 0.01 samples either way are no offset; a report without inversion turns an
    // armed flip off.
    const Case cases[] = {{true, 0.0099, false, 0.0}, {false, 0.004, false, 0.0}, {false, -0.01, false, -0.01},
                          {false, 3.0, true, 3.0},    {true, -2.5, false, -2.5}};
    double before = 100.0;
    for (const Case& c : cases) {
        // A distinct armed offset before each arm, so that each checkpoint records a new state.
        m.settings().setAlignDelaySamples(before += 1.0);
        m.settings().setAlignFlipPolarity(c.armedFlipBefore);
        model::AlignmentReport report;
        report.polarityInverted = c.inverted;
        report.delaySamples = c.delay;
        m.settings().setAlignmentReport(report);
        const size_t steps = undoSteps();
        m.armDetectedAlignment();
        EXPECT_EQ(undoSteps(), steps + 1) << c.delay;
        EXPECT_EQ(m.settings().alignFlipPolarity(), c.inverted) << c.delay;
        EXPECT_EQ(m.settings().alignDelaySamples(), c.expectedDelay) << c.delay;
        EXPECT_EQ(m.repairAmount(RepairTool::alignment), c.inverted || c.expectedDelay != 0.0 ? 1.0 : 0.0) << c.delay;
    }

    // Armed (flip on, -2.5 samples): clearing takes one step and disarms; a second clear is no step.
    size_t steps = undoSteps();
    m.clearArmedAlignment();
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_FALSE(m.settings().alignFlipPolarity());
    EXPECT_EQ(m.settings().alignDelaySamples(), 0.0);
    m.clearArmedAlignment();
    EXPECT_EQ(undoSteps(), steps + 1);
    // An offset of 0.005 samples with the flip off counts as nothing armed; 0.01 does not.
    m.settings().setAlignDelaySamples(0.005);
    m.clearArmedAlignment();
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(m.settings().alignDelaySamples(), 0.005);
    m.settings().setAlignDelaySamples(-0.01);
    m.clearArmedAlignment();
    EXPECT_EQ(undoSteps(), steps + 2);
    EXPECT_EQ(m.settings().alignDelaySamples(), 0.0);
    // Undo brings the armed offset back.
    m.undo();
    EXPECT_EQ(m.settings().alignDelaySamples(), -0.01);
}

TEST_F(RepairHistoryTest, TheCurrencyGettersCompareTheMeasuredPathWithTheWorkingSource) {
    WorkflowModel& m = make();
    settle();
    // No reports: never current.
    EXPECT_FALSE(m.dynamicsReportIsCurrent());
    EXPECT_FALSE(m.sourceAnalysisIsCurrent());
    // Reports with no path and no input: the absent paths compare equal.
    m.setDynamicsReport(model::DynamicsReport{});
    m.settings().setAlignmentReport(model::AlignmentReport{});
    EXPECT_TRUE(m.dynamicsReportIsCurrent());
    EXPECT_FALSE(m.sourceAnalysisIsCurrent());  // the quality report is missing
    m.settings().setSourceCheckReport(model::SourceCheckReport{});
    EXPECT_TRUE(m.sourceAnalysisIsCurrent());
    // One of the two made on another source is enough to make the pair stale.
    m.settings().setSourceCheckSource(std::string("/elsewhere.wav"));
    EXPECT_FALSE(m.sourceAnalysisIsCurrent());
    m.settings().setDynamicsReportSource(std::string("/elsewhere.wav"));
    EXPECT_FALSE(m.dynamicsReportIsCurrent());
}

TEST_F(RepairHistoryTest, TheSourceCheckStoresBothReportsOrNeitherAndFollowsANewSource) {
    WorkflowModel& m = makeWithSong();
    const std::string other = tempFile("velmar_repair_other.wav");
    const std::string report = scratch.file("report.txt");
    ScopedEnv log{"VELMAR_FAKE_REPORT", report};
    const std::string script = scratch.file("check.txt");
    // Run 1 and 2: the check of the song; run 3 and 4: the check of the new source, whose
    // quality check fails.
    std::ofstream(script) << "write " << ALIGNMENT_JSON << "\n--\nwrite " << QUALITY_JSON << "\n--\nwrite "
                          << ALIGNMENT_JSON << "\n--\nexit 1\n";
    ScopedEnv run{"VELMAR_FAKE_RUN_SCRIPT", script};

    m.analyzeSource();
    EXPECT_TRUE(m.settings().isCheckingSource());
    m.analyzeSource();  // ignored while one runs
    // The source changes before the result lands.
    m.setRepairedSourceURL(other);
    ASSERT_TRUE(waitUntil([&] { return !m.settings().isCheckingSource(); }));
    settle();
    // The song's reports are kept under the song's path; the new source's check failed.
    ASSERT_TRUE(m.settings().alignmentReport());
    EXPECT_TRUE(m.settings().alignmentReport()->polarityInverted);
    EXPECT_EQ(m.settings().alignmentReport()->delaySamples, 3.0);
    ASSERT_TRUE(m.settings().sourceCheckReport());
    EXPECT_EQ(m.settings().sourceCheckReport()->clippedSamples, 12);
    EXPECT_EQ(m.settings().sourceCheckReport()->dcOffset, (std::vector<double>{0.0, 0.001}));
    EXPECT_EQ(m.settings().alignmentReportSource(), std::optional<std::string>(song));
    EXPECT_EQ(m.settings().sourceCheckSource(), std::optional<std::string>(song));
    EXPECT_FALSE(m.sourceAnalysisIsCurrent());
    EXPECT_EQ(m.status(), "Could not analyse the source.");
    // The last run was the quality check of the new source: the ignored start ran nothing.
    EXPECT_EQ(bridge::test::readReport(report).args, (std::vector<std::string>{"repair-source-check", other}));

    // Past the script the fake prints nothing, which is no report: nothing is replaced.
    m.analyzeSource();
    ASSERT_TRUE(waitUntil([&] { return !m.settings().isCheckingSource(); }));
    EXPECT_EQ(m.settings().alignmentReportSource(), std::optional<std::string>(song));
    // Back on the song, the stored pair is current again.
    m.setRepairedSourceURL(std::nullopt);
    EXPECT_TRUE(m.sourceAnalysisIsCurrent());
}

TEST_F(RepairHistoryTest, AMeasurementIsHighlightedForItsOwnTimeAndFailingKeepsTheLastReport) {
    WorkflowModel& m = makeWithSong();
    const std::string other = tempFile("velmar_repair_other.wav");
    const std::string script = scratch.file("dynamics.txt");
    // Later runs print what VELMAR_FAKE_STDOUT says (a master render the clock starts may take one too).
    std::ofstream(script) << "write " << dynamicsJSON(2.5, "Heavily compressed") << "\n--\nexit 1\n";
    ScopedEnv run{"VELMAR_FAKE_RUN_SCRIPT", script};

    m.measureDynamics();
    EXPECT_TRUE(m.settings().isMeasuringDynamics());
    m.measureDynamics();  // ignored while one runs
    m.setRepairedSourceURL(other);
    // The song's report lands under its own path; the new source's measurement fails.
    ASSERT_TRUE(waitUntil([&] { return !m.settings().isMeasuringDynamics(); }));
    settle();
    ASSERT_TRUE(m.dynamicsReport());
    EXPECT_EQ(m.dynamicsReport()->loudnessRange, 2.5);
    EXPECT_EQ(m.dynamicsReport()->verdict, "Heavily compressed");
    EXPECT_EQ(m.dynamicsReport()->thresholdDB, std::optional<double>(-14.0));
    EXPECT_EQ(m.settings().dynamicsReportSource(), std::optional<std::string>(song));
    EXPECT_FALSE(m.dynamicsReportIsCurrent());
    EXPECT_EQ(m.status(), "Could not measure dynamics.");
    // The stale report gives Uncompress no threshold.
    EXPECT_FALSE(m.repairParams(RepairTool::unCompress, true, false).uncompressThresholdDB);

    // The highlight of the landed report lasts 1.8 s.
    EXPECT_TRUE(m.settings().dynamicsMeasureJustLanded());
    clock.advanceMs(1799.0);
    EXPECT_TRUE(m.settings().dynamicsMeasureJustLanded());
    clock.advanceMs(1.0);
    EXPECT_FALSE(m.settings().dynamicsMeasureJustLanded());

    // A newer measurement within the 1.8 s restarts them.
    {
        ScopedEnv out{"VELMAR_FAKE_STDOUT", dynamicsJSON(4.0, "Fairly compressed")};
        m.measureDynamics();
        ASSERT_TRUE(waitUntil([&] { return !m.settings().isMeasuringDynamics(); }));
    }
    EXPECT_EQ(m.dynamicsReport()->verdict, "Fairly compressed");
    EXPECT_TRUE(m.dynamicsReportIsCurrent());
    EXPECT_EQ(m.repairParams(RepairTool::unCompress, true, false).uncompressThresholdDB, std::optional<double>(-14.0));
    clock.advanceMs(1000.0);
    {
        ScopedEnv out{"VELMAR_FAKE_STDOUT", dynamicsJSON(8.0, "Healthy dynamics")};
        m.measureDynamics();
        ASSERT_TRUE(waitUntil([&] { return !m.settings().isMeasuringDynamics(); }));
    }
    EXPECT_EQ(m.dynamicsReport()->verdict, "Healthy dynamics");
    clock.advanceMs(1000.0);
    EXPECT_TRUE(m.settings().dynamicsMeasureJustLanded());
    clock.advanceMs(800.0);
    EXPECT_FALSE(m.settings().dynamicsMeasureJustLanded());
}

TEST_F(RepairHistoryTest, AnAppliedRepairMeasuresTheNewSourceOnlyWhenADynamicsReportExists) {
    WorkflowModel& m = makeWithSong();
    const std::string report = scratch.file("report.txt");
    ScopedEnv log{"VELMAR_FAKE_REPORT", report};
    const std::string apply = "copy 3 " + song + "\nwrite {\"removed_db\": -20.0}\n";
    std::ofstream(scratch.file("swap.txt")) << apply << "--\n" << apply << "--\nwrite "
                                            << dynamicsJSON(6.0, "Healthy dynamics") << "\n";
    ScopedEnv script{"VELMAR_FAKE_RUN_SCRIPT", scratch.file("swap.txt")};
    select(m, 0.05, 0.2);
    m.setRepairAmount(RepairTool::deClick, 0.5);

    // No report: the swap measures nothing.
    m.applyRepair(RepairTool::deClick);
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    EXPECT_FALSE(m.settings().isMeasuringDynamics());
    settle();
    EXPECT_FALSE(m.dynamicsReport());

    // A stale report of the song: the swap measures the repaired audio.
    model::DynamicsReport old;
    old.loudnessRange = 2.0;
    m.setDynamicsReport(old);
    m.settings().setDynamicsReportSource(song);
    m.applyRepair(RepairTool::deClick);
    ASSERT_TRUE(waitUntil([&] { return !m.isRepairing(); }));
    ASSERT_TRUE(m.repairedSourceURL());
    // The measurement may land within the same turns as the swap: wait for its report.
    ASSERT_TRUE(waitUntil([&] { return m.settings().dynamicsReportSource() == m.repairedSourceURL(); }));
    EXPECT_EQ(bridge::test::readReport(report).args,
              (std::vector<std::string>{"repair-measure-dynamics", *m.repairedSourceURL()}));
    ASSERT_TRUE(m.dynamicsReport());
    EXPECT_EQ(m.dynamicsReport()->loudnessRange, 6.0);
    EXPECT_EQ(m.settings().dynamicsReportSource(), m.repairedSourceURL());
    EXPECT_TRUE(m.dynamicsReportIsCurrent());
}

// ---- Noise profile and clip detection ----

TEST_F(RepairHistoryTest, TheSessionsCancelEndsEveryRunningDiagnosisAndItsLateResultStoresNothing) {
    WorkflowModel& m = makeWithSong();
    ScopedEnv hang{"VELMAR_FAKE_HANG", "1"};
    struct Case {
        const char* name;
        WorkProcess slot;
        std::function<void()> start;
        std::function<bool()> busy;
    };
    const std::vector<Case> cases = {
        {"noise", WorkProcess::noiseLearnProcess, [&] { m.learnNoiseProfile(); },
         [&] { return m.settings().deNoiseIsLearning(); }},
        {"clip", WorkProcess::clipDetectProcess, [&] { m.suggestClipThreshold(); },
         [&] { return m.settings().deClipSuggestBusy(); }},
        {"source", WorkProcess::sourceCheckProcess, [&] { m.analyzeSource(); },
         [&] { return m.settings().isCheckingSource(); }},
        {"dynamics", WorkProcess::dynamicsMeasureProcess, [&] { m.measureDynamics(); },
         [&] { return m.settings().isMeasuringDynamics(); }},
        {"artifacts", WorkProcess::artifactScanProcess, [&] { m.scanArtifacts(); },
         [&] { return m.settings().isScanningArtifacts(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.setStatus("idle");
        c.start();
        ASSERT_TRUE(c.busy());
        ASSERT_TRUE(m.work().process(c.slot));
        m.cancelSessionWork();
        EXPECT_FALSE(m.work().process(c.slot));
        EXPECT_FALSE(c.busy());
        m.setStatus("idle");
        settle();  // would hang here if the engine were still running
        EXPECT_EQ(m.status(), "idle");
        EXPECT_FALSE(c.busy());
    }
    // The ended runs failed, yet nothing reads as measured or failed.
    EXPECT_FALSE(m.deNoiseProfileURL());
    EXPECT_FALSE(m.settings().deClipDetectionResult());
    EXPECT_FALSE(m.settings().alignmentReport());
    EXPECT_FALSE(m.dynamicsReport());
    EXPECT_FALSE(m.settings().artifactReport());
}

TEST_F(RepairHistoryTest, ALearnedProfileIsANewPrivateFileAndAFailedLearnKeepsTheFormerOne) {
    WorkflowModel& m = makeWithSong();
    const std::string report = scratch.file("report.txt");
    ScopedEnv log{"VELMAR_FAKE_REPORT", report};
    const std::string script = scratch.file("learn.txt");
    std::ofstream(script) << "write {}\n--\nexit 1\n";
    ScopedEnv run{"VELMAR_FAKE_RUN_SCRIPT", script};
    const size_t steps = undoSteps();

    // One bound only is no selection: the engine gets 0 to 0.
    m.settings().setRepairSelectionStart(0.1);
    m.learnNoiseProfile();
    EXPECT_TRUE(m.settings().deNoiseIsLearning());
    EXPECT_EQ(m.status(), "Learning noise profile\u2026");
    m.learnNoiseProfile();  // ignored while one runs
    ASSERT_TRUE(waitUntil([&] { return !m.settings().deNoiseIsLearning(); }));
    std::vector<std::string> args = bridge::test::readReport(report).args;
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], "repair-learn-noise");
    EXPECT_EQ(args[1], song);
    EXPECT_EQ(std::vector<std::string>(args.begin() + 3, args.end()),
              (std::vector<std::string>{"--start", "0.0000", "--end", "0.0000"}));
    const std::string profile = args[2];
    EXPECT_EQ(std::filesystem::path(profile).filename().string().rfind("velmar_noise_profile_", 0), 0u);
    EXPECT_EQ(std::filesystem::path(profile).extension(), ".json");
    EXPECT_TRUE(exists(profile));
    EXPECT_TRUE(m.settings().deNoiseProfileLearned());
    EXPECT_EQ(m.deNoiseProfileURL(), std::optional<std::string>(profile));
    EXPECT_EQ(m.status(), "Noise profile learned. Raise DE-NOISE to apply it.");
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(m.repairParams(RepairTool::deNoise, true, false).noiseProfilePath, std::optional<std::string>(profile));

    // A backwards selection is sent low end first; the failed run leaves the former profile and
    // removes its own file.
    select(m, 0.2, 0.05);
    m.learnNoiseProfile();
    ASSERT_TRUE(waitUntil([&] { return !m.settings().deNoiseIsLearning(); }));
    args = bridge::test::readReport(report).args;
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(args.begin() + 3, args.end()),
              (std::vector<std::string>{"--start", "0.0500", "--end", "0.2000"}));
    EXPECT_NE(args[2], profile);
    EXPECT_FALSE(exists(args[2]));
    EXPECT_EQ(m.status(), "Noise profile learn failed.");
    EXPECT_EQ(m.deNoiseProfileURL(), std::optional<std::string>(profile));
    EXPECT_EQ(undoSteps(), steps + 1);

    // Clearing takes a step only when asked and only when something is learned; the file stays.
    m.clearNoiseProfile(true);
    EXPECT_EQ(undoSteps(), steps + 2);
    EXPECT_FALSE(m.settings().deNoiseProfileLearned());
    EXPECT_FALSE(m.deNoiseProfileURL());
    EXPECT_TRUE(exists(profile));
    m.clearNoiseProfile(true);
    EXPECT_EQ(undoSteps(), steps + 2);
}

TEST_F(RepairHistoryTest, AClipDetectionSetsTheClampedThresholdOnlyForTheSourceAndSelectionItMeasured) {
    WorkflowModel& m = makeWithSong();
    const std::string report = scratch.file("report.txt");
    ScopedEnv log{"VELMAR_FAKE_REPORT", report};
    const auto clip = [](double db, bool detected) {
        return std::string(R"(write {"clip_threshold_db": )") + std::to_string(db) +
               R"(, "clipping_detected": )" + (detected ? "true" : "false") +
               R"(, "candidate_samples": 10, "candidate_percent": 0.1, "start_sec": 0.0, "end_sec": 0.3})";
    };
    const std::string script = scratch.file("clip.txt");
    std::ofstream(script) << clip(0.5, true) << "\n--\n" << clip(-9.0, true) << "\n--\n" << clip(-5.9992, true)
                          << "\n--\n" << clip(-1.0, false) << "\n--\n" << clip(-3.0, true) << "\n--\nexit 1\n";
    ScopedEnv run{"VELMAR_FAKE_RUN_SCRIPT", script};
    select(m, 0.2, 0.05);

    struct Case {
        double threshold;
        size_t addedSteps;
        std::string status;
    };
    // +0.5 is held at 0, -9 at -6; -5.9992 is within 0.001 dB of -6: no step; no clipping: no change.
    const Case cases[] = {{0.0, 1, "Clipping detected. Suggested De-clip threshold: 0.00 dBFS"},
                          {-6.0, 1, "Clipping detected. Suggested De-clip threshold: -6.00 dBFS"},
                          {-6.0, 0, "Clipping detected. Suggested De-clip threshold: -6.00 dBFS"},
                          {-6.0, 0, "No clipping detected in the selection."}};
    for (const Case& c : cases) {
        const size_t steps = undoSteps();
        m.suggestClipThreshold();
        EXPECT_TRUE(m.settings().deClipSuggestBusy());
        EXPECT_EQ(m.status(), "Scanning for clipping\u2026");
        m.suggestClipThreshold();  // ignored while one runs
        ASSERT_TRUE(waitUntil([&] { return !m.settings().deClipSuggestBusy(); }));
        EXPECT_EQ(m.settings().deClipThresholdDB(), c.threshold) << c.status;
        EXPECT_EQ(undoSteps(), steps + c.addedSteps) << c.status;
        EXPECT_EQ(m.status(), c.status);
        EXPECT_TRUE(m.currentDeClipDetectionResult()) << c.status;
    }
    EXPECT_EQ(bridge::test::readReport(report).args,
              (std::vector<std::string>{"repair-suggest-clip", song, "--start", "0.0500", "--end", "0.2000"}));
    EXPECT_EQ(m.settings().deClipDetectionSignature(), std::optional<std::string>(song + "|0.0500|0.2000"));
    // A moved selection hides the stored detection.
    select(m, 0.05, 0.25);
    EXPECT_FALSE(m.currentDeClipDetectionResult());
    EXPECT_TRUE(m.settings().deClipDetectionResult());

    // A result landing after the selection moved stores nothing and changes no threshold.
    m.suggestClipThreshold();
    select(m, 0.0, 0.1);
    ASSERT_TRUE(waitUntil([&] { return !m.settings().deClipSuggestBusy(); }));
    EXPECT_FALSE(m.settings().deClipDetectionResult());
    EXPECT_EQ(m.settings().deClipThresholdDB(), -6.0);

    // A failed run says so for 3.2 s.
    m.suggestClipThreshold();
    ASSERT_TRUE(waitUntil([&] { return !m.settings().deClipSuggestBusy(); }));
    EXPECT_FALSE(m.settings().deClipDetectionResult());
    EXPECT_EQ(m.status(), "Could not analyze clipping.");
    clock.advanceMs(3200.0);
    EXPECT_NE(m.status(), "Could not analyze clipping.");

    // Dismissing leaves an unrelated message, and clears the detection's own.
    m.settings().setDeClipDetectionResult(model::ClipThresholdSuggestion{});
    m.setStatus("Something else.");
    m.dismissDeClipDetectionResult();
    EXPECT_EQ(m.status(), "Something else.");
    EXPECT_FALSE(m.settings().deClipDetectionResult());
    m.setStatus("No clipping detected in the whole track.");
    m.dismissDeClipDetectionResult();
    EXPECT_EQ(m.status(), "");
}

// ---- The repair view window's getters ----

TEST_F(RepairHistoryTest, TheViewWindowCountsAsWholeWithinATenThousandthOfEitherEnd) {
    WorkflowModel& m = makeWithSong();  // 0.1 s: the narrowest window is 0.05, zooming in stops above 0.0525
    ASSERT_NEAR(m.realtimePlayer().duration(), 0.1, 1e-9);
    struct Case {
        double start, end;
        bool window;
        bool canZoomIn;
        double fromSec, toSec;
    };
    const Case cases[] = {
        {0.0, 1.0, true, true, 0.0, 0.1},         {0.0001, 0.9999, true, true, 0.0, 0.1},
        {0.0002, 0.9999, true, true, 0.00002, 0.09999}, {0.5, 0.553, true, true, 0.05, 0.0553},
        {0.5, 0.552, true, false, 0.05, 0.0552},  {0.4, 0.2, false, false, 0.04, 0.02},
    };
    for (const Case& c : cases) {
        m.settings().setRepairViewStart(c.start);
        m.settings().setRepairViewEnd(c.end);
        EXPECT_EQ(m.repairZoomWindow().has_value(), c.window) << c.start << " " << c.end;
        EXPECT_EQ(m.canZoomRepairIn(), c.canZoomIn) << c.start << " " << c.end;
        const auto [from, to] = m.repairSpectroWindowSec();
        EXPECT_NEAR(from, c.fromSec, 1e-12) << c.start << " " << c.end;
        EXPECT_NEAR(to, c.toSec, 1e-12) << c.start << " " << c.end;
    }
    m.settings().setRepairViewStart(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(m.repairZoomWindow());

    m.settings().setRepairViewStart(0.0001);
    m.settings().setRepairViewEnd(0.9999);
    EXPECT_EQ(m.repairSpectroSignature(), "0_0.0000_0.1000_" + song);
    m.settings().setRepairShowSpectrogram(true);
    m.settings().setRepairViewStart(0.25);
    m.settings().setRepairViewEnd(0.5);
    EXPECT_EQ(m.repairSpectroSignature(), "1_0.0250_0.0500_" + song);
}

// ---- The artifact scan ----

TEST_F(RepairHistoryTest, AnArtifactScanEnablesTheKindsScoringAQuarterAndCountsItsMoments) {
    WorkflowModel& m = makeWithSong();
    const std::string other = tempFile("velmar_repair_other.wav");
    const auto summary = [](const std::string& kind, double score) {
        model::ArtifactReport::Summary s;
        s.kind = kind;
        s.label = kind;
        s.score = score;
        return s;
    };
    model::ArtifactReport mapped;
    mapped.summaries = {summary("flutter", 0.24), summary("resonance", 0.2399), summary("stereo", 0.9)};
    for (int i = 0; i < 4; ++i) {
        model::ArtifactReport::Finding f;
        f.kind = "flutter";
        f.startSec = 0.01 * i;
        f.endSec = 0.01 * i + 0.005;
        mapped.findings.push_back(f);
    }
    model::ArtifactReport clean;
    clean.summaries = {summary("granular", 0.1)};
    model::ArtifactReport single = clean;
    single.findings = {mapped.findings.front()};
    const std::string report = scratch.file("report.txt");
    ScopedEnv log{"VELMAR_FAKE_REPORT", report};
    const std::string script = scratch.file("artifacts.txt");
    // The song's scan lands after the source changed and is dropped; the new source's scan maps
    // four moments; then one moment, a clean scan, then a failure.
    std::ofstream(script) << "write " << model::encode(clean) << "\n--\nwrite " << model::encode(mapped)
                          << "\n--\nwrite " << model::encode(single) << "\n--\nwrite " << model::encode(clean)
                          << "\n--\nstderr disk full\nexit 1\n";
    ScopedEnv run{"VELMAR_FAKE_RUN_SCRIPT", script};
    m.settings().setArtifactLastApplySummary(std::string("Applied live: Air 40%"));
    m.settings().setArtifactPolishUndoState(model::ArtifactPolishUndoState{});
    m.settings().setArtifactPolishApplicationBaseline(model::ArtifactPolishSnapshot{});

    m.scanArtifacts();
    EXPECT_TRUE(m.settings().isScanningArtifacts());
    m.scanArtifacts();  // ignored while one runs
    m.setRepairedSourceURL(other);
    ASSERT_TRUE(waitUntil([&] { return !m.settings().isScanningArtifacts(); }));
    EXPECT_EQ(bridge::test::readReport(report).args, (std::vector<std::string>{"artifact-scan", other}));
    EXPECT_EQ(m.settings().artifactReport(), std::optional<model::ArtifactReport>(mapped));
    EXPECT_EQ(m.settings().artifactReportSource(), std::optional<std::string>(other));
    EXPECT_TRUE(m.artifactAnalysisIsCurrent());
    EXPECT_EQ(m.settings().artifactEnabledKinds(), (std::set<std::string>{"flutter", "stereo"}));
    EXPECT_FALSE(m.settings().artifactLastApplySummary());
    EXPECT_FALSE(m.settings().artifactPolishUndoState());
    EXPECT_FALSE(m.settings().artifactPolishApplicationBaseline());
    EXPECT_EQ(m.status(), "Artifact scan complete: 4 moments mapped.");

    m.scanArtifacts();
    ASSERT_TRUE(waitUntil([&] { return !m.settings().isScanningArtifacts(); }));
    EXPECT_EQ(m.status(), "Artifact scan complete: 1 moment mapped.");

    m.scanArtifacts();
    ASSERT_TRUE(waitUntil([&] { return !m.settings().isScanningArtifacts(); }));
    EXPECT_EQ(m.status(), "Artifact scan complete. No significant issues found.");
    EXPECT_TRUE(m.settings().artifactEnabledKinds().empty());

    // A failure names its reason and keeps the last report.
    m.scanArtifacts();
    ASSERT_TRUE(waitUntil([&] { return !m.settings().isScanningArtifacts(); }));
    EXPECT_EQ(m.status().rfind("Artifact scan failed: ", 0), 0u) << m.status();
    EXPECT_GT(m.status().size(), std::string("Artifact scan failed: ").size());
    EXPECT_EQ(m.settings().artifactReport(), std::optional<model::ArtifactReport>(clean));
}

TEST_F(RepairHistoryTest, ThePolishScalesTheRecommendationWithinItsCapsAndNeverCompounds) {
    WorkflowModel& m = makeWithSong();
    using model::ArtifactRepairDepth;
    model::ArtifactReport report;
    report.recommendation.air = 0.6;
    report.recommendation.airSelectivity = 0.5;
    report.recommendation.highMidWidthDelta = -50.0;
    m.settings().setArtifactReport(report);
    m.settings().setArtifactReportSource(song);
    ASSERT_TRUE(m.artifactAnalysisIsCurrent());

    // No family: nothing but the hint.
    size_t steps = undoSteps();
    m.applyArtifactPolish();
    EXPECT_EQ(m.status(), "Select at least one artifact family first.");
    EXPECT_EQ(undoSteps(), steps);

    // Amounts take the larger of the base and the scaled recommendation, capped at 0.72.
    struct Case {
        double base;
        double rec;
        ArtifactRepairDepth depth;
        double air;
    };
    m.settings().setArtifactEnabledKinds({"flutter"});
    for (const Case& c : {Case{0.0, 0.6, ArtifactRepairDepth::deep, 0.72},      // 0.81 capped
                          Case{0.8, 0.2, ArtifactRepairDepth::balanced, 0.72},  // a base over the cap comes down
                          Case{0.1, 0.2, ArtifactRepairDepth::gentle, 0.13}}) {
        SCOPED_TRACE(c.base);
        m.settings().setAir(c.base);
        m.settings().setArtifactRepairDepth(c.depth);
        report.recommendation.air = c.rec;
        m.settings().setArtifactReport(report);
        m.applyArtifactPolish();
        EXPECT_NEAR(m.settings().air(), c.air, 1e-12);
        EXPECT_EQ(m.status(), "Artifact polish applied live. Use Original / Mastered to compare.");
    }
    // 0.2 x 1.35 = 0.27 under a base of 0.5: nothing moves, so no undo step stays.
    m.settings().setAir(0.5);
    m.settings().setArtifactRepairDepth(ArtifactRepairDepth::deep);
    steps = undoSteps();
    m.applyArtifactPolish();
    EXPECT_EQ(m.settings().air(), 0.5);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(m.settings().artifactLastApplySummary(),
              std::optional<std::string>("Already covered by the current Air, Smoothness, and Stereo settings."));
    EXPECT_EQ(m.status(), "Current settings already meet this polish recommendation.");

    // Air and width at deep from a fresh base: 100 - 50 x 1.35 = 32.5, clamped to 60.
    report.recommendation.air = 0.6;
    m.settings().setArtifactReport(report);
    m.settings().setArtifactEnabledKinds({"flutter", "stereo"});
    m.settings().setAir(0.0);
    m.settings().setWidthHighMidPct(100.0);
    m.settings().setArtifactPolishUndoState(std::nullopt);
    const model::ArtifactPolishSnapshot before = m.currentArtifactPolishSnapshot();
    steps = undoSteps();
    m.applyArtifactPolish();
    EXPECT_NEAR(m.settings().air(), 0.72, 1e-12);
    EXPECT_EQ(m.settings().widthHighMidPct(), 60.0);
    EXPECT_EQ(m.settings().widthHighPct(), 100.0);
    EXPECT_EQ(m.settings().artifactLastApplySummary(),
              std::optional<std::string>("Applied live: Air 72% \u00b7 High-mid width 60%"));
    EXPECT_EQ(undoSteps(), steps + 1);
    ASSERT_TRUE(m.settings().artifactPolishUndoState());
    const model::ArtifactPolishUndoState record = *m.settings().artifactPolishUndoState();
    EXPECT_EQ(record.before, before);

    // Again unchanged: its step is taken back and the record stays.
    m.applyArtifactPolish();
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(m.settings().artifactLastApplySummary(),
              std::optional<std::string>("Already covered by the current Air, Smoothness, and Stereo settings."));
    EXPECT_EQ(m.settings().artifactPolishUndoState(), std::optional<model::ArtifactPolishUndoState>(record));

    // Gentle with no edit in between starts from the settings before the first polish:
    // 0.6 x 0.65 = 0.39 and 100 - 50 x 0.65 = 67.5, not from 0.72 and 60.
    m.settings().setArtifactRepairDepth(ArtifactRepairDepth::gentle);
    m.applyArtifactPolish();
    EXPECT_NEAR(m.settings().air(), 0.39, 1e-12);
    EXPECT_NEAR(m.settings().widthHighMidPct(), 67.5, 1e-12);
    EXPECT_EQ(m.settings().artifactPolishUndoState()->before, before);

    // The polish's own undo goes back to the settings before the first polish.
    steps = undoSteps();
    m.undoArtifactPolish();
    EXPECT_EQ(m.currentArtifactPolishSnapshot(), before);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_FALSE(m.settings().artifactPolishUndoState());
    EXPECT_FALSE(m.settings().artifactPolishApplicationBaseline());
    EXPECT_EQ(m.settings().artifactLastApplySummary(),
              std::optional<std::string>("Artifact polish undone. Previous live settings restored."));
    EXPECT_EQ(m.status(), "Artifact polish undone.");

    // Air moved by hand after a polish: its undo touches nothing.
    m.applyArtifactPolish();
    m.settings().setAir(0.3);
    m.undoArtifactPolish();
    EXPECT_EQ(m.settings().air(), 0.3);
    EXPECT_FALSE(m.settings().artifactPolishUndoState());
    EXPECT_EQ(m.status(), "Artifact polish settings have changed; use global Undo if needed.");

    // A report of another source is not current: the polish does nothing.
    m.settings().setArtifactReportSource(std::string("/elsewhere.wav"));
    m.setStatus("idle");
    steps = undoSteps();
    m.applyArtifactPolish();
    EXPECT_EQ(m.status(), "idle");
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(RepairHistoryTest, ThePreparationsArmTheSuggestedToolAndSelectTheStrongestPassage) {
    WorkflowModel& m = makeWithSong();
    model::ArtifactReport report;
    report.recommendation.suggestDeClip = true;
    report.recommendation.suggestDeNoise = false;
    report.recommendation.transientReconstructAmount = 0.02;
    const auto finding = [](const std::string& kind, double start, double score) {
        model::ArtifactReport::Finding f;
        f.kind = kind;
        f.startSec = start;
        f.endSec = start + 0.05;
        f.score = score;
        return f;
    };
    // Two transient findings share the highest score: the earlier one in the report wins.
    report.findings = {finding("transient", 0.05, 0.4), finding("transient", 0.10, 0.9),
                       finding("flutter", 0.0, 1.0), finding("transient", 0.15, 0.9)};
    m.settings().setArtifactReport(report);
    m.settings().setArtifactRepairDepth(model::ArtifactRepairDepth::deep);
    m.settings().setRepairTab(model::RepairTab::artifacts);

    size_t steps = undoSteps();
    m.prepareArtifactSourceRepair("clipping");
    EXPECT_NEAR(m.settings().deClipAmt(), 0.4725, 1e-12);
    EXPECT_EQ(m.settings().repairTab(), model::RepairTab::restore);
    EXPECT_EQ(m.status(), "De-clip is ready. Select a region, Preview, then Apply.");
    EXPECT_EQ(undoSteps(), steps + 1);
    // Granular without the suggestion, and a kind with no tool: a step, no amount.
    m.setStatus("idle");
    for (const char* kind : {"granular", "stereo"}) {
        m.prepareArtifactSourceRepair(kind);
        EXPECT_EQ(m.settings().deNoiseAmt(), 0.0);
        EXPECT_EQ(m.status(), "idle");
    }

    m.prepareArtifactProcessor(RepairTool::transientReconstruct);
    EXPECT_EQ(m.settings().transientReconstructAmt(), 0.08);  // at least 0.08
    EXPECT_EQ(m.settings().repairSelectionStart(), std::optional<double>(0.10));
    EXPECT_EQ(m.settings().repairSelectionEnd(), std::optional<double>(0.10 + 0.05));  // its end as built
    EXPECT_EQ(m.status(), "Transient Reconstruction selected the strongest detected passage. Preview before applying.");
    EXPECT_FALSE(m.settings().artifactWholeTrackFallbackTool());

    // No flutter finding scores in a report without one: the whole track.
    report.findings = {finding("transient", 0.05, 0.4)};
    report.recommendation.deWarbleAmount = 0.3;
    m.settings().setArtifactReport(report);
    m.prepareArtifactProcessor(RepairTool::deWarble);
    EXPECT_EQ(m.settings().deWarbleAmt(), 0.3);
    EXPECT_EQ(m.settings().repairSelectionStart(), std::optional<double>(0.0));
    EXPECT_EQ(m.settings().repairSelectionEnd(), std::optional<double>(m.repairAudioDuration()));
    EXPECT_EQ(m.settings().artifactWholeTrackFallbackTool(), std::optional<RepairTool>(RepairTool::deWarble));
    EXPECT_EQ(m.status(), "No confident localized warble passage was detected, so the recommendation is falling back "
                          "to Whole Track. Preview carefully before applying.");
    // Another tool is not a processor: nothing.
    steps = undoSteps();
    m.prepareArtifactProcessor(RepairTool::deClick);
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(RepairHistoryTest, TheSpectrogramIsAskedForOnceTheWindowSettlesAndLandsOnlyForThatWindow) {
    WorkflowModel& m = makeWithSong();
    const double duration = m.realtimePlayer().duration();
    const std::string runLog = scratch.file("runs.txt");
    ScopedEnv log{"VELMAR_FAKE_RUN_LOG", runLog};
    const std::string report = scratch.file("report.txt");
    ScopedEnv args{"VELMAR_FAKE_REPORT", report};
    const auto runs = [&] {
        std::ifstream in(runLog);
        return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    };
    // The lowest row silent, the top row full scale, the rows between at 128.
    const auto reply = [&](const std::string& name, size_t bytes) {
        QByteArray cells(static_cast<qsizetype>(bytes), char(128));
        for (size_t i = 0; i < std::min<size_t>(320, bytes); ++i) cells[static_cast<qsizetype>(i)] = 0;
        for (size_t i = 139 * 320; i < bytes; ++i) cells[static_cast<qsizetype>(i)] = char(255);
        const std::string path = scratch.file(name);
        std::ofstream(path) << R"({"n_freq":140,"n_time":320,"f_min":30,"f_max":24000,"min_db":-78,"max_db":0,"data":")"
                            << cells.toBase64().toStdString() << "\"}";
        return path;
    };
    const std::string good = reply("good.json", 140 * 320);
    const std::string shortOne = reply("short.json", 140 * 320 - 1);
    const std::string script = scratch.file("spectro.txt");
    std::ofstream(script) << "print " << good << "\n--\nprint " << good << "\n--\nprint " << good << "\n--\nprint "
                          << shortOne << "\n";
    ScopedEnv run{"VELMAR_FAKE_RUN_SCRIPT", script};
    m.settings().setRepairMode(true);
    m.settings().setRepairShowSpectrogram(true);

    // A second scheduling restarts the 200 ms wait; only then is the engine asked.
    m.scheduleRepairSpectrogram();
    EXPECT_TRUE(m.settings().repairSpectrogramLoading());
    clock.advanceMs(199);
    m.scheduleRepairSpectrogram();
    clock.advanceMs(199);
    settle();
    EXPECT_EQ(runs(), 0);
    clock.advanceMs(1);
    settle();
    ASSERT_EQ(runs(), 1);
    EXPECT_EQ(bridge::test::readReport(report).args,
              (std::vector<std::string>{"repair-spectrogram", song, "--start", "0.0000", "--end",
                                        text::fixed_text(duration, 4), "--n-freq", "140", "--n-time", "320"}));
    ASSERT_TRUE(m.repairSpectrogram());
    EXPECT_FALSE(m.settings().repairSpectrogramLoading());
    const model::RepairSpectrogram whole = *m.repairSpectrogram();
    EXPECT_EQ(whole.image.width, 320);
    EXPECT_EQ(whole.image.height, 140);
    EXPECT_EQ(whole.fMin, 30.0);
    EXPECT_EQ(whole.fMax, 24000.0);
    EXPECT_EQ(whole.minDB, -78.0);
    EXPECT_EQ(whole.maxDB, 0.0);
    EXPECT_EQ(whole.regionStart, 0.0);
    EXPECT_EQ(whole.regionEnd, duration);
    // The top pixel row is the highest frequency. 128 lies between the ramp's stops at 0.32
    // (0.15, 0.08, 0.30) and 0.55 (0.47, 0.13, 0.52): t = (128/255 - 0.32) / 0.23 = 0.7911, so
    // red (0.15 + 0.32t) × 255 = 102.8, green (0.08 + 0.05t) × 255 = 30.5, blue
    // (0.30 + 0.22t) × 255 = 120.9, each truncated.
    const auto pixel = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4;
        return std::vector<int>(whole.image.rgba.begin() + static_cast<long>(at),
                                whole.image.rgba.begin() + static_cast<long>(at) + 4);
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{255, 224, 237, 255}));
    EXPECT_EQ(pixel(319, 139), (std::vector<int>{8, 7, 17, 255}));
    EXPECT_EQ(pixel(5, 70), (std::vector<int>{102, 30, 120, 255}));

    // The same window with its picture shown asks for nothing.
    m.scheduleRepairSpectrogram();
    EXPECT_FALSE(m.settings().repairSpectrogramLoading());
    clock.advanceMs(300);
    settle();
    EXPECT_EQ(runs(), 1);
    // A window of 0.01 s or less asks for nothing either; the picture stays.
    m.settings().setRepairViewStart(0.5);
    m.settings().setRepairViewEnd(0.5 + 0.0099 / duration);
    m.refreshRepairSpectrogram();
    settle();
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(m.repairSpectrogram(), std::optional<model::RepairSpectrogram>(whole));

    // A result landing after the window moved is dropped; the next request's lands.
    m.settings().setRepairViewStart(0.0);
    m.settings().setRepairViewEnd(0.5);
    m.refreshRepairSpectrogram();
    m.settings().setRepairViewStart(0.5);
    m.settings().setRepairViewEnd(1.0);
    settle();
    EXPECT_EQ(runs(), 2);
    EXPECT_EQ(m.repairSpectrogram(), std::optional<model::RepairSpectrogram>(whole));
    m.refreshRepairSpectrogram();
    settle();
    ASSERT_TRUE(m.repairSpectrogram());
    EXPECT_NEAR(m.repairSpectrogram()->regionStart, duration * 0.5, 1e-12);
    EXPECT_FALSE(m.settings().repairSpectrogramLoading());

    // Base64 of one byte too few: no picture, and loading ends.
    m.settings().setRepairViewStart(0.25);
    m.refreshRepairSpectrogram();
    EXPECT_TRUE(m.settings().repairSpectrogramLoading());
    settle();
    EXPECT_EQ(runs(), 4);
    EXPECT_FALSE(m.repairSpectrogram());
    EXPECT_FALSE(m.settings().repairSpectrogramLoading());

    // An applied repair's swap drops the old picture and asks for the new source's.
    m.setRepairSpectrogram(whole);
    m.finishRepairSwap("Repaired.");
    EXPECT_FALSE(m.repairSpectrogram());
    EXPECT_TRUE(m.settings().repairSpectrogramLoading());
    EXPECT_TRUE(m.work().task(WorkTask::repairSpectrogramDebounce));
    // Switching the spectrogram off clears it all.
    m.settings().setRepairShowSpectrogram(false);
    m.scheduleRepairSpectrogram();
    EXPECT_FALSE(m.settings().repairSpectrogramLoading());
    EXPECT_FALSE(m.work().task(WorkTask::repairSpectrogramDebounce));
    clock.advanceMs(300);
    settle();
    EXPECT_EQ(runs(), 4);
}

// ---- Quality on the real engine ----

TEST_F(RepairHistoryTest, OnTheEngineAToneClippedAtHalfScaleAndALateRightChannelAreFound) {
    WorkflowModel& m = makeOnRealEngine();
    constexpr int rate = 48000;
    constexpr long frames = rate;  // 1 s
    // Noise from a fixed linear congruential sequence; the right channel is the left 3 samples late.
    std::vector<float> noise(frames + 3);
    uint32_t state = 12345u;
    for (float& v : noise) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>((static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.5);
    }
    const std::string late = scratch.file("late.wav");
    bridge::test::writeAudio(late, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, frames, [&](long i, int c) {
        return c == 0 ? noise[static_cast<size_t>(i) + 3] : noise[static_cast<size_t>(i)];
    });
    const std::string clipped = scratch.file("clipped.wav");
    bridge::test::writeAudio(clipped, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, frames, [](long i, int) {
        const double v = std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / rate);
        return static_cast<float>(std::clamp(v, -0.5, 0.5));
    });

    m.setInputURL(clipped);
    m.suggestClipThreshold();
    ASSERT_TRUE(waitUntil([&] { return !m.settings().deClipSuggestBusy(); }, 60000));
    ASSERT_TRUE(m.currentDeClipDetectionResult()) << m.status();
    EXPECT_TRUE(m.currentDeClipDetectionResult()->clippingDetected);
    EXPECT_NEAR(m.currentDeClipDetectionResult()->clipThresholdDB, -6.0, 0.5);
    EXPECT_NEAR(m.settings().deClipThresholdDB(), -6.0, 0.5);

    m.setInputURL(late);
    m.analyzeSource();
    ASSERT_TRUE(waitUntil([&] { return !m.settings().isCheckingSource(); }, 60000));
    ASSERT_TRUE(m.sourceAnalysisIsCurrent()) << m.status();
    m.armDetectedAlignment();
    EXPECT_FALSE(m.settings().alignFlipPolarity());
    EXPECT_NEAR(m.settings().alignDelaySamples(), 3.0, 0.25);
}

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
