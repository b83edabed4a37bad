// The spectrogram of the repair view's visible window: a debounced engine request whose result
// lands only while the window, the switch and the working source still match it.
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/engine_runner.h"
#include "document/app_model.h"

namespace velmar::document {

namespace {

// The grid is the same at every zoom, so the picture keeps its size.
constexpr int SPECTROGRAM_FREQ_ROWS = 140;
constexpr int SPECTROGRAM_TIME_COLUMNS = 320;
// A zoom or pan gesture settles before the engine is asked, so only its last step is drawn.
constexpr double SPECTROGRAM_DEBOUNCE_SEC = 0.2;
// A window this short (or shorter) has nothing worth drawing.
constexpr double SPECTROGRAM_MIN_WINDOW_SEC = 0.01;

}  // namespace

void RepairJob::scheduleRepairSpectrogram() {
    scheduling::TaskHandle& debounce = work_.task(WorkTask::repairSpectrogramDebounce);
    if (debounce) debounce->cancel(), debounce.reset();
    if (store_.repairMode() && store_.repairShowSpectrogram() && player_->duration() > SPECTROGRAM_MIN_WINDOW_SEC) {
        if (repairSpectrogramSignature_ == std::optional<std::string>(repairSpectroSignature()) && repairSpectrogram()) {
            return;
        }
        store_.setRepairSpectrogramLoading(true);
        auto token = std::make_shared<scheduling::TaskControl>();
        debounce = token;
        std::weak_ptr<AppModel*> weak = life_;
        services_.scheduler->schedule(SPECTROGRAM_DEBOUNCE_SEC, [weak, token] {
            const auto life = weak.lock();
            if (!life || token->cancelled()) return;
            AppModel& m = **life;
            if (m.work_.task(WorkTask::repairSpectrogramDebounce) == token) {
                m.work_.task(WorkTask::repairSpectrogramDebounce).reset();
            }
            m.refreshRepairSpectrogram();
        });
        return;
    }
    scheduling::TaskHandle& task = work_.task(WorkTask::repairSpectrogramTask);
    if (task) task->cancel(), task.reset();
    std::shared_ptr<bridge::RenderProcessHandle>& process = work_.process(WorkProcess::repairSpectrogramProcess);
    if (process) process->terminate(), process.reset();
    setRepairSpectrogram(std::nullopt);
    repairSpectrogramSignature_.reset();
    store_.setRepairSpectrogramLoading(false);
}

void RepairJob::refreshRepairSpectrogram() {
    const std::optional<std::string> source = effectiveInputURL();
    if (!engine_ || !source) return;
    const auto [start, end] = repairSpectroWindowSec();
    if (!store_.repairMode() || !store_.repairShowSpectrogram() || !(end - start > SPECTROGRAM_MIN_WINDOW_SEC)) return;
    const std::string signature = repairSpectroSignature();
    repairSpectrogramSignature_ = signature;
    store_.setRepairSpectrogramLoading(true);
    scheduling::TaskHandle& task = work_.task(WorkTask::repairSpectrogramTask);
    if (task) task->cancel(), task.reset();
    auto token = std::make_shared<scheduling::TaskControl>();
    task = token;
    const auto handle = startDiagnosisProcess(WorkProcess::repairSpectrogramProcess);
    const uint64_t session = sessionGeneration_;
    const std::string path = *source;
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, runner, path, start, end, signature, token, handle, session] {
        // Any failure on the way (input, engine, JSON, Base64, grid size, picture) is no result.
        std::optional<model::RepairSpectrogram> result;
        try {
            const std::optional<bridge::EngineRunner::SpectrogramData> data =
                runner->repairSpectrogram(path, start, end, SPECTROGRAM_FREQ_ROWS, SPECTROGRAM_TIME_COLUMNS,
                                          diagnosisRegistrar(handle));
            if (data) {
                if (std::optional<model::RepairSpectrogram::Image> image =
                        model::RepairSpectrogram::makeImage(data->nFreq, data->nTime, data->cells)) {
                    result = model::RepairSpectrogram{std::move(*image), data->fMin, data->fMax, data->minDB,
                                                      data->maxDB,       start,       end};
                }
            }
        } catch (const std::exception&) {
            result.reset();
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, result = std::move(result), signature, token, handle, session] {
                if (guard) guard->repairSpectrogramLanded(result, signature, token, handle, session);
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::repairSpectrogramLanded(const std::optional<model::RepairSpectrogram>& result,
                                        const std::string& signature, const scheduling::TaskHandle& token,
                                        const std::shared_ptr<bridge::RenderProcessHandle>& handle,
                                        uint64_t session) {
    const bool landed = diagnosisLanded(WorkProcess::repairSpectrogramProcess, handle, session);
    if (!landed || token->cancelled()) return;
    scheduling::TaskHandle& task = work_.task(WorkTask::repairSpectrogramTask);
    if (task == token) task.reset();
    // The window, the switch or the source moved on (a newer request may not have started yet):
    // this picture shows something else.
    if (repairSpectrogramSignature_ != std::optional<std::string>(signature) || repairSpectroSignature() != signature) {
        return;
    }
    setRepairSpectrogram(result);
    store_.setRepairSpectrogramLoading(false);
}

}  // namespace velmar::document
