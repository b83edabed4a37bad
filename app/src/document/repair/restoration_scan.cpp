// The restoration scan of the working source: one engine run off the main thread that lists
// likely defects as findings, and the findings reviewed, applied or skipped. Nothing is repaired
// by the scan itself: a finding is applied as an ordinary apply of its tool.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "document/core/work_errors.h"

namespace velmar::document {

namespace {

// A finding's span is reviewed with this much of the song on either side, seconds.
constexpr double RESTORATION_FINDING_MARGIN_SEC = 0.025;

// Numbers that can be shown and repaired: a span inside the scanned file, start before end, and a
// confidence between 0 and 1.
bool restorationFindingMakesSense(const model::RepairFinding& f, double duration) {
    if (!std::isfinite(f.start) || !std::isfinite(f.end) || !std::isfinite(f.confidence) || !std::isfinite(f.amount)) {
        return false;
    }
    return f.start >= 0.0 && f.start < f.end && f.end <= duration && f.confidence >= 0.0 && f.confidence <= 1.0;
}

bool restorationSameFinding(const model::RepairFinding& a, const model::RepairFinding& b) {
    return a.tool == b.tool && a.start == b.start && a.end == b.end;
}

}  // namespace

void RepairJob::scanForRestoration() {
    const std::optional<std::string> source = effectiveInputURL();
    if (!engine_ || !source || isRepairing_) return;
    // A newer scan replaces a running one; the old result is dropped by its handle.
    scheduling::TaskHandle& task = work_.task(WorkTask::restorationScanTask);
    if (task) task->cancel();
    std::shared_ptr<bridge::RenderProcessHandle>& held = work_.process(WorkProcess::restorationScanHandle);
    if (held) held->terminate();
    const auto handle = std::make_shared<bridge::RenderProcessHandle>();
    held = handle;
    const auto token = std::make_shared<scheduling::TaskControl>();
    task = token;
    setIsScanningRepairs(true);
    setStatus("Scanning the source for restoration candidates\u2026");

    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    const std::string path = *source;
    QThreadPool::globalInstance()->start([guard, runner, path, handle, token] {
        std::optional<model::RepairScanReport> report;
        std::string failure;
        try {
            report = runner->scanRepairs(path, [handle](const std::shared_ptr<bridge::ChildProcess>& process) {
                handle->set(process);
            });
        } catch (...) {
            failure = errorDescription(std::current_exception());
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, handle, token, path, report = std::move(report), failure = std::move(failure)] {
                if (guard) guard->restorationScanLanded(handle, token, path, report, failure);
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::restorationScanLanded(const std::shared_ptr<bridge::RenderProcessHandle>& handle,
                                      const scheduling::TaskHandle& token, const std::optional<std::string>& scanned,
                                      const std::optional<model::RepairScanReport>& report,
                                      const std::string& failure) {
    std::shared_ptr<bridge::RenderProcessHandle>& held = work_.process(WorkProcess::restorationScanHandle);
    const bool current = held == handle;
    // Only the model's own scan ends the scanning state; a replaced or cancelled one is silent.
    const auto endScan = [&] {
        held.reset();
        scheduling::TaskHandle& task = work_.task(WorkTask::restorationScanTask);
        if (task == token) task.reset();
        setIsScanningRepairs(false);
    };
    if (!report) {
        if (!current) return;
        endScan();
        setStatus("Repair scan failed: " + failure);
        return;
    }
    if (token->cancelled() || !current) return;
    if (effectiveInputURL() != scanned) {
        // Made on audio that is no longer the working source: nothing to show for it.
        endScan();
        return;
    }
    std::vector<model::RepairFinding> kept;
    for (const model::RepairFinding& finding : report->events) {
        if (restorationFindingMakesSense(finding, report->duration)) kept.push_back(finding);
    }
    const size_t count = kept.size();
    setRepairFindings(std::move(kept));
    setRepairScanSource(scanned);
    setRepairScanCapped(report->capped);
    endScan();
    // The count alone decides the wording, one included.
    setStatus(count > 0 ? "Review " + std::to_string(count) + " restoration candidates."
                        : std::string("No confident restoration candidates found."));
}

bool RepairJob::restorationFindingsAreCurrent() const { return repairScanSource_ == effectiveInputURL(); }

void RepairJob::reviewRestorationFinding(const model::RepairFinding& finding, bool preview) {
    if (!restorationFindingsAreCurrent() || isRepairing_) return;
    stopRepairPreview(false);
    checkpoint();
    store_.setRepairSelectionStart(std::max(finding.start - RESTORATION_FINDING_MARGIN_SEC, 0.0));
    store_.setRepairSelectionEnd(std::min(finding.end + RESTORATION_FINDING_MARGIN_SEC, repairAudioDuration()));
    setRepairAmount(finding.tool, finding.amount);
    // The scan does not name the hum's frequency: the engine finds it.
    if (finding.tool == model::RepairTool::deHum && store_.deHumBaseMode() != model::DeHumBaseMode::adaptive) {
        store_.setDeHumBaseMode(model::DeHumBaseMode::adaptive);
    }
    store_.setRepairDeltaTool(std::nullopt);
    zoomRepairToSelection();
    if (preview) previewRepair(finding.tool);
}

void RepairJob::applyRestorationFinding(const model::RepairFinding& finding) {
    if (!restorationFindingsAreCurrent() || isRepairing_) return;
    const std::vector<model::RepairFinding>& listed = repairFindings_;
    if (std::none_of(listed.begin(), listed.end(),
                     [&finding](const model::RepairFinding& f) { return restorationSameFinding(f, finding); })) {
        return;
    }
    reviewRestorationFinding(finding, false);
    applyRepair(finding.tool);
}

std::optional<model::RepairFinding> RepairJob::skipRestorationFinding(const model::RepairFinding& finding) {
    stopRepairPreview(false);
    std::vector<model::RepairFinding> findings = repairFindings_;
    const auto found = std::find_if(findings.begin(), findings.end(),
                                    [&finding](const model::RepairFinding& f) { return restorationSameFinding(f, finding); });
    if (found == findings.end()) return std::nullopt;
    const size_t index = static_cast<size_t>(found - findings.begin());
    findings.erase(found);
    setRepairFindings(findings);
    if (findings.empty()) return std::nullopt;
    const model::RepairFinding next = findings[std::min(index, findings.size() - 1)];
    reviewRestorationFinding(next, false);
    return next;
}

}  // namespace velmar::document
