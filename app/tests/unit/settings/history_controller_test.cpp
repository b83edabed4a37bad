// Undo and redo over two stacks of whole states, against a host whose settings are one state.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "settings/history_controller.h"

namespace history_controller_test {

using namespace velmar;
using settings::HistoryController;

struct Host final : settings::HistoryHost {
    model::MasteringState current;
    bool canUndo = false, canRedo = false, locked = false;
    uint64_t revision = 0;
    int applied = 0;
    std::optional<int> loadedSnapshot = 1;  // stands for a loaded version
    std::vector<std::pair<std::string, double>> statuses;

    model::MasteringState currentMasteringState() const override { return current; }
    void writeMasteringState(const model::MasteringState& state) override {
        current = state;
        ++applied;
    }
    bool historyLocked() const override { return locked; }
    void setCanUndo(bool value) override { canUndo = value; }
    void setCanRedo(bool value) override { canRedo = value; }
    void advanceHistoryRevision() override { ++revision; }
    void clearLoadedSnapshot() override { loadedSnapshot.reset(); }
    void setTransientStatus(const std::string& text, double seconds) override { statuses.emplace_back(text, seconds); }

    // An edit as every control makes it: checkpoint, then change a setting.
    void edit(HistoryController& history, double drive) {
        history.checkpoint();
        current.drive = drive;
    }
};

TEST(History, EmptyStacksDoNothingAndSayNothing) {
    Host host;
    HistoryController history(host);
    history.undo();
    history.redo();
    EXPECT_EQ(host.applied, 0);
    EXPECT_TRUE(host.statuses.empty());
    EXPECT_EQ(host.revision, 0u);
    EXPECT_EQ(host.loadedSnapshot, 1);
}

TEST(History, UndoAndRedoStepThroughWholeStates) {
    Host host;
    HistoryController history(host);
    host.edit(history, 0.1);
    host.edit(history, 0.2);
    EXPECT_TRUE(host.canUndo);
    EXPECT_FALSE(host.loadedSnapshot);
    history.undo();
    EXPECT_EQ(host.current.drive, 0.1);
    EXPECT_TRUE(host.canUndo);
    EXPECT_TRUE(host.canRedo);
    ASSERT_EQ(host.statuses.size(), 1u);
    EXPECT_EQ(host.statuses[0], std::make_pair(std::string("Undid last change."), 3.2));
    history.undo();
    EXPECT_EQ(host.current.drive, 0.0);
    EXPECT_FALSE(host.canUndo);
    history.redo();
    history.redo();
    EXPECT_EQ(host.current.drive, 0.2);
    EXPECT_FALSE(host.canRedo);
    EXPECT_EQ(host.statuses.back(), std::make_pair(std::string("Redid last change."), 3.2));
}

TEST(History, ACheckpointWithoutAnEditAddsNothing) {
    Host host;
    HistoryController history(host);
    history.checkpoint();
    const uint64_t revision = host.revision;
    host.canRedo = true;  // would be cleared by a real checkpoint
    history.checkpoint();
    EXPECT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(host.revision, revision);
    EXPECT_TRUE(host.canRedo);
}

TEST(History, EightyOneDistinctCheckpointsKeepEighty) {
    Host host;
    HistoryController history(host);
    for (int i = 1; i <= 81; ++i) host.edit(history, i * 0.01);
    ASSERT_EQ(history.undoStack().size(), 80u);
    EXPECT_EQ(history.undoStack().front().drive, 0.01);  // the oldest went
    EXPECT_TRUE(host.canUndo);
}

TEST(History, AnEditAfterUndoingEmptiesTheRedoStack) {
    Host host;
    HistoryController history(host);
    for (double d : {0.1, 0.2, 0.3}) host.edit(history, d);
    history.undo();
    history.undo();
    history.undo();
    host.edit(history, 0.9);
    EXPECT_TRUE(history.redoStack().empty());
    EXPECT_FALSE(host.canRedo);
}

TEST(History, MoveToTheLastStepAppliesWhatTwoRedosWouldReach) {
    Host host;
    HistoryController history(host);
    for (double d : {0.1, 0.2, 0.3, 0.4, 0.5}) host.edit(history, d);
    history.undo();
    history.undo();
    ASSERT_EQ(history.undoStack().size(), 3u);
    ASSERT_EQ(history.redoStack().size(), 2u);
    host.statuses.clear();
    const int applied = host.applied;
    history.moveToHistoryStep(5);
    EXPECT_EQ(host.current.drive, 0.5);
    EXPECT_EQ(history.undoStack().size(), 5u);
    EXPECT_TRUE(history.redoStack().empty());
    EXPECT_EQ(host.applied, applied + 1);  // one application for the whole jump
    EXPECT_EQ(host.statuses, (std::vector<std::pair<std::string, double>>{{"Restored history step 6.", 3.2}}));
    // The current settings stay in the list at their place.
    EXPECT_EQ(history.undoStack()[3].drive, 0.3);
    history.moveToHistoryStep(1);
    EXPECT_EQ(host.current.drive, 0.1);
    EXPECT_EQ(history.redoStack().size(), 4u);
    EXPECT_EQ(history.redoStack().back().drive, 0.2);  // what redo restores next
}

TEST(History, MoveIgnoresTheCurrentStepOutOfRangeAndBusyTimes) {
    Host host;
    HistoryController history(host);
    for (double d : {0.1, 0.2}) host.edit(history, d);
    host.statuses.clear();
    for (int64_t index : {int64_t{2}, int64_t{-1}, int64_t{3}}) history.moveToHistoryStep(index);
    host.locked = true;
    history.moveToHistoryStep(0);
    EXPECT_EQ(host.current.drive, 0.2);
    EXPECT_TRUE(host.statuses.empty());
}

TEST(History, DiscardNoopCheckpointPutsTheRedoStackBackExactly) {
    Host host;
    HistoryController history(host);
    for (double d : {0.1, 0.2}) host.edit(history, d);
    history.undo();
    const size_t undoBefore = history.undoStack().size();
    const std::vector<model::MasteringState> redoBefore = history.redoStack();
    const bool couldRedo = host.canRedo;
    history.checkpoint();  // an action that turns out to change nothing
    EXPECT_TRUE(history.redoStack().empty());
    history.discardNoopCheckpoint(undoBefore, redoBefore, couldRedo);
    EXPECT_EQ(history.undoStack().size(), undoBefore);
    EXPECT_EQ(history.redoStack(), redoBefore);
    EXPECT_EQ(host.canRedo, couldRedo);
    EXPECT_FALSE(host.loadedSnapshot);

    // An action that did change something keeps its checkpoint.
    history.checkpoint();
    host.current.drive = 0.7;
    history.discardNoopCheckpoint(undoBefore, redoBefore, couldRedo);
    EXPECT_EQ(history.undoStack().size(), undoBefore + 1);
    EXPECT_FALSE(host.canRedo);
}

TEST(History, DiscardRemovesNothingWhenAFullStackDidNotGrow) {
    Host host;
    HistoryController history(host);
    for (int i = 1; i <= 80; ++i) host.edit(history, i * 0.01);
    host.current.drive = 5.0;
    const size_t before = history.undoStack().size();
    history.checkpoint();
    history.discardNoopCheckpoint(before, {}, false);
    EXPECT_EQ(history.undoStack().size(), 80u);
    EXPECT_EQ(history.undoStack().back().drive, 5.0);
}

TEST(History, PushRedoStateLeavesTheUndoSideAlone) {
    Host host;
    HistoryController history(host);
    host.canUndo = true;
    for (int i = 0; i < 81; ++i) {
        model::MasteringState s;
        s.drive = i;
        history.pushRedoState(s);
    }
    EXPECT_EQ(history.redoStack().size(), 80u);
    EXPECT_EQ(history.redoStack().front().drive, 1.0);
    EXPECT_TRUE(host.canRedo);
    EXPECT_TRUE(host.canUndo);
    EXPECT_EQ(host.loadedSnapshot, 1);
    EXPECT_EQ(host.applied, 0);
}

}  // namespace history_controller_test
