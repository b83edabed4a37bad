#pragma once
// The model's running work that no view watches: task handles, engine process handles and
// timers, each under its own name, so that cancelling a session's work can find all of it.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "bridge/render_process_handle.h"
#include "model/records/value_types.h"
#include "scheduling/scheduler.h"

namespace velmar::document {

enum class WorkTask : uint8_t {
    stereoStemEQTask, stereoStemEQInstallTask, stemSumRefreshTask, stemReloadTask, stemEQResetTask,
    staleBannerTask, stemPreviewTask, stemPreviewDebounce, albumTask, codecPreviewTask,
    codecPreviewAuditionTask, restorationScanTask, artifactScanTask, dynamicsMeasureConfirmTask, repairTask,
    repairPreviewTask, repairPreviewCrossfadeTask, repairPreviewLiveTask, repairSpectrogramTask,
    repairSpectrogramDebounce, repairZoomWaveTask, referenceAnalysisTask, analysisTask, sessionWaveformTask,
    masteredWavePreviewTask, transientStatusTask, renderTask, exportTask, exportProgressTask,
    count
};

enum class WorkProcess : uint8_t {
    stereoStemEQProcess, stemPreviewProcess, albumProcessHandle, codecPreviewHandle, restorationScanHandle,
    repairApplyProcess, noiseLearnProcess, clipDetectProcess, sourceCheckProcess, dynamicsMeasureProcess,
    artifactScanProcess, repairSpectrogramProcess, analysisProcessHandle, renderProcessHandle, exportProcessHandle,
    count
};

enum class WorkTimer : uint8_t { summingTimer, repairPreviewTimer, progressTimer, initialMasterProgressTimer, count };

class WorkRegistry {
public:
    scheduling::TaskHandle& task(WorkTask slot) { return tasks_[static_cast<size_t>(slot)]; }
    std::shared_ptr<bridge::RenderProcessHandle>& process(WorkProcess slot) {
        return processes_[static_cast<size_t>(slot)];
    }
    // A timer is a scheduled action's id on the model's scheduler.
    std::optional<uint64_t>& timer(WorkTimer slot) { return timers_[static_cast<size_t>(slot)]; }
    // The running stem repairs' engine processes, one per stem.
    std::map<model::Uuid, std::shared_ptr<bridge::RenderProcessHandle>>& stemRepairProcesses() {
        return stemRepairProcesses_;
    }

private:
    std::array<scheduling::TaskHandle, static_cast<size_t>(WorkTask::count)> tasks_{};
    std::array<std::shared_ptr<bridge::RenderProcessHandle>, static_cast<size_t>(WorkProcess::count)> processes_{};
    std::array<std::optional<uint64_t>, static_cast<size_t>(WorkTimer::count)> timers_{};
    std::map<model::Uuid, std::shared_ptr<bridge::RenderProcessHandle>> stemRepairProcesses_;
};

}  // namespace velmar::document
