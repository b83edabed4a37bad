#pragma once
// Undo and redo of the document's mastering settings: two stacks of complete states. A
// checkpoint before every edit keeps the settings as they were; whatever changed between two
// checkpoints is one step, and stepping replaces every setting at once. Main thread.
//
// Not a QUndoStack: its commands undo themselves, while a step here is a whole state that the
// host applies, a checkpoint equal to the newest entry adds nothing, a jump moves many entries
// between the stacks at once, and an action that changed nothing takes its checkpoint back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/documents/mastering_state.h"

namespace velmar::settings {

// What the history needs of the document.
class HistoryHost {
public:
    virtual ~HistoryHost() = default;
    virtual model::MasteringState currentMasteringState() const = 0;
    // Writes every setting of `state` (the ordered application; see mastering_state_transfer.h).
    virtual void writeMasteringState(const model::MasteringState& state) = 0;
    // A render, an export or a repair preview runs: the history may not jump.
    virtual bool historyLocked() const = 0;
    virtual void setCanUndo(bool value) = 0;
    virtual void setCanRedo(bool value) = 0;
    // One more change of the history (a change signal, wrapping past its largest value).
    virtual void advanceHistoryRevision() = 0;
    // Forgets which saved version was loaded last.
    virtual void clearLoadedSnapshot() = 0;
    virtual void setTransientStatus(const std::string& text, double seconds) = 0;
};

class HistoryController {
public:
    static constexpr size_t LIMIT = 80;
    static constexpr double STATUS_SECONDS = 3.2;

    explicit HistoryController(HistoryHost& host) : host_(host) {}

    // Keeps the current settings before an edit; nothing while a state is being applied, and
    // nothing when they equal the newest entry.
    void checkpoint();
    void undo();
    void redo();
    // Puts a state on the redo stack without applying it.
    void pushRedoState(const model::MasteringState& state);
    // Takes back the checkpoint of an action that changed nothing: the caller passes what the
    // stacks held before its checkpoint.
    void discardNoopCheckpoint(size_t undoCountBefore, const std::vector<model::MasteringState>& redoBefore,
                               bool couldRedoBefore);
    // Jumps to entry `index` of the history list (undo entries, the current state, the redo
    // entries newest-undone last).
    void moveToHistoryStep(int64_t index);
    // Applies `state` with checkpoints off until it is written.
    void applyMasteringState(const model::MasteringState& state);
    // Empties both stacks (a new document, the import screen).
    void clear();

    bool isRestoringMasteringState() const { return restoring_; }
    const std::vector<model::MasteringState>& undoStack() const { return undo_; }
    const std::vector<model::MasteringState>& redoStack() const { return redo_; }

private:
    HistoryHost& host_;
    std::vector<model::MasteringState> undo_;
    std::vector<model::MasteringState> redo_;
    bool restoring_ = false;
};

}  // namespace velmar::settings
