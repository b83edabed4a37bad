#pragma once
// The application model as the settings rules see it: the document's part of a mastering
// state, the document's side of the live sync and the undo history's host. Kept apart from
// AppModel's own interface so that their names never meet its properties.
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/core/model_core.h"
#include "settings/history_controller.h"
#include "settings/live_parameter_sync.h"
#include "settings/mastering_state_transfer.h"

namespace velmar::document {

class AppModelSettingsHost final : public settings::MasteringStateDocument,
                                   public settings::LiveSyncDocument,
                                   public settings::HistoryHost {
public:
    explicit AppModelSettingsHost(ModelCore& model) : model_(model), history_(*this) {}

    settings::HistoryController& history() { return history_; }

    // MasteringStateDocument.
    std::string selectedPresetID() const override { return model_.selectedPresetID(); }
    void setSelectedPresetID(const std::string& id) override { model_.setSelectedPresetID(id); }
    model::SmartIntent smartIntent() const override { return model_.smartIntent(); }
    void setSmartIntent(model::SmartIntent intent) override { model_.setSmartIntent(intent); }
    std::optional<std::string> deNoiseProfilePath() const override { return model_.deNoiseProfileURL(); }
    void setDeNoiseProfilePath(const std::optional<std::string>& path) override { model_.setDeNoiseProfileURL(path); }
    std::optional<model::ReferenceMatchSnapshot> referenceMatchSnapshot() const override {
        return model_.referenceMatchSnapshot();
    }
    void storeReferenceMatchSnapshot(const std::optional<model::ReferenceMatchSnapshot>& snapshot) override {
        model_.setReferenceMatchSnapshot(snapshot);
    }
    std::vector<model::Stem> stems() const override { return model_.stems(); }
    void setStems(const std::vector<model::Stem>& stems) override { model_.setStems(stems); }
    std::optional<std::string> stemSessionName() const override { return model_.stemSessionName(); }
    void setStemSessionName(const std::optional<std::string>& name) override { model_.setStemSessionName(name); }
    void keepMonitoredStems(const std::vector<model::Uuid>& present) override;
    std::vector<model::RepairHistoryEntry> repairHistory() const override { return model_.repairHistory(); }
    void setRepairHistory(const std::vector<model::RepairHistoryEntry>& history) override {
        model_.setRepairHistory(history);
    }
    void setRepairUndoStack(const std::vector<std::optional<QUrl>>& stack) override { model_.setRepairUndoStack(stack); }
    std::optional<std::string> repairedSourcePath() const override { return model_.repairedSourceURL(); }
    void setRepairedSourcePath(const std::optional<std::string>& path) override { model_.setRepairedSourceURL(path); }
    void reloadAfterRepairSourceChange(const std::string& status) override {
        model_.reloadAfterRepairSourceChange(status);
    }

    // LiveSyncDocument.
    model::LiveSettings liveSettings() const override { return model_.liveSettings(); }
    double sourceLoudnessLUFS() const override;
    double chainLoudnessDeltaDB() const override { return model_.chainLoudnessDeltaDB_; }
    double postLimiterLoweringDB() const override { return model_.postLimiterLoweringDB_; }
    double limiterCeilingLoweringDB() const override { return model_.limiterCeilingLoweringDB_; }
    bool passageMatchUsesFullMix() const override { return model_.passageMatchUsesFullMix(); }
    void invalidatePassageMatch() override { model_.passageMatch_.invalidate(*model_.passagePlayer_); }
    bool hasInputSong() const override { return model_.inputURL_.has_value(); }
    std::function<void()> replaySync() override;
    void liveSyncFinished() override {
        model_.updateSmartRecommendationChangeState();
        model_.updateActiveCustomPresetState();
    }

    // HistoryHost.
    model::MasteringState currentMasteringState() const override {
        return settings::captureMasteringState(model_.store_, *this);
    }
    void writeMasteringState(const model::MasteringState& state) override {
        settings::applyMasteringState(state, model_.store_, *this);
    }
    bool historyLocked() const override { return model_.isWorking_ || model_.exportOrRepairPreviewRunning(); }
    void setCanUndo(bool value) override { model_.setCanUndo(value); }
    void setCanRedo(bool value) override { model_.setCanRedo(value); }
    void advanceHistoryRevision() override { model_.setHistoryRevision(model_.historyRevision_ + 1); }
    void clearLoadedSnapshot() override { model_.setLoadedSnapshotID(std::nullopt); }
    void setTransientStatus(const std::string& text, double seconds) override {
        model_.setTransientStatus(text, seconds);
    }

private:
    ModelCore& model_;
    settings::HistoryController history_;
};

}  // namespace velmar::document
