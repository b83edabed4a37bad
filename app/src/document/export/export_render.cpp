// The final render of an export: the current master handed back when it still matches every
// setting at the source rate, otherwise one engine render at the export rate into the private
// temporary folder, off the main thread, on values captured before it starts.
#include <QPointer>
#include <QThreadPool>

#include <filesystem>
#include <optional>
#include <utility>

#include "bridge/audio_decode.h"
#include "bridge/engine_runner.h"
#include "bridge/master_render_request.h"
#include "document/app_model.h"
#include "exporting/export_error.h"

namespace velmar::document {

namespace {

void exportRenderRemove(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

void ExportJob::renderFinalExportSource(std::shared_ptr<bridge::RenderProcessHandle> handle, std::stop_token stop,
                                       FinalExportDone done) {
    const auto input = effectiveInputURL();
    if (!input || !engine_) {
        done(model(), FinalExportResult{std::nullopt,
                                      std::make_exception_ptr(exporting::ExportError(1, EXPORT_NO_AUDIO))});
        return;
    }
    const model::ExportSampleRate rate = store_.exportSampleRate();
    if (rate == model::ExportSampleRate::source && masteredIsSourceRate_ && !pendingProcessedStemsDirectory_ &&
        isExportCurrent_ && masteredURL_ && report_) {
        const auto current = model().currentRenderFingerprintData();
        std::error_code missing;
        if (current && lastRenderedFingerprint_ && *current == *lastRenderedFingerprint_ &&
            std::filesystem::is_regular_file(*masteredURL_, missing)) {
            done(model(), FinalExportResult{FinalExportSource{*masteredURL_, *report_, masteredWave_, true}, nullptr});
            return;
        }
    }

    // The model's own render would install an older state over this one: stop it.
    if (auto& task = work_.task(WorkTask::renderTask)) task->cancel();
    if (auto& running = work_.process(WorkProcess::renderProcessHandle)) running->terminate(), running.reset();
    const uint64_t gen = ++renderGen_;

    std::string output;
    try {
        output = engine_->tempFolder().createFile("velmar_export_" + std::to_string(gen) + "_", ".wav").keep();
    } catch (const std::exception&) {
        done(model(), FinalExportResult{std::nullopt, std::current_exception()});
        return;
    }
    const auto stems = pendingProcessedStemsDirectory_;
    setPendingProcessedStemsDirectory(std::nullopt);
    const bridge::MasterRenderRequest request =
        bridge::makeMasterRenderRequest(liveSettings(), *input, output, model::sampleRateHz(rate), 0.0, stems);

    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, handle, stop, runner, request, output, done = std::move(done)] {
        FinalExportResult result;
        try {
            if (stop.stop_requested()) throw bridge::OperationCancelled();
            // Through the export's stop: a cancel then also ends a render the worker is answering.
            std::optional<model::MasterReport> answered;
            try {
                answered = runner->masterOn(runner->masterWorker(), request, stop,
                                            [handle](const std::shared_ptr<bridge::ChildProcess>& process) {
                                                handle->set(process);
                                            });
            } catch (...) {
                if (stop.stop_requested()) throw bridge::OperationCancelled();
                throw;
            }
            model::MasterReport report = std::move(*answered);
            if (stop.stop_requested()) throw bridge::OperationCancelled();
            playback::WaveformPeaks peaks = playback::WaveformExtractor::peaks(output, 900);
            result.source = FinalExportSource{output, std::move(report), std::move(peaks), false};
        } catch (...) {
            exportRenderRemove(output);
            result.error = std::current_exception();
        }
        if (!guard) {
            if (result.source) exportRenderRemove(output);
            return;
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, output, done, result = std::move(result)]() mutable {
                if (!guard) {
                    if (result.source) exportRenderRemove(output);
                    return;
                }
                done(*guard, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace velmar::document
