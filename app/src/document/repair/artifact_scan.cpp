// The artifact scan of the working source: one engine run off the main thread whose report maps
// the generation and codec artifacts the polish and the repair tools then treat.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "document/core/work_errors.h"
#include "document/repair/automatic_scan.h"

namespace velmar::document {

namespace {

// A kind whose whole-track score reaches this is enabled for the polish by the scan.
constexpr double ARTIFACT_KIND_ENABLE_SCORE = 0.24;
constexpr double ARTIFACT_STATUS_SEC = 3.2;
// The polish never pushes an amount past these, however deep the recommendation.
constexpr double POLISH_AMOUNT_CAP = 0.72;
constexpr double POLISH_AIR_REDUCTION_CAP_DB = 8.0;
constexpr double POLISH_SOOTHE_REDUCTION_CAP_DB = 10.0;
constexpr double POLISH_WIDTH_LOW_PCT = 60.0;
constexpr double POLISH_WIDTH_HIGH_PCT = 150.0;
// Base amounts of the source repairs a kind arms, scaled by depth.
constexpr double PREPARE_DE_CLIP_AMOUNT = 0.35;
constexpr double PREPARE_DE_NOISE_AMOUNT = 0.22;
constexpr double PREPARE_PROCESSOR_MIN_AMOUNT = 0.08;
constexpr double PREPARE_MIN_SCOPE_SEC = 0.01;

double depthScale(model::ArtifactRepairDepth depth) {
    switch (depth) {
        case model::ArtifactRepairDepth::gentle: return 0.65;
        case model::ArtifactRepairDepth::deep: return 1.35;
        case model::ArtifactRepairDepth::balanced: break;
    }
    return 1.0;
}

std::string depthWord(model::ArtifactRepairDepth depth) {
    switch (depth) {
        case model::ArtifactRepairDepth::gentle: return "gentle";
        case model::ArtifactRepairDepth::deep: return "deep";
        case model::ArtifactRepairDepth::balanced: break;
    }
    return "balanced";
}

// Whole percent, halves away from zero.
std::string wholePercent(double value) { return std::to_string(static_cast<long long>(std::round(value))) + "%"; }


}  // namespace

bool RepairJob::artifactAnalysisIsCurrent() const {
    return store_.artifactReport().has_value() && store_.artifactReportSource() == effectiveInputURL();
}

void RepairJob::scanArtifactsAutomatically() {
    forgetArtifactScanStartsOfEndedSessions();
    if (!engine_ || !automaticScanDue(effectiveInputURL(), artifactAnalysisIsCurrent(), store_.isScanningArtifacts(),
                                      artifactAutoScanSources_)) {
        return;
    }
    scanArtifacts();
}

void RepairJob::forgetArtifactScanStartsOfEndedSessions() {
    if (artifactAutoScanSession_ == sessionGeneration_) return;
    artifactAutoScanSources_.clear();
    artifactAutoScanSession_ = sessionGeneration_;
}

void RepairJob::scanArtifacts() {
    const std::optional<std::string> source = effectiveInputURL();
    if (!engine_ || !source || store_.isScanningArtifacts()) return;
    scheduling::TaskHandle& task = work_.task(WorkTask::artifactScanTask);
    if (task) task->cancel(), task.reset();
    store_.setIsScanningArtifacts(true);
    const std::string path = *source;
    // Every start counts, the user's own and the restart for a new source alike: the automatic
    // scan never tries a source again.
    forgetArtifactScanStartsOfEndedSessions();
    artifactAutoScanSources_.insert(path);
    auto token = std::make_shared<scheduling::TaskControl>();
    task = token;
    const auto handle = startDiagnosisProcess(WorkProcess::artifactScanProcess);
    const uint64_t session = sessionGeneration_;
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, token, runner, path, handle, session] {
        std::optional<model::ArtifactReport> report;
        std::string failure;
        try {
            report = runner->scanArtifacts(path, diagnosisRegistrar(handle));
        } catch (...) {
            failure = errorDescription(std::current_exception());
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, token, path, report = std::move(report), failure = std::move(failure), handle, session] {
                if (guard) guard->artifactScanLanded(token, path, report, failure, handle, session);
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::artifactScanLanded(const scheduling::TaskHandle& token, const std::string& path,
                                   const std::optional<model::ArtifactReport>& report, const std::string& failure,
                                   const std::shared_ptr<bridge::RenderProcessHandle>& handle, uint64_t session) {
    // A cancelled scan (the session's work ended) changes nothing.
    if (!diagnosisLanded(WorkProcess::artifactScanProcess, handle, session) || token->cancelled()) return;
    scheduling::TaskHandle& task = work_.task(WorkTask::artifactScanTask);
    if (task == token) task.reset();
    store_.setIsScanningArtifacts(false);
    if (effectiveInputURL() != std::optional<std::string>(path)) {
        scanArtifacts();
        return;
    }
    if (!report) {
        setTransientStatus("Artifact scan failed: " + failure, ARTIFACT_STATUS_SEC);
        return;
    }
    store_.setArtifactReport(report);
    store_.setArtifactReportSource(path);
    std::set<std::string> kinds;
    for (const model::ArtifactReport::Summary& summary : report->summaries) {
        if (summary.score >= ARTIFACT_KIND_ENABLE_SCORE) kinds.insert(summary.kind);
    }
    store_.setArtifactEnabledKinds(kinds);
    store_.setArtifactLastApplySummary(std::nullopt);
    store_.setArtifactPolishUndoState(std::nullopt);
    store_.setArtifactPolishApplicationBaseline(std::nullopt);
    setTransientStatus(report->findings.empty()
                           ? std::string("Artifact scan complete. No significant issues found.")
                           : "Artifact scan complete: " + std::to_string(report->findings.size()) +
                                 (report->findings.size() == 1 ? " moment mapped." : " moments mapped."),
                       ARTIFACT_STATUS_SEC);
}

model::ArtifactPolishSnapshot RepairJob::currentArtifactPolishSnapshot() const {
    model::ArtifactPolishSnapshot s;
    s.characterEnabled = store_.characterEnabled();
    s.airEnabled = store_.airEnabled();
    s.air = store_.air();
    s.airSelectivity = store_.airSelectivity();
    s.airMaxReductionDB = store_.airMaxReductionDB();
    s.smoothnessEnabled = store_.smoothnessEnabled();
    s.soothe = store_.soothe();
    s.sootheMode = store_.sootheMode();
    s.sootheResponse = store_.sootheResponse();
    s.sootheMaxReductionDB = store_.sootheMaxReductionDB();
    s.sootheLowHz = store_.sootheLowHz();
    s.sootheHighHz = store_.sootheHighHz();
    s.sootheSelectivity = store_.sootheSelectivity();
    s.stereoEnabled = store_.stereoEnabled();
    s.widthHighMidPct = store_.widthHighMidPct();
    s.widthHighPct = store_.widthHighPct();
    return s;
}

void RepairJob::restoreArtifactPolishSnapshot(const model::ArtifactPolishSnapshot& s) {
    store_.setCharacterEnabled(s.characterEnabled);
    store_.setAirEnabled(s.airEnabled);
    store_.setAir(s.air);
    store_.setAirSelectivity(s.airSelectivity);
    store_.setAirMaxReductionDB(s.airMaxReductionDB);
    store_.setSmoothnessEnabled(s.smoothnessEnabled);
    store_.setSoothe(s.soothe);
    store_.setSootheMode(s.sootheMode);
    store_.setSootheResponse(s.sootheResponse);
    store_.setSootheMaxReductionDB(s.sootheMaxReductionDB);
    // The stored band as it was, not through the focus clamps.
    store_.setSootheLowHz(s.sootheLowHz);
    store_.setSootheHighHz(s.sootheHighHz);
    store_.setSootheSelectivity(s.sootheSelectivity);
    store_.setStereoEnabled(s.stereoEnabled);
    store_.setWidthHighMidPct(s.widthHighMidPct);
    store_.setWidthHighPct(s.widthHighPct);
}

void RepairJob::applyArtifactPolish() {
    if (!artifactAnalysisIsCurrent()) return;
    const std::set<std::string> kinds = store_.artifactEnabledKinds();
    if (kinds.empty()) {
        setTransientStatus("Select at least one artifact family first.", ARTIFACT_STATUS_SEC);
        return;
    }
    const model::ArtifactRepairDepth depth = store_.artifactRepairDepth();
    const double scale = depthScale(depth);
    const model::ArtifactReport::Recommendation rec = store_.artifactReport()->recommendation;

    // Polishing again with no edit in between starts from the settings before the first polish,
    // so a change of depth or families never compounds.
    const model::ArtifactPolishSnapshot current = currentArtifactPolishSnapshot();
    const std::optional<model::ArtifactPolishUndoState>& undoState = store_.artifactPolishUndoState();
    model::ArtifactPolishSnapshot base = current;
    if (undoState && undoState->applied == current && store_.artifactPolishApplicationBaseline()) {
        base = *store_.artifactPolishApplicationBaseline();
    } else {
        store_.setArtifactPolishApplicationBaseline(base);
    }

    const size_t undoCount = history().undoStack().size();
    const std::vector<model::MasteringState> redoBefore = history().redoStack();
    const bool couldRedo = !redoBefore.empty();
    checkpoint();

    if (kinds.count("flutter") || kinds.count("granular")) {
        store_.setCharacterEnabled(true);
        store_.setAirEnabled(true);
        store_.setAir(std::min(std::max(base.air, rec.air * scale), POLISH_AMOUNT_CAP));
        store_.setAirSelectivity(std::clamp(rec.airSelectivity, 0.0, 1.0));
        store_.setAirMaxReductionDB(
            std::min(std::max(base.airMaxReductionDB, rec.airMaxReductionDB * scale), POLISH_AIR_REDUCTION_CAP_DB));
    }
    if (kinds.count("resonance")) {
        store_.setCharacterEnabled(true);
        store_.setSmoothnessEnabled(true);
        store_.setSoothe(std::min(std::max(base.soothe, rec.smoothness * scale), POLISH_AMOUNT_CAP));
        store_.setSootheMode(depthWord(depth));
        store_.setSootheResponse(depth == model::ArtifactRepairDepth::deep ? "fast" : "balanced");
        store_.setSootheMaxReductionDB(std::min(std::max(base.sootheMaxReductionDB, rec.smoothnessMaxReductionDB * scale),
                                                POLISH_SOOTHE_REDUCTION_CAP_DB));
        store_.setSootheSelectivity(std::clamp(rec.smoothnessSelectivity, 0.0, 1.0));
        setSootheFocus(rec.smoothnessLowHz, rec.smoothnessHighHz);
    }
    if (kinds.count("stereo")) {
        store_.setStereoEnabled(true);
        store_.setWidthHighMidPct(std::clamp(base.widthHighMidPct + rec.highMidWidthDelta * scale,
                                             POLISH_WIDTH_LOW_PCT, POLISH_WIDTH_HIGH_PCT));
        store_.setWidthHighPct(
            std::clamp(base.widthHighPct + rec.highWidthDelta * scale, POLISH_WIDTH_LOW_PCT, POLISH_WIDTH_HIGH_PCT));
    }
    updateSessionDirtyState();

    const model::ArtifactPolishSnapshot now = currentArtifactPolishSnapshot();
    const auto moved = [](double a, double b, double by) { return std::abs(a - b) >= by; };
    std::vector<std::string> changes;
    if (moved(now.air, current.air, 0.005) || moved(now.airSelectivity, current.airSelectivity, 0.005) ||
        moved(now.airMaxReductionDB, current.airMaxReductionDB, 0.05) || now.airEnabled != current.airEnabled) {
        changes.push_back("Air " + wholePercent(now.air * 100.0));
    }
    if (moved(now.soothe, current.soothe, 0.005) || now.sootheMode != current.sootheMode ||
        now.sootheResponse != current.sootheResponse ||
        moved(now.sootheMaxReductionDB, current.sootheMaxReductionDB, 0.05) ||
        moved(now.sootheLowHz, current.sootheLowHz, 1.0) || moved(now.sootheHighHz, current.sootheHighHz, 1.0) ||
        moved(now.sootheSelectivity, current.sootheSelectivity, 0.005) ||
        now.smoothnessEnabled != current.smoothnessEnabled) {
        changes.push_back("Smoothness " + wholePercent(now.soothe * 100.0));
    }
    if (moved(now.widthHighMidPct, current.widthHighMidPct, 0.5)) {
        changes.push_back("High-mid width " + wholePercent(now.widthHighMidPct));
    }
    if (moved(now.widthHighPct, current.widthHighPct, 0.5)) changes.push_back("High width " + wholePercent(now.widthHighPct));

    if (!changes.empty() || now.characterEnabled != current.characterEnabled ||
        now.stereoEnabled != current.stereoEnabled) {
        store_.setArtifactPolishUndoState(model::ArtifactPolishUndoState{base, now});
        std::string summary = "Applied live: ";
        for (size_t i = 0; i < changes.size(); ++i) summary += (i > 0 ? " \u00b7 " : "") + changes[i];
        store_.setArtifactLastApplySummary(summary);
        setTransientStatus("Artifact polish applied live. Use Original / Mastered to compare.", ARTIFACT_STATUS_SEC);
        return;
    }
    discardNoopCheckpoint(undoCount, redoBefore, couldRedo);
    store_.setArtifactLastApplySummary(std::string("Already covered by the current Air, Smoothness, and Stereo settings."));
    setTransientStatus("Current settings already meet this polish recommendation.", ARTIFACT_STATUS_SEC);
}

void RepairJob::undoArtifactPolish() {
    const std::optional<model::ArtifactPolishUndoState> undoState = store_.artifactPolishUndoState();
    if (!undoState || currentArtifactPolishSnapshot() != undoState->applied) {
        // An edit since the polish: its own undo would overwrite that edit, so only the global
        // history may step back.
        store_.setArtifactPolishUndoState(std::nullopt);
        setTransientStatus("Artifact polish settings have changed; use global Undo if needed.", ARTIFACT_STATUS_SEC);
        return;
    }
    checkpoint();
    restoreArtifactPolishSnapshot(undoState->before);
    store_.setArtifactPolishUndoState(std::nullopt);
    store_.setArtifactPolishApplicationBaseline(std::nullopt);
    store_.setArtifactLastApplySummary(std::string("Artifact polish undone. Previous live settings restored."));
    updateSessionDirtyState();
    setTransientStatus("Artifact polish undone.", ARTIFACT_STATUS_SEC);
}

void RepairJob::prepareArtifactSourceRepair(const std::string& kind) {
    const std::optional<model::ArtifactReport>& report = store_.artifactReport();
    if (!report) return;
    const double scale = depthScale(store_.artifactRepairDepth());
    checkpoint();
    if (store_.repairTab() != model::RepairTab::restore) store_.setRepairTab(model::RepairTab::restore);
    if (kind == "clipping" && report->recommendation.suggestDeClip) {
        store_.setDeClipAmt(std::max(store_.deClipAmt(), PREPARE_DE_CLIP_AMOUNT * scale));
        setTransientStatus("De-clip is ready. Select a region, Preview, then Apply.", ARTIFACT_STATUS_SEC);
    } else if (kind == "granular" && report->recommendation.suggestDeNoise) {
        store_.setDeNoiseAmt(std::max(store_.deNoiseAmt(), PREPARE_DE_NOISE_AMOUNT * scale));
        setTransientStatus("De-noise is ready. Select a region, Preview, then Apply.", ARTIFACT_STATUS_SEC);
    }
    updateSessionDirtyState();
}

void RepairJob::prepareArtifactProcessor(model::RepairTool tool) {
    const std::optional<model::ArtifactReport>& report = store_.artifactReport();
    if (!report || (tool != model::RepairTool::deWarble && tool != model::RepairTool::transientReconstruct)) return;
    const bool warble = tool == model::RepairTool::deWarble;
    const std::string kind = warble ? "flutter" : "transient";
    std::optional<model::ArtifactReport::Finding> strongest;
    for (const model::ArtifactReport::Finding& finding : report->findings) {
        // Strictly higher only: on equal scores the earlier finding stays.
        if (finding.kind == kind && (!strongest || finding.score > strongest->score)) strongest = finding;
    }
    checkpoint();
    if (warble) {
        store_.setDeWarbleAmt(std::max(report->recommendation.deWarbleAmount, PREPARE_PROCESSOR_MIN_AMOUNT));
    } else {
        store_.setTransientReconstructAmt(
            std::max(report->recommendation.transientReconstructAmount, PREPARE_PROCESSOR_MIN_AMOUNT));
    }
    if (strongest) {
        store_.setRepairSelectionStart(strongest->startSec);
        store_.setRepairSelectionEnd(strongest->endSec);
    } else {
        const double duration = repairAudioDuration();
        if (!(duration > PREPARE_MIN_SCOPE_SEC)) {
            setTransientStatus(
                "Could not determine a repair scope yet. Wait for the track to finish loading and try again.",
                ARTIFACT_STATUS_SEC);
            return;
        }
        store_.setRepairSelectionStart(0.0);
        store_.setRepairSelectionEnd(duration);
    }
    syncRepairLoopRegion();
    const std::string title = warble ? "De-Warble" : "Transient Reconstruction";
    if (strongest) {
        if (store_.artifactWholeTrackFallbackTool()) store_.setArtifactWholeTrackFallbackTool(std::nullopt);
        setTransientStatus(title + " selected the strongest detected passage. Preview before applying.",
                           ARTIFACT_STATUS_SEC);
        return;
    }
    store_.setArtifactWholeTrackFallbackTool(tool);
    setTransientStatus(std::string("No confident localized ") + (warble ? "warble" : "transient-loss") +
                           " passage was detected, so the recommendation is falling back to Whole Track. Preview "
                           "carefully before applying.",
                       ARTIFACT_STATUS_SEC);
}

}  // namespace velmar::document
