// Rendering one repair through the engine into a new repair file, applying a tool to its span
// (adopting a still-valid full preview when there is one), cancelling a running apply, and the
// registry of outputs whose engine run has not landed yet.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "document/repair/repair_recipe.h"

namespace velmar::document {

namespace {

using model::RepairTool;

void repairApplyDelete(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::optional<QUrl> repairApplyURL(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(*path));
}

}  // namespace

void RepairJob::renderRepair(RepairTool tool, bool forApply, bool clipOnly,
                             const std::shared_ptr<bridge::RenderProcessHandle>& processHandle,
                             const std::optional<model::RepairOperation>& operation,
                             const scheduling::TaskHandle& caller, const RepairRenderDone& done) {
    const std::optional<std::string> input = effectiveInputURL();
    if (!engine_ || !input) return done(std::nullopt);
    std::optional<RepairSpan> window;
    if (forApply) {
        const double amount = operation ? operation->amount : repairAmount(tool);
        if (repairAmountCounts(amount)) {
            window = operation ? std::optional<RepairSpan>(RepairSpan{operation->start, operation->end})
                               : repairRegion(tool);
        }
    } else if (clipOnly && repairPreviewWindowStart_ < repairPreviewWindowEnd_) {
        window = RepairSpan{repairPreviewWindowStart_, repairPreviewWindowEnd_};
    } else {
        window = repairPreviewWindow(tool);
    }
    if (!window) return done(std::nullopt);
    const model::RepairRenderParams params = operation ? operation->params : repairParams(tool, forApply, clipOnly);
    const std::string folder = model().renderFolder();
    if (folder.empty()) return done(std::nullopt);
    const std::string output =
        (std::filesystem::path(folder) /
         ((clipOnly ? "velmar_repair_clip_" : "velmar_repair_") + model::Uuid::random().text() + ".wav"))
            .string();
    // Entered before the engine starts, so that no prune of the folder deletes a file being written.
    repairRenderOutputs_.insert(output);
    if (params.noiseProfilePath) repairRenderProfiles_[output] = *params.noiseProfilePath;

    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    const std::string source = *input;
    const RepairSpan span = *window;
    QThreadPool::globalInstance()->start([=] {
        std::optional<bridge::EngineRunner::RepairOutcome> outcome;
        try {
            bridge::RegisterProcess registerProcess;
            if (processHandle) {
                registerProcess = [processHandle](const std::shared_ptr<bridge::ChildProcess>& process) {
                    processHandle->set(process);
                };
            }
            outcome = runner->repair(source, output, span.first, span.second, params, registerProcess);
        } catch (const std::exception&) {
            outcome.reset();  // not started, failed or terminated: no result
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, caller, output, outcome, done] {
                // Without the model nothing will ever own the file.
                if (!guard) return repairApplyDelete(output);
                guard->repairRenderLanded(caller, output, outcome, done);
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::repairRenderLanded(const scheduling::TaskHandle& caller, const std::string& output,
                                   const std::optional<bridge::EngineRunner::RepairOutcome>& outcome,
                                   const RepairRenderDone& done) {
    repairRenderOutputs_.erase(output);
    if (repairRenderProfiles_.erase(output) > 0) releaseUnusedNoiseProfiles();
    // A cancelled caller's file and a failed run's partial output (a full disk) are of no use.
    if ((caller && caller->cancelled()) || !outcome) {
        repairApplyDelete(output);
        return done(std::nullopt);
    }
    done(RepairRender{output, *outcome});
}

void RepairJob::applyRepair(RepairTool tool) {
    if (!canUseRepairTool(tool) || isRepairing_) return;
    cancelRestorationScan();
    if (tool == RepairTool::unCompress && repairDynamicsReportIsCurrent()) {
        // Kept for the before/after display of the dynamics.
        setDynamicsPreviousLRA(dynamicsReport_->loudnessRange);
        setDynamicsPreviousTimeline(dynamicsReport_->timeline);
    }
    const std::optional<RepairSpan> region = repairRegion(tool);
    model::RepairOperation operation;
    operation.id = model::Uuid::random();
    operation.tool = tool;
    operation.amount = repairAmount(tool);
    operation.start = region ? region->first : 0.0;
    operation.end = region ? region->second : 0.0;
    operation.params = repairParams(tool, true, false);
    operation.enabled = true;
    const std::string title(model::title(tool));
    const std::string wording = repairSelectionIsWholeTrack() ? "the whole track" : "the selection";
    const std::string success = title + " applied to " + wording + ".";

    // A full render of exactly these settings is already on disk: it becomes the working source.
    const bool adoptable = repairPreviewIsCurrent() && store_.repairPreviewTool() == tool &&
                           store_.repairDeltaTool() != tool && repairPreviewURL_ && !repairPreviewIsClip_;
    std::error_code missing;
    if (adoptable && std::filesystem::is_regular_file(*repairPreviewURL_, missing)) {
        const std::string file = *repairPreviewURL_;
        stopRepairPreview(false);
        repairPreviewURL_.reset();
        repairPreviewSignature_.reset();
        if (store_.repairPreviewTool()) store_.setRepairPreviewTool(std::nullopt);
        commitAppliedRepair(operation, file, success);
        return;
    }

    stopRepairPreview(false);
    setIsRepairing(true);
    setRepairingTool(tool);
    setStatus("Applying " + title + " to " + wording + "\u2026");
    if (scheduling::TaskHandle& previous = work_.task(WorkTask::repairTask)) previous->cancel();
    std::shared_ptr<bridge::RenderProcessHandle>& process = work_.process(WorkProcess::repairApplyProcess);
    if (process) process->terminate();
    const auto handle = std::make_shared<bridge::RenderProcessHandle>();
    process = handle;
    const auto token = std::make_shared<scheduling::TaskControl>();
    work_.task(WorkTask::repairTask) = token;
    renderRepair(tool, true, false, handle, operation, token,
                 [this, handle, operation, title, success](const std::optional<RepairRender>& result) {
                     // The handle is the apply's identity: a cancelled apply never swaps the source.
                     if (work_.process(WorkProcess::repairApplyProcess) != handle) {
                         // Stopped with the session's work rather than by its own cancel: no apply
                         // runs any more, so the tools are free again (silently, as after a cancel).
                         if (!work_.process(WorkProcess::repairApplyProcess)) {
                             setIsRepairing(false);
                             setRepairingTool(std::nullopt);
                         }
                         return;
                     }
                     work_.process(WorkProcess::repairApplyProcess).reset();
                     work_.task(WorkTask::repairTask).reset();
                     setIsRepairing(false);
                     setRepairingTool(std::nullopt);
                     if (!result) {
                         setStatus(title + " failed.");
                         return;
                     }
                     if (const std::optional<double> removed = result->outcome.removedDB) {
                         modifyRepairRemovedDB([&](RepairRemovedLevels& levels) { levels[operation.tool] = *removed; });
                     }
                     commitAppliedRepair(operation, result->output, success);
                 });
}

void RepairJob::commitAppliedRepair(const model::RepairOperation& operation, const std::string& file,
                                    const std::string& status) {
    checkpoint();
    const std::optional<std::string> previous = repairedSourceURL_;
    repairUndoStack_.push_back(repairApplyURL(previous));
    setRepairedSourceURL(file);
    model::RepairHistoryEntry entry;
    entry.id = model::Uuid::random();
    entry.tool = operation.tool;
    entry.amount = operation.amount;
    entry.regionStart = std::min(operation.start, operation.end);
    entry.regionEnd = std::max(operation.start, operation.end);
    if (const auto found = repairRemovedDB_.find(operation.tool); found != repairRemovedDB_.end()) {
        entry.removedDB = found->second;
    }
    entry.date = model::Date::now();
    entry.previousSourceURL = repairApplyURL(previous);
    entry.operation = operation;
    modifyRepairHistory([&entry](std::vector<model::RepairHistoryEntry>& history) { history.push_back(entry); });
    pruneRepairHistoryIfNeeded();
    finishRepairSwap(status);
}

void RepairJob::cancelRepairApply() {
    if (!isRepairing_) return;
    if (std::shared_ptr<bridge::RenderProcessHandle>& process = work_.process(WorkProcess::repairApplyProcess)) {
        process->terminate();
        process.reset();
    }
    if (scheduling::TaskHandle& task = work_.task(WorkTask::repairTask)) {
        task->cancel();
        task.reset();
    }
    setIsRepairing(false);
    setRepairingTool(std::nullopt);
    setStatus("Repair cancelled. No audio was changed.");
}

}  // namespace velmar::document
