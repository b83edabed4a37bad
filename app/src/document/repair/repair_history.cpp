// The applied repairs' record on the model: capping the history, deleting repair files nothing
// refers to any more, undoing the last repair, rolling back to before one, reverting every
// repair at once, the repair region's clear and whole-song commands, and the common end of every
// change of the working source made by source repair.
#include <QUrl>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "document/app_model.h"
#include "document/core/temp_purge.h"

namespace velmar::document {

namespace {

namespace fs = std::filesystem;

// Repair files: "velmar_repair_" + ... + ".wav" in the render folder (repaired sources, replay
// intermediates, restored baselines and preview clips all follow it).
constexpr const char* REPAIR_HISTORY_FILE_PREFIX = "velmar_repair_";
constexpr const char* REPAIR_HISTORY_FILE_EXTENSION = ".wav";

// A location in one comparable form: links resolved as far as the path exists, then made
// absolute and lexically normal. A path that cannot be resolved keeps its lexical form.
std::string repairHistoryNormalized(const std::string& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::path(path), error);
    if (error) {
        error.clear();
        resolved = fs::absolute(fs::path(path), error);
        if (error) resolved = fs::path(path);
    }
    return resolved.lexically_normal().string();
}

// The local path a stored URL names; none for a URL that is not a file.
std::optional<std::string> repairHistoryLocalPath(const std::optional<QUrl>& url) {
    if (!url || url->isEmpty()) return std::nullopt;
    if (url->isLocalFile()) return url->toLocalFile().toStdString();
    if (url->scheme().isEmpty() && !url->path().isEmpty()) return url->path().toStdString();
    return std::nullopt;
}

class RepairHistoryReferences {
public:
    void add(const std::optional<std::string>& path) {
        if (path && !path->empty()) paths_.insert(repairHistoryNormalized(*path));
    }
    void add(const std::optional<QUrl>& url) { add(repairHistoryLocalPath(url)); }
    void add(const std::vector<model::RepairHistoryEntry>& history) {
        for (const model::RepairHistoryEntry& entry : history) add(entry.previousSourceURL);
    }
    void add(const model::MasteringState& state) {
        add(state.repairedSourcePath);
        add(state.repairHistory);
    }
    bool contains(const std::string& normalized) const { return paths_.count(normalized) > 0; }

private:
    std::set<std::string> paths_;
};

bool repairHistoryIsRepairFile(const fs::path& item) {
    const std::string name = item.filename().string();
    return name.rfind(REPAIR_HISTORY_FILE_PREFIX, 0) == 0 && item.extension() == REPAIR_HISTORY_FILE_EXTENSION;
}

// The operations of the first `count` entries, in order; entries without one are passed over.
std::vector<model::RepairOperation> repairHistoryOperationsBefore(const std::vector<model::RepairHistoryEntry>& history,
                                                                  size_t count) {
    std::vector<model::RepairOperation> operations;
    for (size_t i = 0; i < count && i < history.size(); ++i) {
        if (history[i].operation) operations.push_back(*history[i].operation);
    }
    return operations;
}

}  // namespace

void RepairJob::pruneRepairHistoryIfNeeded() {
    std::vector<model::RepairHistoryEntry> entries = repairHistory_;
    std::vector<std::optional<QUrl>>& undo = repairUndoStack_;
    if (entries.size() > REPAIR_HISTORY_LIMIT) {
        // The oldest go first, each with the oldest undo element.
        const size_t excess = entries.size() - REPAIR_HISTORY_LIMIT;
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(excess));
        undo.erase(undo.begin(), undo.begin() + static_cast<std::ptrdiff_t>(std::min(excess, undo.size())));
        setRepairHistory(entries);
    }
    if (undo.size() > entries.size()) {
        undo.erase(undo.begin(), undo.begin() + static_cast<std::ptrdiff_t>(undo.size() - entries.size()));
    }
    pruneOrphanBusRepairTemps();
}

void RepairJob::pruneOrphanBusRepairTemps() {
    // The learned profiles are this model's own, whoever else shares the folder.
    releaseUnusedNoiseProfiles();
    // Another copy of the program shares the per-user render folder: its files are not ours to judge.
    const bool another = services_.anotherInstanceIsRunning ? services_.anotherInstanceIsRunning()
                                                            : anotherVelmarInstanceIsRunning();
    if (another) return;
    RepairHistoryReferences referenced;
    // The preview that plays or is cached, its matched original, and every render still running.
    referenced.add(repairPreviewURL_);
    referenced.add(repairPreviewOriginalURL_);
    referenced.add(repairPreviewPlayerFile_);
    referenced.add(repairPreviewOutgoingFile_);
    for (const std::string& retiring : repairPreviewRetiringFiles_) referenced.add(std::optional<std::string>(retiring));
    for (const std::string& running : repairRenderOutputs_) referenced.add(std::optional<std::string>(running));
    referenced.add(repairedSourceURL_);
    for (const std::optional<QUrl>& previous : repairUndoStack_) referenced.add(previous);
    referenced.add(repairHistory_);
    const settings::HistoryController& steps = history();
    for (const model::MasteringState& state : steps.undoStack()) referenced.add(state);
    for (const model::MasteringState& state : steps.redoStack()) referenced.add(state);
    for (const model::MasterSnapshot& version : snapshots_) referenced.add(version.state);

    const std::string folder = model().renderFolder();
    if (folder.empty()) return;
    std::error_code error;
    const fs::path listed = fs::canonical(fs::path(folder), error);
    if (error) return;
    fs::directory_iterator it(listed, error);
    if (error) return;
    // Deleting while listing is allowed; an entry removed meanwhile simply fails to delete.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return;
        const fs::path item = it->path();
        if (!repairHistoryIsRepairFile(item)) continue;
        std::error_code kindError;
        if (fs::is_directory(fs::symlink_status(item, kindError))) continue;
        if (referenced.contains(repairHistoryNormalized(item.string()))) continue;
        std::error_code ignored;
        fs::remove(item, ignored);  // a link goes as a link; its target stays
    }
}

void RepairJob::revertRepairs() {
    if (!repairedSourceURL_ && repairUndoStack_.empty() && repairHistory_.empty()) return;
    if (isRepairing_) return;
    checkpoint();
    repairUndoStack_.clear();
    setRepairHistory({});
    store_.setRepairHistoryNeedsReplay(false);
    setRepairedSourceURL(std::nullopt);
    pruneOrphanBusRepairTemps();
    finishRepairSwap("Repairs reverted.");
}

void RepairJob::undoRepair() {
    if (isRepairing_) return;
    // A restored workbench has no intermediate files: stepping back re-renders the remaining
    // repairs from the baseline.
    if (store_.repairHistoryNeedsReplay() && !repairHistory_.empty()) {
        rebuildRepairHistory(repairHistoryOperationsBefore(repairHistory_, repairHistory_.size() - 1));
        return;
    }
    if (repairUndoStack_.empty()) {
        if (!history().undoStack().empty()) undo();
        return;
    }
    const model::MasteringState before = currentMasteringState();
    const std::optional<QUrl> back = repairUndoStack_.back();
    repairUndoStack_.pop_back();
    std::vector<model::RepairHistoryEntry> entries = repairHistory_;
    if (!entries.empty()) entries.pop_back();
    model::MasteringState target = before;
    target.repairedSourcePath = repairHistoryLocalPath(back);
    target.repairHistory = entries;
    // The general redo applies the undone repair again.
    pushRedoState(before);
    applyMasteringState(target);
    pruneOrphanBusRepairTemps();
    setTransientStatus("Repair undone.", 3.2);
}

void RepairJob::revertRepairsToHistory(const model::RepairHistoryEntry& entry) {
    if (isRepairing_) return;
    const auto found = std::find_if(repairHistory_.begin(), repairHistory_.end(),
                                    [&entry](const model::RepairHistoryEntry& e) { return e.id == entry.id; });
    if (found == repairHistory_.end()) return;
    const size_t index = static_cast<size_t>(found - repairHistory_.begin());
    // As for undo: a restored workbench rolls back by replaying the repairs before the entry.
    if (store_.repairHistoryNeedsReplay()) {
        rebuildRepairHistory(repairHistoryOperationsBefore(repairHistory_, index));
        return;
    }
    checkpoint();
    const std::optional<QUrl> source = found->previousSourceURL;
    const std::string rolledBack(model::title(found->tool));
    std::vector<model::RepairHistoryEntry> entries = repairHistory_;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index), entries.end());
    if (index < repairUndoStack_.size()) {
        repairUndoStack_.erase(repairUndoStack_.begin() + static_cast<std::ptrdiff_t>(index), repairUndoStack_.end());
    }
    setRepairHistory(entries);
    setRepairedSourceURL(repairHistoryLocalPath(source));
    pruneOrphanBusRepairTemps();
    finishRepairSwap(entries.empty() ? "Reverted to the original. All repairs removed."
                                     : "Rolled back to before " + rolledBack + ".");
}

bool RepairJob::canUndoRepair() const {
    return (!repairUndoStack_.empty() || !repairHistory_.empty()) && !isRepairing_;
}

bool RepairJob::hasAppliedRepairs() const { return repairedSourceURL_.has_value(); }

void RepairJob::clearRepairSelection(bool recordUndo) {
    if (!store_.repairSelectionStart() && !store_.repairSelectionEnd()) return;
    if (recordUndo) checkpoint();
    store_.setRepairSelectionStart(std::nullopt);
    store_.setRepairSelectionEnd(std::nullopt);
    store_.setArtifactWholeTrackFallbackTool(std::nullopt);
}

void RepairJob::selectWholeTrackForRepair() {
    const double duration = player_->duration();
    if (!(duration > 0.02)) return;
    checkpoint();
    store_.setRepairSelectionStart(0.0);
    store_.setRepairSelectionEnd(duration);
}

void RepairJob::finishRepairSwap(const std::string& status) {
    // The separated sources were made from the old audio and no longer match it.
    const bool hadStereoStemEQ = store_.stereoStemEQ().has_value();
    clearStereoStemEQ();
    setIsRepairing(false);
    setRepairingTool(std::nullopt);
    // Uncompress reads the dynamics of the source it works on: a report of the old audio,
    // current or not, is measured again on the new one.
    if (dynamicsReport_) measureDynamics();
    if (!effectiveInputURL()) return;
    // Player, source waveform, render state, the status line, the automatic master and the zoomed
    // repair waveform follow the new source.
    reloadAfterRepairSourceChange(hadStereoStemEQ ? status + " Prepare Stem EQ again for the repaired audio." : status);
    // The spectrogram on screen shows the old audio: it goes, and the new source's is asked for.
    setRepairSpectrogram(std::nullopt);
    repairSpectrogramSignature_.reset();
    scheduleRepairSpectrogram();
    updateSessionDirtyState();
}

}  // namespace velmar::document
