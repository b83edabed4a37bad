// The applied repairs' record: reverting every repair in one undo step (and nothing at all when
// none is applied or a repair job runs), the history's cap of 40 with its undo stack, and the
// deletion of repair files in the render folder that nothing refers to any more.
#include <unistd.h>

#include <QUrl>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace repair_history_test {

using namespace workflow_fixture;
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

    std::string song;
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

}  // namespace repair_history_test
}  // namespace velmar::document
