// Ending a document's work, putting the settings back for a new song, closing the document,
// and deleting a finished or superseded render.
#include <QThreadPool>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "document/review/full_song_review.h"
#include "document/smart/smart_verification.h"

namespace velmar::document {

namespace {

void sessionWorkCancel(scheduling::TaskHandle& task) {
    if (task) task->cancel();
    task.reset();
}

void sessionWorkStop(std::shared_ptr<bridge::RenderProcessHandle>& handle) {
    if (handle) handle->terminate();
    handle.reset();
}

std::filesystem::path sessionWorkStandardised(const std::string& path) {
    return std::filesystem::path(path).lexically_normal();
}

}  // namespace

void SongJob::cancelSessionWork() {
    WorkRegistry& w = work_;
    // 1. Monitoring comes back as it was before a translation check.
    player_->translationCheck().end();
    // 2.-4. Passages, cue pair, notes.
    store_.setActiveAuditionRegionID(std::nullopt);
    player_->setAuditionRegion(std::nullopt);
    store_.setAuditionRegions({});
    store_.setReferenceCues(model::ReferenceCuePair{});
    store_.setListeningNotes({});
    store_.setSelectedListeningNoteID(std::nullopt);
    // 5. Always notifies: a changed value would be written by the setter anyway.
    setHistoryRevision(historyRevision_ + 1);
    // 6.-8. Stem EQ, background checks, recovery.
    clearStereoStemEQ();
    fullSongReview_->cancel();
    smartVerification_->cancel();
    endRecoverySession();
    currentSessionNeedsRecoverySave_ = false;
    // 9. Late results compare this generation and drop themselves.
    setSessionGeneration(sessionGeneration_ + 1);
    cancelChainLoudnessEstimate();
    pendingLiveReadyStatus_.reset();
    // 10. Analysis and the waveform reads.
    sessionWorkCancel(w.task(WorkTask::sessionWaveformTask));
    sessionWorkCancel(w.task(WorkTask::masteredWavePreviewTask));
    if (masteredWavePreviewTimer_) services_.scheduler->cancel(*masteredWavePreviewTimer_);
    masteredWavePreviewTimer_.reset();
    sessionWorkCancel(w.task(WorkTask::analysisTask));
    sessionWorkStop(w.process(WorkProcess::analysisProcessHandle));
    if (auto& timer = w.timer(WorkTimer::progressTimer)) services_.scheduler->cancel(*timer), timer.reset();
    setIsAnalyzing(false);
    setAnalyzeProgress(0.0);
    // 11. Rendering: a render still running finds its generation gone.
    ++renderGen_;
    sessionWorkCancel(w.task(WorkTask::renderTask));
    sessionWorkStop(w.process(WorkProcess::renderProcessHandle));
    if (auto& timer = w.timer(WorkTimer::initialMasterProgressTimer)) services_.scheduler->cancel(*timer), timer.reset();
    // 12. Export.
    sessionWorkCancel(w.task(WorkTask::exportTask));
    sessionWorkCancel(w.task(WorkTask::exportProgressTask));
    sessionWorkStop(w.process(WorkProcess::exportProcessHandle));
    // The encode step between measuring and placing watches this: nothing lands after a new session.
    exportStop_.request_stop();
    setIsExporting(false);
    setExportProgress(0.0);
    setExportStage("");
    setExportSuccessMessage(std::nullopt);
    setExportQualityWarning(std::nullopt);
    finishedExportReviews_.clear();
    emitDocumentChanged(DocProp::finishedExportReviews);
    exportCompletion_.reset();
    emitDocumentChanged(DocProp::exportCompletion);
    // 13. Reference analysis.
    sessionWorkCancel(w.task(WorkTask::referenceAnalysisTask));
    // 14. Repair.
    cancelRestorationScan();
    store_.setIsScanningArtifacts(false);
    for (const WorkTask task :
         {WorkTask::repairTask, WorkTask::repairPreviewTask, WorkTask::repairPreviewCrossfadeTask,
          WorkTask::repairPreviewLiveTask, WorkTask::repairSpectrogramTask, WorkTask::repairSpectrogramDebounce,
          WorkTask::artifactScanTask, WorkTask::repairZoomWaveTask, WorkTask::dynamicsMeasureConfirmTask}) {
        sessionWorkCancel(w.task(task));
    }
    sessionWorkStop(w.process(WorkProcess::repairApplyProcess));
    cancelRepairDiagnoses();
    // 15. Stems.
    for (const WorkTask task : {WorkTask::stemSumRefreshTask, WorkTask::stemReloadTask, WorkTask::stemEQResetTask,
                                WorkTask::staleBannerTask, WorkTask::stemPreviewDebounce, WorkTask::stemPreviewTask}) {
        sessionWorkCancel(w.task(task));
    }
    // The reload's stem and song loads lapse with the generation they carry.
    player_->abandonStemReload();
    sessionWorkStop(w.process(WorkProcess::stemPreviewProcess));
    // 16. Stem repairs.
    for (auto& [id, handle] : w.stemRepairProcesses()) sessionWorkStop(handle);
    w.stemRepairProcesses().clear();
    modifyStemRepairBusy([](StemSet& busy) { busy.clear(); });
    // 17. Summing.
    endSummingPhase();
    // 18.
    setIsWorking(false);
    setIsInitialProcessing(false);
    setInitialProcessingProgress(0.0);
}

void SongJob::resetForNewSession() {
    settings::SettingsStore& s = store_;
    // Every mastering setting the store holds goes back to its start value, unless its row in
    // mastering_settings.h marks it KEPT: the colour stage's layout and analog depth follow the
    // user from song to song, and the repair tools' settings are the song load's to reset.
    {
        using namespace settings;
#define SESSION_WORK_RESET(Type, name, Name, start, flags) \
    if constexpr ((static_cast<uint32_t>(flags) & KEPT) == 0) s.set##Name(start);
        VELMAR_MASTERING_SETTINGS_WITH(VELMAR_SETTINGS_STORE_ROW, SESSION_WORK_RESET)
#undef SESSION_WORK_RESET
    }
    // The document's own settings.
    setSmartGenreGuidance(model::SmartGenreGuidance{});
    setSelectedPresetID("universal");
    setActiveCustomPresetID(std::nullopt);
    setIsCustomPresetModified(false);
    s.setBassControlDeltaListen(false);
    setExportMetadata(model::ExportMetadata{});
    // Reference.
    s.setReferenceURL(std::nullopt);
    referenceAnalysis_.reset();
    emitDocumentChanged(DocProp::referenceAnalysis);
    setIsAnalyzingReference(false);
    setReferenceWave(playback::WaveformPeaks::empty);
    s.setEqBandsBeforeReferenceMatch(std::nullopt);
    setReferenceMatchSnapshot(std::nullopt);
    s.setReferenceProfileMatched(false);
    // Versions.
    snapshots_.clear();
    emitDocumentChanged(DocProp::snapshots);
    setLoadedSnapshotID(std::nullopt);
    // Spectrum capture.
    spectrumCaptureGeneration_ = model::Uuid::random();
    s.setSpectrumCaptureBusy(false);
    s.setSpectrumCaptureMessage("");
    // Listening toggles.
    s.setClarityDeltaListen(false);
    s.setSootheDeltaListen(false);
    s.setSootheSoloBand(std::nullopt);
    s.setAirDeltaListen(false);
    // Artifacts and alignment.
    s.editArtifactReport([](auto& report) { report.reset(); });
    s.setArtifactReportSource(std::nullopt);
    s.setAlignDelaySamples(0.0);
    // Reference matching.
    s.setReferenceMatchProfile(settings::startReferenceMatchProfile());
    // Artifact polish.
    s.editArtifactEnabledKinds([](auto& kinds) { kinds.clear(); });
    s.setArtifactLastApplySummary(std::nullopt);
    s.setArtifactWholeTrackFallbackTool(std::nullopt);
    s.editArtifactPolishUndoState([](auto& state) { state.reset(); });
    s.setArtifactPolishApplicationBaseline(std::nullopt);
    s.setArtifactBaselineHighMidWidth(100.0);
    s.setArtifactBaselineHighWidth(100.0);
    // Resonance: a scan in flight sees itself as stale.
    s.setResonanceScanResults(std::nullopt);
    s.setResonanceScanFoundCount(std::nullopt);
    s.editResonanceScanGeneration([](int& generation) { ++generation; });
    s.setResonanceScanRunning(false);
    s.setResonanceListenID(std::nullopt);
    s.setSaturatorSoloBand(std::nullopt);
    // Dynamic EQ listening.
    s.setDynEqSoloBand(std::nullopt);
    s.setDynEqDeltaListen(false);
}

void SongJob::returnToImportScreen() {
    cancelSessionWork();
    stopCodecPreview();
    stopRepairPreview(true);
    clearStemSession();
    player_->releaseSessionAudio();
    if (engine_) {
        // The next render starts a new worker. Its shutdown may wait for a render, so it runs
        // off the main thread.
        engine_->decodeCache().clear();
        QThreadPool::globalInstance()->start([runner = engine_] { runner->masterWorker().shutdown(); });
    }
    setInputURL(std::nullopt);
    setCurrentSessionURL(std::nullopt);
    setIsSessionDirty(false);
    cleanSessionFingerprint_.reset();  // session save: no clean point until the next one
    sessionOpenDrops_.clear();
    sessionOpenNotice_.reset();
    setMasteredURL(std::nullopt);
    report_.reset();
    emitDocumentChanged(DocProp::report);
    afterDocumentAssignment(DocProp::report, true);
    store_.editAnalysis([](auto& analysis) { analysis.reset(); });
    setAnalysisRawJSON(std::nullopt);
    setMasteredWave(playback::WaveformPeaks::empty);
    setOriginalWave(playback::WaveformPeaks::empty);
    setAnalyzeProgress(0.0);
    chainLoudnessDeltaDB_ = 0.0;
    postLimiterLoweringDB_ = 0.0;
    limiterCeilingLoweringDB_ = 0.0;
    releaseChainLoudnessProbe();
    store_.setReferenceURL(std::nullopt);
    referenceAnalysis_.reset();
    emitDocumentChanged(DocProp::referenceAnalysis);
    setIsAnalyzingReference(false);
    store_.setEqBandsBeforeReferenceMatch(std::nullopt);
    setReferenceMatchSnapshot(std::nullopt);
    store_.setReferenceProfileMatched(false);
    clearSmartRecommendation();
    clearHistory();
    lastRenderedFingerprint_.reset();
    setIsExportCurrent(false);
    setErrorMessage(std::nullopt);
    setStatus("Import cancelled.");
}

std::string SongJob::renderFolder() const {
    if (engine_) return engine_->tempFolder().path();
    try {
        return bridge::PrivateTempFolder::forThisInstance().path();
    } catch (const std::system_error&) {
        return {};
    }
}

void SongJob::deleteTempRender(const std::optional<std::string>& path) const {
    if (!path) return;
    const std::string folder = renderFolder();
    if (folder.empty()) return;
    const std::filesystem::path file = sessionWorkStandardised(*path);
    // Lexical comparison on both sides: links are not resolved, so a render named through a
    // linked folder is left alone rather than guessed at.
    if (file.parent_path() != sessionWorkStandardised(folder)) return;
    const std::string name = file.filename().string();
    if (name.rfind("velmar_", 0) != 0) return;
    if (file.extension() != ".wav" || file.stem().empty()) return;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

void SongJob::deleteTempRender(const std::optional<std::string>& path, const std::string& keeping) const {
    if (!path) return;
    if (sessionWorkStandardised(*path) == sessionWorkStandardised(keeping)) return;
    deleteTempRender(path);
}

}  // namespace velmar::document
