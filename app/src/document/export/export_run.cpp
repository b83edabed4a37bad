// The single-format export: the render (or the reused master) installed as the document's
// master, then one format encoded, checked and placed off the main thread, and the end states
// of every export road. The export's process handle is its identity: each step that lands
// later first checks that the handle is still the model's, so the result of an export that
// was cancelled or replaced changes nothing.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "bridge/audio_decode.h"
#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "document/core/work_errors.h"
#include "exporting/export_error.h"
#include "exporting/export_verification.h"
#include "model/reports/release_checks.h"

namespace velmar::document {

namespace {

void exportRunCancel(scheduling::TaskHandle& task) {
    if (task) task->cancel();
    task.reset();
}

}  // namespace

bool ExportJob::isCurrentExport(const std::shared_ptr<bridge::RenderProcessHandle>& handle) {
    return handle && isExporting_ && work_.process(WorkProcess::exportProcessHandle) == handle;
}

void ExportJob::exportTo(const std::string& destination, model::ExportFormat format) {
    if (!inputURL_ || !engine_ || isExporting_) return;
    exportRunCancel(work_.task(WorkTask::exportTask));
    exportRunCancel(work_.task(WorkTask::exportProgressTask));
    if (auto& leftover = work_.process(WorkProcess::exportProcessHandle)) leftover->terminate();
    exportStop_.request_stop();
    exportStop_ = std::stop_source();
    auto handle = std::make_shared<bridge::RenderProcessHandle>();
    work_.process(WorkProcess::exportProcessHandle) = handle;

    setIsWorking(true);
    setIsExporting(true);
    setExportProgress(0.08);
    setExportStage(EXPORT_PREPARING_STAGE);
    setExportFormatLabel(exporting::formatLabel(format));
    setExportFileName(std::filesystem::path(destination).filename().string());
    setExportSuccessMessage(std::nullopt);
    setExportCompletion(std::nullopt);
    setExportQualityWarning(std::nullopt);
    setFinishedExportReviews({});
    setStatus(EXPORT_RENDERING_STATUS);
    setErrorMessage(std::nullopt);

    auto token = std::make_shared<scheduling::TaskControl>();
    work_.task(WorkTask::exportTask) = token;
    later([handle, token, stop = exportStop_.get_token(), destination, format](AppModel& m) {
        m.exportRenderStep(handle, token, stop, destination, format);
    });
}

void ExportJob::exportRenderStep(std::shared_ptr<bridge::RenderProcessHandle> handle, scheduling::TaskHandle token,
                                std::stop_token stop, const std::string& destination, model::ExportFormat format) {
    if (token->cancelled() || !isCurrentExport(handle)) return;
    setExportProgress(std::max(exportProgress_, 0.18));
    setExportStage(EXPORT_RENDERING_STAGE);
    startExportRenderProgress();
    renderFinalExportSource(handle, stop, [handle, token, stop, destination, format](AppModel& m, FinalExportResult r) {
        m.exportRendered(handle, token, stop, destination, format, std::move(r));
    });
}

std::optional<FinalExportSource> ExportJob::installExportRender(
    const std::shared_ptr<bridge::RenderProcessHandle>& handle, const scheduling::TaskHandle& token,
    std::stop_token stop, FinalExportResult result) {
    const bool current = isCurrentExport(handle);
    const bool cancelled = token->cancelled() || stop.stop_requested();
    if (!result.source) {
        if (!current) return std::nullopt;
        if (cancelled || isCancellation(result.error)) {
            finishCancelledExport();
        } else {
            failExport(handle, errorDescription(result.error));
        }
        return std::nullopt;
    }
    FinalExportSource source = std::move(*result.source);
    if (!current || cancelled) {
        // A fresh render nobody installs any more is ours to delete; a reused master stays.
        if (!source.reused) model().deleteTempRender(source.url);
        if (current) finishCancelledExport();
        return std::nullopt;
    }

    // Install the render as the document's master.
    exportRunCancel(work_.task(WorkTask::exportProgressTask));
    const auto previous = masteredURL_;
    setMasteredURL(source.url);
    masteredIsSourceRate_ = store_.exportSampleRate() == model::ExportSampleRate::source;
    if (!source.reused) {
        player_->installMastered(source.url, std::nullopt, player_->playingMastered() && player_->isPlaying());
        model().deleteTempRender(previous, source.url);
    }
    setReport(source.report);
    captureChainLoudnessDelta(source.report, store_.inputGainDB());
    syncRTParams();
    setMasteredWave(source.peaks);
    setIsExportCurrent(true);
    lastRenderedFingerprint_ = model().currentRenderFingerprintData();
    return source;
}

void ExportJob::exportRendered(const std::shared_ptr<bridge::RenderProcessHandle>& handle,
                              const scheduling::TaskHandle& token, std::stop_token stop,
                              const std::string& destination, model::ExportFormat format, FinalExportResult result) {
    std::optional<FinalExportSource> installed = installExportRender(handle, token, stop, std::move(result));
    if (!installed) return;
    const FinalExportSource source = std::move(*installed);
    setExportProgress(std::max(exportProgress_, 0.72));
    const std::string encoding = "Encoding and checking " + exporting::formatLabel(format) + "\u2026";
    setExportStage(encoding);
    setStatus(encoding);

    // Everything the encode-and-verify step reads, captured here.
    const model::Analysis expected = source.report.after;
    const model::DitherMode dither = store_.ditherMode();
    const float ceiling = static_cast<float>(store_.target().ceilingDBTP);
    const model::ExportMetadata metadata = exportMetadata_;
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    const std::string rendered = source.url;

    // The check file is made beside the destination: its folder is listed first.
    noteExportWorkFolder(std::filesystem::path(destination).parent_path().string());

    QPointer<AppModel> guard(&model());
    QThreadPool::globalInstance()->start([guard, handle, token, stop, runner, rendered, destination, format, expected,
                                          dither, ceiling, metadata] {
        std::optional<bridge::ExportQualityAssessment> assessment;
        bool cancelled = false;
        std::string failure;
        try {
            assessment = exporting::encodeAndVerifyExport(
                format, rendered, destination, expected, static_cast<double>(ceiling), dither, metadata, runner.get(),
                [handle](const std::shared_ptr<bridge::ChildProcess>& process) { handle->set(process); }, stop);
        } catch (const bridge::OperationCancelled&) {
            cancelled = true;
        } catch (const std::exception& error) {
            cancelled = stop.stop_requested();
            failure = exporting::exportError(format, error).description();
        }
        if (!guard) return;
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, handle, token, destination, format, assessment = std::move(assessment), cancelled,
             failure = std::move(failure)]() mutable {
                if (!guard) return;
                guard->exportEncoded(handle, token, destination, format, std::move(assessment), cancelled, failure);
            },
            Qt::QueuedConnection);
    });
}

void ExportJob::exportEncoded(const std::shared_ptr<bridge::RenderProcessHandle>& handle,
                             const scheduling::TaskHandle& token, const std::string& destination,
                             model::ExportFormat format, std::optional<bridge::ExportQualityAssessment> assessment,
                             bool cancelled, const std::string& failure) {
    if (!isCurrentExport(handle)) return;
    if (cancelled || token->cancelled()) {
        finishCancelledExport();
        return;
    }
    if (!assessment) {
        failExport(handle, failure);
        return;
    }
    const std::string name = std::filesystem::path(destination).filename().string();
    setExportProgress(1.0);
    setExportStage(EXPORT_COMPLETE_STAGE);
    exporting::FinishedExportReview review;
    review.name = name;
    review.fileURL = destination;
    review.assessment = *assessment;
    review.format = format;
    setFinishedExportReviews({review});
    finishCompletedExport(destination, "Exported and checked " + exporting::formatLabel(format) + ": " + name,
                          assessment->warnings);
}

void ExportJob::failExport(const std::shared_ptr<bridge::RenderProcessHandle>& handle, const std::string& message) {
    if (!isCurrentExport(handle)) return;
    exportRunCancel(work_.task(WorkTask::exportProgressTask));
    work_.task(WorkTask::exportTask).reset();
    work_.process(WorkProcess::exportProcessHandle).reset();
    setIsWorking(false);
    setIsExporting(false);
    setExportProgress(0.0);
    setExportStage("");
    setErrorMessage("Export failed: " + message);
}

void ExportJob::finishCompletedExport(const std::string& destination, const std::string& statusMessage,
                                     const std::vector<std::string>& warnings) {
    size_t moments = 0;
    for (const auto& review : finishedExportReviews_) moments += review.assessment.hotspots.size();
    const std::string message =
        moments > 0 ? statusMessage + " \u00b7 " + std::to_string(moments) + (moments == 1 ? " moment" : " moments") +
                          " in Delivery Review"
                    : statusMessage;
    // A target the master could not reach is told with the receipt, ahead of the files' own notes.
    std::vector<std::string> masterNotes;
    if (report_) {
        if (std::optional<std::string> miss = model::loudnessTargetMiss(*report_, store_.target().lufs)) {
            masterNotes.push_back(std::move(*miss));
        }
    }
    std::vector<std::string> allWarnings = masterNotes;
    allWarnings.insert(allWarnings.end(), warnings.begin(), warnings.end());
    exportRunCancel(work_.task(WorkTask::exportProgressTask));
    afterExportPersonalization();
    work_.task(WorkTask::exportTask).reset();
    work_.process(WorkProcess::exportProcessHandle).reset();
    setIsWorking(false);
    setIsExporting(false);
    setExportProgress(1.0);
    setExportStage(EXPORT_COMPLETE_STAGE);
    if (allWarnings.empty()) {
        setExportQualityWarning(std::nullopt);
    } else {
        std::string joined;
        for (const auto& warning : allWarnings) joined += (joined.empty() ? "" : " \u00b7 ") + warning;
        setExportQualityWarning(joined);
    }
    setExportSuccessMessage(std::nullopt);
    exporting::ExportCompletion completion;
    completion.destination = destination;
    completion.files = finishedExportReviews_;
    completion.masterNotes = std::move(masterNotes);
    setExportCompletion(completion);
    setTransientStatus(message, 4.0);
}

void ExportJob::finishCancelledExport() {
    exportRunCancel(work_.task(WorkTask::exportProgressTask));
    work_.task(WorkTask::exportTask).reset();
    work_.process(WorkProcess::exportProcessHandle).reset();
    setIsWorking(false);
    setIsExporting(false);
    setExportProgress(0.0);
    setExportStage("");
    setExportSuccessMessage(std::nullopt);
    setExportCompletion(std::nullopt);
    setTransientStatus(EXPORT_CANCELLED, 3.0);
}

void ExportJob::cancelExport() {
    if (!isExporting_) return;
    setExportStage(EXPORT_CANCELLING);
    setStatus(EXPORT_CANCELLING);
    exportRunCancel(work_.task(WorkTask::exportTask));
    exportRunCancel(work_.task(WorkTask::exportProgressTask));
    exportStop_.request_stop();
    if (auto& handle = work_.process(WorkProcess::exportProcessHandle)) handle->terminate();
    if (auto& render = work_.process(WorkProcess::renderProcessHandle)) render->terminate();
    finishCancelledExport();
}

void ExportJob::afterExportPersonalization() { model().recordSmartPersonalizationAfterExport(); }

}  // namespace velmar::document
