// The repair history replayed: a list of operations rendered again, one after another, from the
// audio the first of them started from, the result installed as the new history and working
// source; the operation edit that ends in a replay.
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/audio_decode.h"
#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "document/core/work_errors.h"
#include "document/repair/repair_recipe.h"

namespace velmar::document {

namespace {

constexpr const char* REPLAY_OUTSIDE_MESSAGE = "The repair range is outside this track.";
constexpr const char* REPLAY_DONE_MESSAGE = "Repair history updated. Later repairs were rebuilt.";
constexpr const char* REPLAY_CANCELLED_MESSAGE = "Repair update cancelled.";
constexpr const char* REPLAY_FAILED_PREFIX = "Repair update failed: ";

void repairReplayDelete(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::optional<QUrl> repairReplayURL(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(*path));
}

std::optional<std::string> repairReplayPath(const std::optional<QUrl>& url) {
    if (!url || url->isEmpty()) return std::nullopt;
    return url->isLocalFile() ? url->toLocalFile().toStdString() : url->path().toStdString();
}

}  // namespace

// One replay: what it captured when it started and what it has built so far.
struct RepairJob::RepairReplayRun {
    std::vector<model::RepairOperation> operations;  // validated, in history order
    std::string input;                               // the loaded input
    std::optional<std::string> effective;            // the working source when it started
    std::shared_ptr<const bridge::EngineRunner> engine;
    std::shared_ptr<bridge::RenderProcessHandle> handle;
    scheduling::TaskHandle token;
    uint64_t session = 0;
    std::string folder;
    size_t next = 0;
    std::string current;  // the file the next operation starts from
    std::vector<model::RepairHistoryEntry> entries;
    std::vector<std::string> created;  // this replay's outputs, deleted unless installed
};

void RepairJob::updateRepairOperation(const model::RepairOperation& operation) {
    std::vector<model::RepairOperation> operations;
    for (const model::RepairHistoryEntry& entry : repairHistory_) {
        if (!entry.operation) return;
        operations.push_back(*entry.operation);
    }
    const auto found = std::find_if(operations.begin(), operations.end(),
                                    [&operation](const model::RepairOperation& op) { return op.id == operation.id; });
    if (found == operations.end()) return;
    *found = operation;
    rebuildRepairHistory(operations);
}

void RepairJob::rebuildRepairHistory(const std::vector<model::RepairOperation>& operations) {
    if (!engine_ || !inputURL_ || isRepairing_ || operations.size() > REPAIR_HISTORY_LIMIT) return;
    const double duration = repairAudioDuration();
    auto run = std::make_shared<RepairReplayRun>();
    for (const model::RepairOperation& op : operations) {
        std::optional<model::RepairOperation> valid = op.validated(duration);
        if (!valid) {
            setStatus(REPLAY_OUTSIDE_MESSAGE);
            return;
        }
        run->operations.push_back(std::move(*valid));
    }
    run->folder = model().renderFolder();
    if (run->folder.empty()) {
        setStatus(std::string(REPLAY_FAILED_PREFIX) + "Velmar's temporary folder could not be created.");
        return;
    }
    run->input = *inputURL_;
    const std::optional<std::string> baseline =
        repairHistory_.empty() ? std::nullopt : repairReplayPath(repairHistory_.front().previousSourceURL);
    run->current = baseline.value_or(run->input);
    run->effective = effectiveInputURL();
    run->engine = engine_;
    run->session = sessionGeneration_;

    cancelRestorationScan();
    stopRepairPreview(false);
    std::shared_ptr<bridge::RenderProcessHandle>& process = work_.process(WorkProcess::repairApplyProcess);
    if (process) process->terminate();
    run->handle = std::make_shared<bridge::RenderProcessHandle>();
    process = run->handle;
    scheduling::TaskHandle& task = work_.task(WorkTask::repairTask);
    if (task) task->cancel();
    run->token = std::make_shared<scheduling::TaskControl>();
    task = run->token;
    setIsRepairing(true);
    setStatus("Rebuilding " + std::to_string(operations.size()) + " repair steps\u2026");
    repairReplayNext(run);
}

void RepairJob::repairReplayNext(const std::shared_ptr<RepairReplayRun>& run) {
    while (run->next < run->operations.size()) {
        if (run->token->cancelled() || run->handle->cancelled()) return repairReplayEnd(run, nullptr);
        const model::RepairOperation& op = run->operations[run->next++];
        model::RepairHistoryEntry entry;
        entry.id = op.id;
        entry.tool = op.tool;
        entry.amount = op.amount;
        entry.regionStart = op.start;
        entry.regionEnd = op.end;
        entry.previousSourceURL =
            run->current == run->input ? std::nullopt : repairReplayURL(std::optional<std::string>(run->current));
        entry.operation = op;
        if (!op.enabled || !repairAmountCounts(op.amount)) {
            // Recorded in its place, rendering nothing: the next operation starts from the same audio.
            entry.date = model::Date::now();
            run->entries.push_back(std::move(entry));
            continue;
        }
        const std::string output =
            (std::filesystem::path(run->folder) / ("velmar_repair_" + model::Uuid::random().text() + ".wav")).string();
        // Listed before the engine starts: a cancel deletes it, and no prune of the folder
        // removes an intermediate the next step reads.
        run->created.push_back(output);
        repairRenderOutputs_.insert(output);
        model::RepairRenderParams params = op.params;
        // The threshold measured on the original audio; the engine derives one from the file it reads.
        if (op.tool == model::RepairTool::unCompress) params.uncompressThresholdDB.reset();
        const std::string source = run->current;
        const double start = op.start;
        const double end = op.end;
        QPointer<AppModel> guard(&model());
        QThreadPool::globalInstance()->start([guard, run, entry, source, output, start, end, params] {
            std::optional<double> removed;
            std::exception_ptr failure;
            try {
                const std::shared_ptr<bridge::RenderProcessHandle> handle = run->handle;
                removed = run->engine
                              ->repair(source, output, start, end, params,
                                       [handle](const std::shared_ptr<bridge::ChildProcess>& process) {
                                           handle->set(process);
                                       })
                              .removedDB;
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(
                QThreadPool::globalInstance(),
                [guard, run, entry, output, removed, failure]() mutable {
                    if (!guard) {
                        // Nothing will ever own the files without the model.
                        for (const std::string& file : run->created) repairReplayDelete(file);
                        return;
                    }
                    if (failure) return guard->repairReplayEnd(run, failure);
                    entry.removedDB = removed;
                    entry.date = model::Date::now();
                    run->entries.push_back(std::move(entry));
                    run->current = output;
                    guard->repairReplayNext(run);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    repairReplayFinish(run);
}

void RepairJob::repairReplayFinish(const std::shared_ptr<RepairReplayRun>& run) {
    // A cancelled job, one the model no longer runs, another session or another working source:
    // the result is not installed.
    if (run->token->cancelled() || run->handle->cancelled() ||
        work_.process(WorkProcess::repairApplyProcess) != run->handle || run->session != sessionGeneration_ ||
        effectiveInputURL() != run->effective) {
        return repairReplayEnd(run, nullptr);
    }
    for (const std::string& file : run->created) repairRenderOutputs_.erase(file);
    checkpoint();
    setRepairedSourceURL(run->current == run->input ? std::nullopt : std::optional<std::string>(run->current));
    repairUndoStack_.clear();
    for (const model::RepairHistoryEntry& entry : run->entries) repairUndoStack_.push_back(entry.previousSourceURL);
    setRepairHistory(run->entries);
    store_.setRepairHistoryNeedsReplay(false);
    work_.process(WorkProcess::repairApplyProcess).reset();
    if (work_.task(WorkTask::repairTask) == run->token) work_.task(WorkTask::repairTask).reset();
    setIsRepairing(false);
    finishRepairSwap(REPLAY_DONE_MESSAGE);
}

void RepairJob::repairReplayEnd(const std::shared_ptr<RepairReplayRun>& run, const std::exception_ptr& failure) {
    for (const std::string& file : run->created) {
        repairReplayDelete(file);
        repairRenderOutputs_.erase(file);
    }
    std::shared_ptr<bridge::RenderProcessHandle>& process = work_.process(WorkProcess::repairApplyProcess);
    if (process != run->handle) {
        // Ended with the session's work rather than by its own cancel: no repair job runs any
        // more, so the tools are free again, silently, as after a cancel.
        if (!process) setIsRepairing(false);
        return;
    }
    const bool cancelled = !failure || isCancellation(failure) || run->token->cancelled() || run->handle->cancelled();
    process.reset();
    if (work_.task(WorkTask::repairTask) == run->token) work_.task(WorkTask::repairTask).reset();
    setIsRepairing(false);
    setStatus(cancelled ? std::string(REPLAY_CANCELLED_MESSAGE) : REPLAY_FAILED_PREFIX + errorDescription(failure));
}

}  // namespace velmar::document
