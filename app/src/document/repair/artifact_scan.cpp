// The artifact scan of the working source: one engine run off the main thread whose report maps
// the generation and codec artifacts the polish and the repair tools then treat.
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "document/core/work_errors.h"

namespace velmar::document {

namespace {

// A kind whose whole-track score reaches this is enabled for the polish by the scan.
constexpr double ARTIFACT_KIND_ENABLE_SCORE = 0.24;
constexpr double ARTIFACT_STATUS_SEC = 3.2;

}  // namespace

bool RepairJob::artifactAnalysisIsCurrent() const {
    return store_.artifactReport().has_value() && store_.artifactReportSource() == effectiveInputURL();
}

void RepairJob::scanArtifacts() {
    const std::optional<std::string> source = effectiveInputURL();
    if (!engine_ || !source || store_.isScanningArtifacts()) return;
    scheduling::TaskHandle& task = work_.task(WorkTask::artifactScanTask);
    if (task) task->cancel(), task.reset();
    store_.setIsScanningArtifacts(true);
    const std::string path = *source;
    auto token = std::make_shared<scheduling::TaskControl>();
    task = token;
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, token, runner, path] {
        std::optional<model::ArtifactReport> report;
        std::string failure;
        try {
            report = runner->scanArtifacts(path);
        } catch (...) {
            failure = errorDescription(std::current_exception());
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, token, path, report = std::move(report), failure = std::move(failure)] {
                if (guard) guard->artifactScanLanded(token, path, report, failure);
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::artifactScanLanded(const scheduling::TaskHandle& token, const std::string& path,
                                   const std::optional<model::ArtifactReport>& report, const std::string& failure) {
    // A cancelled scan (the session's work ended) changes nothing.
    if (token->cancelled()) return;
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
                           : "Artifact scan complete: " + std::to_string(report->findings.size()) + " moments mapped.",
                       ARTIFACT_STATUS_SEC);
}

}  // namespace velmar::document
