// Ending a document's work, putting the settings back for a new song, closing the document,
// and deleting a finished or superseded render.
#include <QThreadPool>

#include <filesystem>
#include <system_error>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"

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

void AppModel::cancelSessionWork() {
    WorkRegistry& w = work_;
    // 1. Monitoring comes back as it was before a translation check.
    player_.translationCheck().end();
    // 2.-4. Passages, cue pair, notes.
    store_.setActiveAuditionRegionID(std::nullopt);
    player_.setAuditionRegion(std::nullopt);
    store_.setAuditionRegions({});
    store_.setReferenceCues(model::ReferenceCuePair{});
    store_.setListeningNotes({});
    store_.setSelectedListeningNoteID(std::nullopt);
    // 5. Always notifies: a changed value would be written by the setter anyway.
    setHistoryRevision(historyRevision_ + 1);
    // 6.-8. Stem EQ, background checks, recovery.
    clearStereoStemEQ();
    endRecoverySession();
    currentSessionNeedsRecoverySave_ = false;
    // 9. Late results compare this generation and drop themselves.
    setSessionGeneration(sessionGeneration_ + 1);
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
    Q_EMIT documentChanged(DocProp::finishedExportReviews);
    exportCompletion_.reset();
    Q_EMIT documentChanged(DocProp::exportCompletion);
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
    // 15. Stems.
    for (const WorkTask task : {WorkTask::stemSumRefreshTask, WorkTask::stemReloadTask, WorkTask::stemEQResetTask,
                                WorkTask::staleBannerTask, WorkTask::stemPreviewDebounce, WorkTask::stemPreviewTask}) {
        sessionWorkCancel(w.task(task));
    }
    // The reload's stem and song loads lapse with the generation they carry.
    player_.abandonStemReload();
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

void AppModel::resetForNewSession() {
    settings::SettingsStore& s = store_;
    // Processing and presets.
    s.setProcessingRevision(3);
    setSmartGenreGuidance(model::SmartGenreGuidance{});
    setSelectedPresetID("universal");
    setActiveCustomPresetID(std::nullopt);
    setIsCustomPresetModified(false);
    // Target and strength.
    s.setTarget(settings::streamingTarget());
    s.setIntensity(1.0);
    // Section switches.
    s.setToneEnabled(true);
    s.setStereoEnabled(true);
    s.setCharacterEnabled(true);
    s.setColorEnabled(true);
    s.setDynamicsEnabled(true);
    s.setLoudnessEnabled(true);
    s.setCleanupEnabled(true);
    s.setSmoothnessEnabled(true);
    s.setStaticCutsEnabled(true);
    s.setAirEnabled(true);
    s.setCompressionEnabled(true);
    s.setLowEndLevelerEnabled(true);
    s.setImpactEnabled(true);
    // Dynamics.
    s.setCompression(0.35);
    s.setCompressionMode("glue");
    s.setCompression2(0.0);
    s.setCompressionMode2("punchy");
    s.setBassControlAmount(0.0);
    s.setBassControlFreq(120.0);
    s.setBassControlMaxReductionDB(3.0);
    s.setBassControlResponse(model::LowEndResponse::natural);
    s.setBassControlDeltaListen(false);
    s.setInputGainDB(0.0);
    s.setLimiterPushDB(0.0);
    s.setLimiterReleaseStyle(model::LimiterReleaseStyle::clean);
    // Export.
    s.setDitherMode(model::DitherMode::gentle);
    s.setExportSampleRate(model::ExportSampleRate::source);
    setExportMetadata(model::ExportMetadata{});
    // Reference.
    s.setReferenceURL(std::nullopt);
    referenceAnalysis_.reset();
    Q_EMIT documentChanged(DocProp::referenceAnalysis);
    setIsAnalyzingReference(false);
    setReferenceWave(playback::WaveformPeaks::empty);
    s.setEqBandsBeforeReferenceMatch(std::nullopt);
    setReferenceMatchSnapshot(std::nullopt);
    s.setReferenceProfileMatched(false);
    // Versions.
    snapshots_.clear();
    Q_EMIT documentChanged(DocProp::snapshots);
    setLoadedSnapshotID(std::nullopt);
    // Stereo and colour.
    s.setWidthPct(100.0);
    s.setWidthLowPct(100.0);
    s.setWidthLowMidPct(100.0);
    s.setWidthHighMidPct(100.0);
    s.setWidthHighPct(100.0);
    s.setBassMono(0.0);
    s.setDrive(0.0);
    s.setDriveCharacter("tape");
    s.setColorDrive2x(false);
    // Clarity and precision.
    s.setClarity(settings::startClarity());
    s.setPrecision(model::PrecisionSettings{});
    // Spectrum capture.
    s.setSpectrumCaptureBusy(false);
    s.setSpectrumCaptureMessage("");
    // Smoothness.
    s.setClarityDeltaListen(false);
    s.setSoothe(0.0);
    s.setSootheMode("balanced");
    s.setSootheResponse("balanced");
    s.setSootheMaxReductionDB(9.0);
    s.setSootheLowHz(2000.0);
    s.setSootheHighHz(16000.0);
    s.setSootheSelectivity(0.5);
    s.setSootheStereo("linked");
    s.setSootheDeltaListen(false);
    s.setSootheSoloBand(std::nullopt);
    // Air.
    s.setAir(0.0);
    s.setAirSelectivity(0.5);
    s.setAirMaxReductionDB(6.0);
    s.setAirDeltaListen(false);
    // Artifacts and alignment.
    s.editArtifactReport([](auto& report) { report.reset(); });
    s.setArtifactReportSource(std::nullopt);
    s.setArtifactRepairDepth(model::ArtifactRepairDepth::balanced);
    s.setAlignFlipPolarity(false);
    s.setAlignDelaySamples(0.0);
    // Resonance scan options and reference matching.
    s.setResonanceScanLength(model::ResonanceScanLength::section);
    s.setResonanceScanHearing(model::ResonanceScanHearing::source);
    s.setReferenceMatchProfile(settings::startReferenceMatchProfile());
    // Artifact polish.
    s.editArtifactEnabledKinds([](auto& kinds) { kinds.clear(); });
    s.setArtifactLastApplySummary(std::nullopt);
    s.setArtifactWholeTrackFallbackTool(std::nullopt);
    s.editArtifactPolishUndoState([](auto& state) { state.reset(); });
    s.setArtifactPolishApplicationBaseline(std::nullopt);
    s.setArtifactBaselineHighMidWidth(100.0);
    s.setArtifactBaselineHighWidth(100.0);
    // Limiter and stem chain.
    s.setLimiterArchitecture(model::LimiterArchitecture::classic);
    s.setStemChainOrder(model::StemChainOrder::suppressorBeforeCompressor);
    // Resonance: a scan in flight sees itself as stale.
    s.setResonanceNotches({});
    s.setResonanceScanResults(std::nullopt);
    s.setResonanceScanFoundCount(std::nullopt);
    s.editResonanceScanGeneration([](int& generation) { ++generation; });
    s.setResonanceScanRunning(false);
    s.setResonanceListenID(std::nullopt);
    s.setSaturatorSoloBand(std::nullopt);
    // Reference match state, again.
    s.setEqBandsBeforeReferenceMatch(std::nullopt);
    setReferenceMatchSnapshot(std::nullopt);
    s.setReferenceProfileMatched(false);
    // Detail and dynamic EQ.
    s.setDeMud(0.0);
    s.setDeEss(0.0);
    s.setDynEqLowAmt(0.0);
    s.setDynEqLowMidAmt(0.0);
    s.setDynEqMidAmt(0.0);
    s.setDynEqPresenceAmt(0.0);
    s.setDynEqHighMidAmt(0.0);
    s.setDynEqHighAmt(0.0);
    s.setDynEqSensitivity(settings::startDynEqSensitivity());
    s.setDynEqRangeDB(settings::startDynEqRangeDB());
    s.setDynEqResponse(settings::startDynEqResponse());
    s.setDynEqQ(settings::startDynEqQ());
    s.setDynEqType(settings::startDynEqType());
    s.setDynEqMode(settings::startDynEqMode());
    s.setDynEqFreq(settings::startDynEqFreq());
    s.setAdaptiveBalancePreviousDynamicEQ(std::nullopt);
    s.setDynEqSoloBand(std::nullopt);
    s.setDynEqDeltaListen(false);
    // Impact and cleanup.
    s.setImpactLowAttack(0.0);
    s.setImpactLowSustain(0.0);
    s.setImpactMidAttack(0.0);
    s.setImpactMidSustain(0.0);
    s.setImpactHighAttack(0.0);
    s.setImpactHighSustain(0.0);
    s.setDcRemove(true);
    s.setSubRumble(0.0);
    s.setClickPop(0.0);
    s.setHarshness(0.0);
    s.setTruePeakSafetyLock(true);
    // Fades and trims.
    s.setFadeIn(0.0);
    s.setFadeOut(0.0);
    s.setFadeInShape(0.0);
    s.setFadeOutShape(0.0);
    s.setTrimStart(0.0);
    s.setTrimEnd(0.0);
    // Tonal EQ.
    s.setEqBands(model::defaultEQBands());
}

void AppModel::returnToImportScreen() {
    cancelSessionWork();
    stopCodecPreview();
    stopRepairPreview(true);
    clearStemSession();
    player_.releaseSessionAudio();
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
    setMasteredURL(std::nullopt);
    report_.reset();
    Q_EMIT documentChanged(DocProp::report);
    afterDocumentAssignment(DocProp::report, true);
    store_.editAnalysis([](auto& analysis) { analysis.reset(); });
    setAnalysisRawJSON(std::nullopt);
    setMasteredWave(playback::WaveformPeaks::empty);
    setOriginalWave(playback::WaveformPeaks::empty);
    setAnalyzeProgress(0.0);
    chainLoudnessDeltaDB_ = 0.0;
    store_.setReferenceURL(std::nullopt);
    referenceAnalysis_.reset();
    Q_EMIT documentChanged(DocProp::referenceAnalysis);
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

std::string AppModel::renderFolder() const {
    if (engine_) return engine_->tempFolder().path();
    try {
        return bridge::PrivateTempFolder::forCurrentUser().path();
    } catch (const std::system_error&) {
        return {};
    }
}

void AppModel::deleteTempRender(const std::optional<std::string>& path) const {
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

void AppModel::deleteTempRender(const std::optional<std::string>& path, const std::string& keeping) const {
    if (!path) return;
    if (sessionWorkStandardised(*path) == sessionWorkStandardised(keeping)) return;
    deleteTempRender(path);
}

}  // namespace velmar::document
