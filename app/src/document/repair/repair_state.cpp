// The repair tools' state on the model: each tool's amount and where it is kept, the repair
// delta, stopping the repair preview and the rule for a preview player that reached its end,
// resetting the tools (every setting to its rest value), cancelling the restoration scan and the repair loop region.
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "document/app_model.h"
#include "document/repair/repair_recipe.h"
#include "playback/output/playback_coordinator.h"

namespace velmar::document {

namespace {

using model::RepairTool;

void repairStateCancel(scheduling::TaskHandle& task) {
    if (task) task->cancel();
    task.reset();
}

// 0...1; NaN and values below 0 become 0.
double repairStateClampedAmount(double value) { return value >= 0.0 ? std::min(value, 1.0) : 0.0; }

// Ends every delta audition of the live chain; solo bands are left as they are.
void repairStateClearDeltaAudition(settings::SettingsStore& s) {
    s.setAuditionTarget(model::AuditionTarget::none);
    s.setColorDeltaListen(false);
    s.setClarityDeltaListen(false);
    s.setSootheDeltaListen(false);
    s.setAirDeltaListen(false);
    s.setDynEqDeltaListen(false);
    s.setBassControlDeltaListen(false);
    s.setResonanceListenID(std::nullopt);
}

}  // namespace

double RepairJob::repairAmount(RepairTool tool) const {
    const settings::SettingsStore& s = store_;
    switch (tool) {
    case RepairTool::deCrackle: return s.deCrackleAmt();
    case RepairTool::deClick: return s.deClickAmt();
    case RepairTool::deHum: return s.deHumAmt();
    case RepairTool::deClip: return s.deClipAmt();
    case RepairTool::deNoise: return s.deNoiseAmt();
    case RepairTool::spectral: return s.repairTuning().spectralAmount;
    case RepairTool::dropout: return s.repairTuning().dropoutAmount;
    case RepairTool::mouthClick: return s.repairTuning().mouthAmount;
    case RepairTool::deReverb: return s.repairTuning().reverbAmount;
    case RepairTool::deWarble: return s.deWarbleAmt();
    case RepairTool::transientReconstruct: return s.transientReconstructAmt();
    case RepairTool::unCompress: return s.unCompressAmt();
    case RepairTool::alignment:
        return s.alignFlipPolarity() || std::abs(s.alignDelaySamples()) >= 0.01 ? 1.0 : 0.0;
    }
    return 0.0;
}

void RepairJob::setRepairAmount(RepairTool tool, double value) {
    const double amount = repairStateClampedAmount(value);
    settings::SettingsStore& s = store_;
    switch (tool) {
    case RepairTool::deCrackle: s.setDeCrackleAmt(amount); break;
    case RepairTool::deClick: s.setDeClickAmt(amount); break;
    case RepairTool::deHum: s.setDeHumAmt(amount); break;
    case RepairTool::deClip: s.setDeClipAmt(amount); break;
    case RepairTool::deNoise: s.setDeNoiseAmt(amount); break;
    // The tuning's amounts are written in place, which always notifies its observers.
    case RepairTool::spectral: s.editRepairTuning([amount](model::RepairTuning& t) { t.spectralAmount = amount; }); break;
    case RepairTool::dropout: s.editRepairTuning([amount](model::RepairTuning& t) { t.dropoutAmount = amount; }); break;
    case RepairTool::mouthClick: s.editRepairTuning([amount](model::RepairTuning& t) { t.mouthAmount = amount; }); break;
    case RepairTool::deReverb: s.editRepairTuning([amount](model::RepairTuning& t) { t.reverbAmount = amount; }); break;
    case RepairTool::deWarble: s.setDeWarbleAmt(amount); break;
    case RepairTool::transientReconstruct: s.setTransientReconstructAmt(amount); break;
    case RepairTool::unCompress: s.setUnCompressAmt(amount); break;
    case RepairTool::alignment: break;  // follows the alignment settings; not stored
    }
}

void RepairJob::toggleRepairDelta(RepairTool tool) {
    repairStateClearDeltaAudition(store_);
    const std::optional<RepairTool> current = store_.repairDeltaTool();
    store_.setRepairDeltaTool(current == tool ? std::nullopt : std::optional<RepairTool>(tool));
}

void RepairJob::repairPreviewPlayerFinished(const playback::FilePlayer* player) {
    // The player's end may be reported on its own thread; the decision is made on the main
    // thread, against the players current there. A queued call to a destroyed model is dropped.
    QPointer<AppModel> guard(&model());
    QMetaObject::invokeMethod(
        &model(),
        [guard, player] {
            if (!guard) return;
            AppModel& m = *guard;
            if (m.repairPreviewPlayer_.get() != player || player == nullptr) return;
            if (m.repairPreviewOutgoingPlayer_.get() == player) return;  // fading out: ignored
            m.stopRepairPreview(false);
        },
        Qt::QueuedConnection);
}

void RepairJob::stopRepairPreview(bool deletingFile) {
    playback::PlaybackCoordinator::shared().clearOwner(playback::PlaybackCoordinator::Owner::repair);
    repairStateCancel(work_.task(WorkTask::repairPreviewTask));
    repairStateCancel(work_.task(WorkTask::repairPreviewLiveTask));
    repairStateCancel(work_.task(WorkTask::repairPreviewCrossfadeTask));
    if (auto& timer = work_.timer(WorkTimer::repairPreviewTimer)) services_.scheduler->cancel(*timer), timer.reset();
    for (std::shared_ptr<playback::FilePlayer>* player : {&repairPreviewPlayer_, &repairPreviewOutgoingPlayer_}) {
        if (*player) (*player)->pause();
        player->reset();
    }
    repairPreviewPlayerFile_.reset();
    repairPreviewOutgoingFile_.reset();
    setIsRepairPreviewRendering(false);
    setRepairPreviewActive(false);
    setRepairPreviewShowingOriginal(false);
    setRepairPreviewLiveUpdating(false);
    repairPreviewWindowStart_ = 0.0;
    repairPreviewWindowEnd_ = 0.0;
    repairPreviewLoopEnd_ = 0.0;
    setRepairPreviewProgress(0.0);
    if (!deletingFile) return;
    deleteRepairPreviewFile(repairPreviewURL_);
    deleteRepairPreviewFile(repairPreviewOriginalURL_);
    repairPreviewURL_.reset();
    repairPreviewOriginalURL_.reset();
    repairPreviewOriginalKey_.reset();
    repairPreviewSignature_.reset();
    repairPreviewIsClip_ = false;
    repairPreviewClipStart_ = 0.0;
    store_.setRepairPreviewTool(std::nullopt);
}

void RepairJob::resetRepairTools(bool recordUndo) {
    if (recordUndo) checkpoint();
    store_.setRepairTuning(model::RepairTuning{});
    for (const RepairTool tool : model::allCases<RepairTool>()) {
        if (tool == RepairTool::alignment) continue;
        setRepairAmount(tool, 0.0);
    }
    settings::SettingsStore& s = store_;
    s.setDeWarbleMaxCents(REPAIR_RESET_DE_WARBLE_MAX_CENTS);
    s.setDeWarblePreserve(REPAIR_RESET_DE_WARBLE_PRESERVE);
    s.setTransientMaxLiftDB(REPAIR_RESET_TRANSIENT_MAX_LIFT_DB);
    s.setTransientFocusHz(REPAIR_RESET_TRANSIENT_FOCUS_HZ);
    s.setAlignFlipPolarity(false);
    s.setAlignDelaySamples(0.0);
    setDynamicsPreviousLRA(std::nullopt);
    setDynamicsPreviousTimeline(std::nullopt);
    s.setDeClipThresholdDB(REPAIR_RESET_DE_CLIP_THRESHOLD_DB);
    s.setDeClipDetectionResult(std::nullopt);
    s.setDeClipDetectionSignature(std::nullopt);
    s.setDeHumBaseMode(model::DeHumBaseMode::adaptive);
    s.setDeHumCustomHz(REPAIR_RESET_DE_HUM_CUSTOM_HZ);
    s.setDeHumHarmonics(REPAIR_RESET_DE_HUM_HARMONICS);
    s.setDeClickFreqBias(REPAIR_RESET_FREQ_BIAS);
    s.setDeCrackleFreqBias(REPAIR_RESET_FREQ_BIAS);
    s.setDeNoiseProfileLearned(false);
    deNoiseProfileURL_.reset();
    s.setRepairDeltaTool(std::nullopt);
    releaseUnusedNoiseProfiles();
}

void RepairJob::cancelRestorationScan() {
    repairStateCancel(work_.task(WorkTask::restorationScanTask));
    if (auto& handle = work_.process(WorkProcess::restorationScanHandle)) handle->terminate(), handle.reset();
    setIsScanningRepairs(false);
}

void RepairJob::syncRepairLoopRegion() {
    const std::optional<double> a = store_.repairSelectionStart();
    const std::optional<double> b = store_.repairSelectionEnd();
    if (store_.repairMode()) {
        store_.setActiveAuditionRegionID(std::nullopt);
        player_->setAuditionRegion(std::nullopt);
        if (a && b && std::abs(*b - *a) > 0.005) {
            player_->setLoopRegion(std::min(*a, *b), std::max(*a, *b));
            return;
        }
    }
    player_->setLoopRegion(std::nullopt, std::nullopt);
    syncRTParams();
}

double RepairJob::repairAudioDuration() const {
    if (player_->duration() > 0.01) return player_->duration();
    if (const auto& analysis = store_.analysis(); analysis && analysis->durationSec > 0.01) return analysis->durationSec;
    return 0.0;
}

bool RepairJob::smartAnalysisPredatesUncompress() const {
    const std::optional<model::Date> analysed = analysisCompletedAt();
    if (!settings().analysis() || !analysed) return false;
    for (const model::RepairHistoryEntry& entry : repairHistory()) {
        if (entry.tool == model::RepairTool::unCompress &&
            entry.date.secondsSinceReferenceDate > analysed->secondsSinceReferenceDate) {
            return true;
        }
    }
    return false;
}

}  // namespace velmar::document
