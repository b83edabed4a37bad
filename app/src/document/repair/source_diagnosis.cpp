// The diagnoses of the working source that feed the repair tools: the source check (stereo
// alignment and source quality, measured together), arming the detected alignment as the
// correction the alignment repair applies, and the dynamics measurement behind Uncompress. Each
// result keeps the path it was measured on; a result that lands after the source changed is kept
// under its own path (so it reads as stale) and the measurement runs again on the new source.
#include <QPointer>
#include <QThreadPool>

#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "bridge/engine_runner.h"
#include "document/app_model.h"

namespace velmar::document {

namespace {

// A timing offset smaller than this is no offset: arming or clearing treats it as 0.
constexpr double ALIGNMENT_MIN_DELAY_SAMPLES = 0.01;
// How long a freshly landed dynamics measurement stays highlighted.
constexpr double DYNAMICS_LANDED_HIGHLIGHT_SEC = 1.8;

}  // namespace

std::shared_ptr<bridge::RenderProcessHandle> RepairJob::startDiagnosisProcess(WorkProcess slot) {
    std::shared_ptr<bridge::RenderProcessHandle>& held = work_.process(slot);
    if (held) held->terminate();
    held = std::make_shared<bridge::RenderProcessHandle>();
    return held;
}

bridge::RegisterProcess RepairJob::diagnosisRegistrar(const std::shared_ptr<bridge::RenderProcessHandle>& handle) {
    return [handle](const std::shared_ptr<bridge::ChildProcess>& process) { handle->set(process); };
}

bool RepairJob::diagnosisLanded(WorkProcess slot, const std::shared_ptr<bridge::RenderProcessHandle>& handle,
                                uint64_t session) {
    std::shared_ptr<bridge::RenderProcessHandle>& held = work_.process(slot);
    const bool current = held == handle;
    if (current) held.reset();
    return current && !handle->cancelled() && session == sessionGeneration_;
}

void RepairJob::cancelRepairDiagnoses() {
    for (const WorkProcess slot : {WorkProcess::noiseLearnProcess, WorkProcess::clipDetectProcess,
                                   WorkProcess::sourceCheckProcess, WorkProcess::dynamicsMeasureProcess,
                                   WorkProcess::artifactScanProcess, WorkProcess::repairSpectrogramProcess}) {
        std::shared_ptr<bridge::RenderProcessHandle>& held = work_.process(slot);
        if (held) held->terminate();
        held.reset();
    }
    store_.setDeNoiseIsLearning(false);
    store_.setDeClipSuggestBusy(false);
    store_.setIsCheckingSource(false);
    store_.setIsMeasuringDynamics(false);
    store_.setIsScanningArtifacts(false);
    store_.setRepairSpectrogramLoading(false);
}

void RepairJob::analyzeSource() {
    const std::optional<std::string> source = effectiveInputURL();
    if (!engine_ || !source || store_.isCheckingSource()) return;
    store_.setIsCheckingSource(true);
    const std::string path = *source;
    const auto handle = startDiagnosisProcess(WorkProcess::sourceCheckProcess);
    const uint64_t session = sessionGeneration_;
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, runner, path, handle, session] {
        // One failing measurement gives no report for it and does not stop the other.
        std::optional<model::AlignmentReport> alignment;
        std::optional<model::SourceCheckReport> quality;
        try {
            alignment = runner->analyzeAlignment(path, diagnosisRegistrar(handle));
        } catch (const std::exception&) {
            alignment.reset();
        }
        try {
            // One handle holds one child at a time: the second run takes the slot over.
            if (handle->cancelled()) throw std::runtime_error("cancelled");
            quality = runner->sourceCheck(path, diagnosisRegistrar(handle));
        } catch (const std::exception&) {
            quality.reset();
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, path, alignment = std::move(alignment), quality = std::move(quality), handle, session] {
                if (guard) guard->sourceAnalysisLanded(path, alignment, quality, handle, session);
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::sourceAnalysisLanded(const std::string& path, const std::optional<model::AlignmentReport>& alignment,
                                     const std::optional<model::SourceCheckReport>& quality,
                                     const std::shared_ptr<bridge::RenderProcessHandle>& handle, uint64_t session) {
    if (!diagnosisLanded(WorkProcess::sourceCheckProcess, handle, session)) return;
    store_.setIsCheckingSource(false);
    if (!alignment || !quality) {
        // The two reports describe one source together: half a check replaces neither.
        setStatus("Could not analyse the source.");
        return;
    }
    store_.setAlignmentReport(alignment);
    store_.setAlignmentReportSource(path);
    store_.setSourceCheckReport(quality);
    store_.setSourceCheckSource(path);
    if (effectiveInputURL() != std::optional<std::string>(path)) analyzeSource();
}

void RepairJob::armDetectedAlignment() {
    const std::optional<model::AlignmentReport>& report = store_.alignmentReport();
    if (!report) return;
    const bool flip = report->polarityInverted;
    const double delay = std::abs(report->delaySamples) >= ALIGNMENT_MIN_DELAY_SAMPLES ? report->delaySamples : 0.0;
    checkpoint();
    store_.setAlignFlipPolarity(flip);
    store_.setAlignDelaySamples(delay);
}

void RepairJob::clearArmedAlignment() {
    if (!store_.alignFlipPolarity() && std::abs(store_.alignDelaySamples()) < ALIGNMENT_MIN_DELAY_SAMPLES) return;
    checkpoint();
    store_.setAlignFlipPolarity(false);
    store_.setAlignDelaySamples(0.0);
}

void RepairJob::measureDynamics() {
    const std::optional<std::string> source = effectiveInputURL();
    if (!engine_ || !source || store_.isMeasuringDynamics()) return;
    store_.setIsMeasuringDynamics(true);
    const std::string path = *source;
    const auto handle = startDiagnosisProcess(WorkProcess::dynamicsMeasureProcess);
    const uint64_t session = sessionGeneration_;
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, runner, path, handle, session] {
        std::optional<model::DynamicsReport> report;
        try {
            report = runner->measureDynamics(path, diagnosisRegistrar(handle));
        } catch (const std::exception&) {
            report.reset();  // a run or decode failure counts as no report
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, path, report = std::move(report), handle, session] {
                if (guard) guard->dynamicsMeasurementLanded(path, report, handle, session);
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::dynamicsMeasurementLanded(const std::string& path, const std::optional<model::DynamicsReport>& report,
                                          const std::shared_ptr<bridge::RenderProcessHandle>& handle,
                                          uint64_t session) {
    if (!diagnosisLanded(WorkProcess::dynamicsMeasureProcess, handle, session)) return;
    store_.setIsMeasuringDynamics(false);
    if (!report) {
        setStatus("Could not measure dynamics.");
        return;
    }
    setDynamicsReport(report);
    store_.setDynamicsReportSource(path);
    confirmDynamicsMeasurement();
    if (effectiveInputURL() != std::optional<std::string>(path)) measureDynamics();
}

void RepairJob::confirmDynamicsMeasurement() {
    scheduling::TaskHandle& task = work_.task(WorkTask::dynamicsMeasureConfirmTask);
    if (task) task->cancel(), task.reset();
    store_.setDynamicsMeasureJustLanded(true);
    auto token = std::make_shared<scheduling::TaskControl>();
    task = token;
    std::weak_ptr<AppModel*> weak = life_;
    services_.scheduler->schedule(DYNAMICS_LANDED_HIGHLIGHT_SEC, [weak, token] {
        const auto life = weak.lock();
        if (!life || token->cancelled()) return;
        AppModel& m = **life;
        if (m.work_.task(WorkTask::dynamicsMeasureConfirmTask) == token) {
            m.work_.task(WorkTask::dynamicsMeasureConfirmTask).reset();
        }
        m.store_.setDynamicsMeasureJustLanded(false);
    });
}

bool RepairJob::dynamicsReportIsCurrent() const {
    return dynamicsReport_.has_value() && store_.dynamicsReportSource() == effectiveInputURL();
}

bool RepairJob::sourceAnalysisIsCurrent() const {
    const std::optional<std::string> input = effectiveInputURL();
    return store_.alignmentReport().has_value() && store_.alignmentReportSource() == input &&
           store_.sourceCheckReport().has_value() && store_.sourceCheckSource() == input;
}

}  // namespace velmar::document
