// The settings side of the application model: the live sync, the loudness bookkeeping around
// renders, the mastering state and its undo history. The rules are the settings library's;
// here they meet the model's store, player and document state.
#include <algorithm>
#include <memory>

#include "document/core/app_model.h"
#include "document/core/app_model_settings_host.h"
#include "settings/eq_scope_routing.h"
#include "settings/gain_matching.h"
#include "model/source/stem_session.h"

namespace velmar::document {

void AppModelSettingsHost::keepMonitoredStems(const std::vector<model::Uuid>& present) {
    const auto absent = [&](const model::Uuid& id) { return std::find(present.begin(), present.end(), id) == present.end(); };
    std::vector<model::Uuid> muted = model_.mutedStems(), soloed = model_.soloedStems();
    const size_t mutedBefore = muted.size(), soloedBefore = soloed.size();
    std::erase_if(muted, absent);
    std::erase_if(soloed, absent);
    model_.setMutedStems(muted);
    model_.setSoloedStems(soloed);
    // A changed monitor set changes what the passage match measured.
    if (muted.size() != mutedBefore || soloed.size() != soloedBefore) invalidatePassageMatch();
}

double AppModelSettingsHost::sourceLoudnessLUFS() const {
    return settings::sourceLoudnessLUFS(model_.store_.analysis(), model_.report_);
}

std::function<void()> AppModelSettingsHost::replaySync() {
    std::weak_ptr<AppModel*> weak = model_.life_;
    return [weak] {
        if (const auto life = weak.lock()) (**life).syncRTParams();
    };
}

void AppModel::syncRTParams() {
    settings::RealtimeEngineChain chain(player_);
    settings::syncRTParams(store_, chain, *settingsHost_);
}

void AppModel::syncMeasuredGainMatch() {
    playback::MonitoringControls& monitoring = player_.monitoring();
    monitoring.setMeasuredLoudnessOffsetDB(settings::measuredLoudnessOffsetDB(isExportCurrent_, report_));
    if (monitoring.gainMatchEnabled()) monitoring.applyGainMatch();
}

void AppModel::captureChainLoudnessDelta(const model::MasterReport& report, double inputGainDB) {
    chainLoudnessDeltaDB_ = settings::chainLoudnessDelta(report, inputGainDB, store_.loudnessEnabled(), store_.target(),
                                                         store_.analysis());
}

model::LiveSettings AppModel::liveSettings() const {
    model::LiveSettings s = store_.liveSettings();
    s.selectedPresetID = selectedPresetID_;
    s.analysisRawJSON = analysisRawJSON_;
    // All formats and processed stems: a stem session renders from its stems, each through its
    // own processing (and, for an export, written out processed), not from their plain sum.
    if (!stems_.empty()) s.stems = model::RenderStems{stems_.size(), model::StemSession::json(stems_)};
    return s;
}

model::EQScopeRoutingMode AppModel::globalEQScope() const { return settings::globalEQScope(store_.eqBands()); }

void AppModel::setGlobalEQScope(model::EQScopeRoutingMode mode) {
    if (mode == globalEQScope()) return;
    checkpoint();
    store_.setEqBands(settings::withEQScopeRouting(store_.eqBands(), mode));
}

void AppModel::setTonalPhaseMode(model::EQPhaseMode mode) {
    if (mode == model::inferredEQPhaseMode(store_.eqBands())) return;
    checkpoint();
    store_.setEqBands(settings::applyingEQPhaseMode(mode, store_.eqBands()));
}

void AppModel::checkpoint() { settingsHost_->history().checkpoint(); }
void AppModel::undo() { settingsHost_->history().undo(); }
void AppModel::redo() { settingsHost_->history().redo(); }
void AppModel::pushRedoState(const model::MasteringState& state) { settingsHost_->history().pushRedoState(state); }

void AppModel::discardNoopCheckpoint(size_t undoCountBefore, const std::vector<model::MasteringState>& redoBefore,
                                     bool couldRedoBefore) {
    settingsHost_->history().discardNoopCheckpoint(undoCountBefore, redoBefore, couldRedoBefore);
}

void AppModel::moveToHistoryStep(int64_t index) { settingsHost_->history().moveToHistoryStep(index); }
void AppModel::clearHistory() { settingsHost_->history().clear(); }
const settings::HistoryController& AppModel::history() const { return settingsHost_->history(); }

model::MasteringState AppModel::currentMasteringState() const { return settingsHost_->currentMasteringState(); }

void AppModel::applyMasteringState(const model::MasteringState& state) {
    settingsHost_->history().applyMasteringState(state);
}

}  // namespace velmar::document
