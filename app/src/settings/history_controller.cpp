#include "settings/history_controller.h"

#include <utility>

namespace velmar::settings {

namespace {

// Appends, dropping the oldest entry when the stack was full before.
void historyPushBounded(std::vector<model::MasteringState>& stack, model::MasteringState state) {
    const bool full = stack.size() >= HistoryController::LIMIT;
    stack.push_back(std::move(state));
    if (full) stack.erase(stack.begin());
}

}  // namespace

void HistoryController::checkpoint() {
    if (restoring_) return;
    model::MasteringState current = host_.currentMasteringState();
    if (!undo_.empty() && undo_.back() == current) {
        // Nothing new to record, but an edit follows all the same: a recalled version whose
        // settings equal the last step stops being the one the controls show.
        host_.clearLoadedSnapshot();
        return;
    }
    historyPushBounded(undo_, std::move(current));
    redo_.clear();
    host_.setCanUndo(true);
    host_.setCanRedo(false);
    host_.clearLoadedSnapshot();
    host_.advanceHistoryRevision();
}

void HistoryController::undo() {
    if (undo_.empty()) return;
    model::MasteringState previous = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(host_.currentMasteringState());
    applyMasteringState(previous);
    host_.clearLoadedSnapshot();
    host_.setCanUndo(!undo_.empty());
    host_.setCanRedo(true);
    host_.advanceHistoryRevision();
    host_.setTransientStatus("Undid last change.", STATUS_SECONDS);
}

void HistoryController::redo() {
    if (redo_.empty()) return;
    model::MasteringState next = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(host_.currentMasteringState());
    applyMasteringState(next);
    host_.clearLoadedSnapshot();
    host_.setCanUndo(true);
    host_.setCanRedo(!redo_.empty());
    host_.advanceHistoryRevision();
    host_.setTransientStatus("Redid last change.", STATUS_SECONDS);
}

void HistoryController::pushRedoState(const model::MasteringState& state) {
    historyPushBounded(redo_, state);
    host_.setCanRedo(true);
    host_.advanceHistoryRevision();
}

void HistoryController::discardNoopCheckpoint(size_t undoCountBefore,
                                              const std::vector<model::MasteringState>& redoBefore,
                                              bool couldRedoBefore) {
    if (undo_.size() <= undoCountBefore) return;
    if (!(undo_.back() == host_.currentMasteringState())) return;
    undo_.pop_back();
    host_.setCanUndo(!undo_.empty());
    redo_ = redoBefore;
    host_.setCanRedo(couldRedoBefore);
    host_.advanceHistoryRevision();
}

void HistoryController::moveToHistoryStep(int64_t index) {
    if (host_.historyLocked()) return;
    const auto current = static_cast<int64_t>(undo_.size());
    const auto length = current + 1 + static_cast<int64_t>(redo_.size());
    if (index < 0 || index >= length || index == current) return;
    std::vector<model::MasteringState> list = std::move(undo_);
    list.push_back(host_.currentMasteringState());
    list.insert(list.end(), std::make_move_iterator(redo_.rbegin()), std::make_move_iterator(redo_.rend()));
    const auto at = static_cast<size_t>(index);
    undo_.assign(std::make_move_iterator(list.begin()), std::make_move_iterator(list.begin() + index));
    redo_.assign(std::make_move_iterator(list.rbegin()),
                 std::make_move_iterator(list.rbegin() + (length - 1 - index)));
    applyMasteringState(list[at]);
    host_.clearLoadedSnapshot();
    host_.setCanUndo(!undo_.empty());
    host_.setCanRedo(!redo_.empty());
    host_.advanceHistoryRevision();
    host_.setTransientStatus("Restored history step " + std::to_string(index + 1) + ".", STATUS_SECONDS);
}

void HistoryController::applyMasteringState(const model::MasteringState& state) {
    // Change hooks that run while the state is written may call checkpoint: they record nothing.
    struct Restoring {
        bool& flag;
        bool before;
        explicit Restoring(bool& f) : flag(f), before(f) { flag = true; }
        ~Restoring() { flag = before; }
    } restoring(restoring_);
    host_.writeMasteringState(state);
}

void HistoryController::clear() {
    undo_.clear();
    redo_.clear();
    host_.setCanUndo(false);
    host_.setCanRedo(false);
}

}  // namespace velmar::settings
