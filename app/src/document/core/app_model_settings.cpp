// The settings side of the application model: the live sync, the loudness bookkeeping around
// renders, the mastering state and its undo history. The rules are the settings library's;
// here they meet the model's store, player and document state.
#include <algorithm>
#include <memory>

#include "document/app_model.h"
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

void ModelCore::syncRTParams() {
    settings::RealtimeEngineChain chain(*player_);
    settings::syncRTParams(store_, chain, *settingsHost_);
}

void ModelCore::syncMeasuredGainMatch() {
    playback::MonitoringControls& monitoring = player_->monitoring();
    monitoring.setMeasuredLoudnessOffsetDB(settings::measuredLoudnessOffsetDB(isExportCurrent_, report_));
    if (monitoring.gainMatchEnabled()) monitoring.applyGainMatch();
}

void ModelCore::captureChainLoudnessDelta(const model::MasterReport& report, double inputGainDB) {
    // The render's own figure wins over an estimate still measuring.
    cancelChainLoudnessEstimate();
    chainLoudnessDeltaDB_ = settings::chainLoudnessDelta(report, inputGainDB, store_.loudnessEnabled(), store_.target(),
                                                         store_.analysis());
    // Driven as the render was, the live limiter is lowered after it as the render's was; the
    // ceiling it is held to (what its own detector reads below the export's reading) stays the
    // last estimate's.
    postLimiterLoweringDB_ = settings::renderLoweringAfterLimiterDB(report, store_.loudnessEnabled());
}

model::LiveSettings ModelCore::liveSettings() const {
    model::LiveSettings s = store_.liveSettings();
    s.selectedPresetID = selectedPresetID_;
    s.analysisRawJSON = analysisRawJSON_;
    // All formats and processed stems: a stem session renders from its stems, each through its
    // own processing (and, for an export, written out processed), not from their plain sum.
    if (!stems_.empty()) {
        s.stems = model::RenderStems{stems_.size(), model::StemSession::json(stems_)};
    } else if (store_.stereoStemEQ()) {
        // A stereo song with a stem EQ renders the song plus its targets' EQ differences.
        const std::vector<model::Stem> sources = model().renderSources();
        s.stereoStemEQ = model::RenderStems{sources.size(), model::StemSession::json(sources)};
    }
    return s;
}

model::EQScopeRoutingMode ModelCore::globalEQScope() const { return settings::globalEQScope(store_.eqBands()); }

void ModelCore::setGlobalEQScope(model::EQScopeRoutingMode mode) {
    if (mode == globalEQScope()) return;
    checkpoint();
    store_.setEqBands(settings::withEQScopeRouting(store_.eqBands(), mode));
}

void ModelCore::setTonalPhaseMode(model::EQPhaseMode mode) {
    if (mode == model::inferredEQPhaseMode(store_.eqBands())) return;
    checkpoint();
    store_.setEqBands(settings::applyingEQPhaseMode(mode, store_.eqBands()));
}

void ModelCore::checkpoint() { settingsHost_->history().checkpoint(); }
void ModelCore::undo() { settingsHost_->history().undo(); }
void ModelCore::redo() { settingsHost_->history().redo(); }
void ModelCore::pushRedoState(const model::MasteringState& state) { settingsHost_->history().pushRedoState(state); }

void ModelCore::discardNoopCheckpoint(size_t undoCountBefore, const std::vector<model::MasteringState>& redoBefore,
                                     bool couldRedoBefore) {
    settingsHost_->history().discardNoopCheckpoint(undoCountBefore, redoBefore, couldRedoBefore);
}

void ModelCore::moveToHistoryStep(int64_t index) { settingsHost_->history().moveToHistoryStep(index); }
void ModelCore::clearHistory() {
    settingsHost_->history().clear();
    // Profiles only the dropped steps named are now unused.
    model().releaseUnusedNoiseProfiles();
}
const settings::HistoryController& ModelCore::history() const { return settingsHost_->history(); }

model::MasteringState ModelCore::currentMasteringState() const { return settingsHost_->currentMasteringState(); }

void ModelCore::applyMasteringState(const model::MasteringState& state) {
    settingsHost_->history().applyMasteringState(state);
}

}  // namespace velmar::document
