// The all-formats export: the export road's one final render, installed as the master, then
// every chosen format encoded and checked strictly in order into a private package folder, and
// the folder packed as one ZIP placed atomically at the user's destination. Each step that lands
// later first checks that the export's handle is still the model's, so a cancelled or replaced
// export changes nothing. The package folder goes when the export ends, whichever way.
#include <sys/stat.h>

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "bridge/audio_decode.h"
#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "document/core/work_errors.h"
#include "exporting/export_error.h"
#include "exporting/export_package.h"
#include "exporting/export_placement.h"
#include "exporting/export_verification.h"
#include "exporting/zip_package.h"
#include "model/records/value_types.h"

namespace velmar::document {

// What one step off the main thread gives back.
struct ExportJob::AllFormatsOutcome {
    std::optional<bridge::ExportQualityAssessment> assessment;
    bool cancelled = false;
    bool failed = false;
    std::string failure;
    std::shared_ptr<exporting::StagedZipPackage> archive;  // the packed ZIP, not yet placed
};

// Everything one all-formats export carries from step to step. A background step reads only
// the values captured before the first format (and, for the ZIP, the file names once every
// format is checked); the main thread keeps the rest.
struct ExportJob::AllFormatsRun {
    std::shared_ptr<bridge::RenderProcessHandle> handle;
    scheduling::TaskHandle token;
    std::stop_token stop;
    std::string zip;
    std::vector<model::ExportFormat> formats;
    std::string baseName;       // made safe
    std::string exportsName;    // baseName + "_exports": the archive's top folder
    std::string packageFolder;  // in the private temporary folder
    // The formats' files are parts of the ZIP, which alone is synced where it lands.
    std::optional<exporting::UnsyncedWorkFolder> unsynced;
    AllFormatsEncodeStep encode;
    // Captured once the render is installed.
    std::string rendered;
    model::Analysis expected;
    model::DitherMode dither = model::DitherMode::off;
    double ceiling = 0.0;
    std::shared_ptr<const bridge::EngineRunner> engine;
    // What the checked formats gave so far.
    std::size_t index = 0;
    std::vector<std::string> fileNames;
    std::vector<exporting::FinishedExportReview> reviews;
    std::vector<std::string> warnings;
    // The work runs ahead of what the user is shown: the next format's encode starts as soon as
    // one format is checked, while the progress still glides toward it, and its outcome waits
    // here until that format's stage is on screen, so the texts, the progress and the end
    // states come in the order they always did.
    std::size_t started = 0;  // formats whose work has begun
    bool shown = false;       // the stage of format `index` is on screen
    std::optional<AllFormatsOutcome> arrived;  // the outcome of format `index`, not yet taken
    // The ZIP likewise: packed beside the last glide, placed once its stage is on screen.
    bool zipShown = false;
    std::optional<AllFormatsOutcome> packed;

    std::string exportsFolder() const { return packageFolder + "/" + exportsName; }
    void removePackage() const {
        if (packageFolder.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(packageFolder, ignored);
    }
    // The last holder (a background step still winding down after a cancel) removes it too.
    ~AllFormatsRun() { removePackage(); }
};

namespace {

// Runs `work` off the main thread, then `land` on the main thread while the model lives.
template <class Work, class Land>
void allFormatsOffMainThread(AppModel* model, Work work, Land land) {
    QPointer<AppModel> guard(model);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), land = std::move(land)]() mutable {
        auto outcome = work();
        if (!guard) return;
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, land = std::move(land), outcome = std::move(outcome)]() mutable {
                if (guard) land(*guard, std::move(outcome));
            },
            Qt::QueuedConnection);
    });
}

// One step of the ZIP off the main thread: a cancellation before or during it, or its failure,
// as the outcome tells them.
template <class Outcome, class Step>
void allFormatsZipStep(Outcome& outcome, const std::stop_token& stop, Step step) {
    try {
        if (stop.stop_requested()) throw bridge::OperationCancelled();
        step();
    } catch (const bridge::OperationCancelled&) {
        outcome.cancelled = true;
    } catch (const std::exception& error) {
        outcome.cancelled = stop.stop_requested();
        outcome.failed = true;
        outcome.failure = error.what();
    }
}

}  // namespace

AppModel::AllFormatsEncodeStep ExportJob::allFormatsEncodeStep() const {
    return [](model::ExportFormat format, const std::string& source, const std::string& destination,
              const model::Analysis& expected, double ceilingDBTP, model::DitherMode dither,
              const model::ExportMetadata& metadata, const bridge::EngineRunner* engine,
              const bridge::RegisterProcess& registerProcess, std::stop_token stop) {
        return exporting::encodeAndVerifyExport(format, source, destination, expected, ceilingDBTP, dither, metadata,
                                                engine, registerProcess, stop);
    };
}

void ExportJob::exportAll(const std::string& zip, const std::string& baseName,
                         const std::vector<model::ExportFormat>& formats) {
    if (!inputURL_ || !engine_ || isExporting_ || formats.empty()) return;
    if (auto& task = work_.task(WorkTask::exportTask)) task->cancel(), task.reset();
    if (auto& task = work_.task(WorkTask::exportProgressTask)) task->cancel(), task.reset();
    if (auto& leftover = work_.process(WorkProcess::exportProcessHandle)) leftover->terminate();
    exportStop_.request_stop();
    exportStop_ = std::stop_source();

    auto run = std::make_shared<AllFormatsRun>();
    run->handle = std::make_shared<bridge::RenderProcessHandle>();
    run->token = std::make_shared<scheduling::TaskControl>();
    run->stop = exportStop_.get_token();
    run->zip = zip;
    run->formats = formats;
    run->baseName = exporting::packageBaseName(baseName);
    run->exportsName = run->baseName + std::string(exporting::PACKAGE_EXPORTS_SUFFIX);
    run->encode = allFormatsEncodeStep();
    work_.process(WorkProcess::exportProcessHandle) = run->handle;

    setIsWorking(true);
    setIsExporting(true);
    setExportProgress(0.08);
    setExportStage(EXPORT_PREPARING_STAGE);
    setExportFormatLabel(exporting::packageFormatLabel(formats.size()));
    setExportFileName(std::filesystem::path(zip).filename().string());
    setExportSuccessMessage(std::nullopt);
    setExportCompletion(std::nullopt);
    setExportQualityWarning(std::nullopt);
    setFinishedExportReviews({});
    setStatus(EXPORT_RENDERING_STATUS);
    setErrorMessage(std::nullopt);

    work_.task(WorkTask::exportTask) = run->token;
    later([run](AppModel& m) { m.exportAllRenderStep(run); });
}

void ExportJob::exportAllRenderStep(std::shared_ptr<AllFormatsRun> run) {
    if (run->token->cancelled() || !isCurrentExport(run->handle)) return;
    setExportProgress(std::max(exportProgress_, 0.18));
    setExportStage(EXPORT_RENDERING_STAGE);
    startExportRenderProgress();
    renderFinalExportSource(run->handle, run->stop, [run](AppModel& m, FinalExportResult r) {
        m.exportAllRendered(run, std::move(r));
    });
}

void ExportJob::exportAllRendered(std::shared_ptr<AllFormatsRun> run, FinalExportResult result) {
    std::optional<FinalExportSource> installed = installExportRender(run->handle, run->token, run->stop,
                                                                     std::move(result));
    if (!installed) return;

    // Read once for every format (the tags are read again for each).
    run->rendered = installed->url;
    run->expected = installed->report.after;
    run->dither = store_.ditherMode();
    run->ceiling = static_cast<double>(static_cast<float>(store_.target().ceilingDBTP));
    run->engine = engine_;
    try {
        run->packageFolder = engine_->tempFolder().path() + "/" + std::string(exporting::PACKAGE_FOLDER_PREFIX) +
                             model::Uuid::random().text();
        if (::mkdir(run->packageFolder.c_str(), 0700) != 0) {
            const int error = errno;
            run->packageFolder.clear();  // not ours to remove
            throw std::system_error(error, std::generic_category(), "Could not create the export package folder");
        }
        run->unsynced.emplace(run->packageFolder);
        std::filesystem::create_directories(run->exportsFolder());
    } catch (...) {
        run->removePackage();
        failExport(run->handle, errorDescription(std::current_exception()));
        return;
    }
    exportAllNextFormat(std::move(run));
}

void ExportJob::exportAllNextFormat(std::shared_ptr<AllFormatsRun> run) {
    if (!isCurrentExport(run->handle)) return;
    if (run->token->cancelled() || run->stop.stop_requested()) {
        run->removePackage();
        finishCancelledExport();
        return;
    }
    if (run->index == run->formats.size()) {
        exportAllZip(std::move(run));
        return;
    }
    const std::size_t i = run->index;
    const std::size_t n = run->formats.size();
    const model::ExportFormat format = run->formats[i];
    setExportProgress(std::max(exportProgress_, exporting::packageFormatProgress(i, n)));
    setExportStage(exporting::packageFormatStage(format, i, n));
    setStatus(exporting::packageFormatStatus(format));
    // An observer of these texts may have ended the export.
    if (!isCurrentExport(run->handle)) return;
    run->shown = true;
    if (run->started == run->index) exportAllStartFormat(run);
    if (run->arrived) {
        AllFormatsOutcome outcome = std::move(*run->arrived);
        run->arrived.reset();
        exportAllFormatDone(std::move(run), std::move(outcome.assessment), outcome.cancelled, outcome.failure);
    }
}

void ExportJob::exportAllStartFormat(const std::shared_ptr<AllFormatsRun>& run) {
    const model::ExportFormat format = run->formats[run->started];
    run->started += 1;
    const std::string destination =
        run->exportsFolder() + "/" + model::outputFilename(format, run->baseName);
    const model::ExportMetadata metadata = exportMetadata_;
    allFormatsOffMainThread(
        &model(),
        [run, format, destination, metadata] {
            AllFormatsOutcome outcome;
            const auto handle = run->handle;
            try {
                outcome.assessment = run->encode(
                    format, run->rendered, destination, run->expected, run->ceiling, run->dither, metadata,
                    run->engine.get(),
                    [handle](const std::shared_ptr<bridge::ChildProcess>& process) { handle->set(process); },
                    run->stop);
            } catch (const bridge::OperationCancelled&) {
                outcome.cancelled = true;
            } catch (const std::exception& error) {
                outcome.cancelled = run->stop.stop_requested();
                outcome.failure = exporting::exportError(format, error).description();
            }
            return outcome;
        },
        [run](AppModel& m, AllFormatsOutcome outcome) { m.exportAllFormatLanded(run, std::move(outcome)); });
}

void ExportJob::exportAllFormatLanded(std::shared_ptr<AllFormatsRun> run, AllFormatsOutcome outcome) {
    if (!isCurrentExport(run->handle)) return;
    if (!run->shown) {
        run->arrived = std::move(outcome);
        return;
    }
    exportAllFormatDone(std::move(run), std::move(outcome.assessment), outcome.cancelled, outcome.failure);
}

void ExportJob::exportAllFormatDone(std::shared_ptr<AllFormatsRun> run,
                                   std::optional<bridge::ExportQualityAssessment> assessment, bool cancelled,
                                   const std::string& failure) {
    if (!isCurrentExport(run->handle)) return;
    if (cancelled || run->token->cancelled()) {
        run->removePackage();
        finishCancelledExport();
        return;
    }
    if (!assessment) {
        run->removePackage();
        failExport(run->handle, failure);
        return;
    }
    const model::ExportFormat format = run->formats[run->index];
    const std::string name = model::outputFilename(format, run->baseName);
    for (const std::string& warning : assessment->warnings) {
        run->warnings.push_back(exporting::formatLabel(format) + ": " + warning);
    }
    exporting::FinishedExportReview review;
    review.name = name;
    review.assessment = std::move(*assessment);
    review.archiveURL = run->zip;
    review.archiveEntryName = exporting::packageEntryName(run->exportsName, name);
    review.format = format;
    run->reviews.push_back(std::move(review));
    run->fileNames.push_back(name);
    run->index += 1;
    run->shown = false;

    // The next format's encode runs beside the glide rather than after it.
    const std::size_t n = run->formats.size();
    if (!run->stop.stop_requested()) {
        if (run->index < n) {
            exportAllStartFormat(run);
        } else {
            exportAllPackZip(run);
        }
    }
    glideExportProgress(exporting::packageFormatProgress(run->index, n), exporting::packageGlideMs(n), run->token,
                        [run](AppModel& m, bool) {
                            // A glide cut short by a cancel finds the export ended or cancelled.
                            m.exportAllNextFormat(run);
                        });
}

void ExportJob::exportAllZip(std::shared_ptr<AllFormatsRun> run) {
    if (!run->zipShown) {
        setExportProgress(std::max(exportProgress_, exporting::PACKAGE_ZIP_PROGRESS));
        setExportStage(exporting::PACKAGE_ZIP_STAGE);
        setStatus(exporting::PACKAGE_ZIP_STAGE);
        // A cancel from an observer of these texts has ended the export already.
        if (!isCurrentExport(run->handle)) return;
        run->zipShown = true;
    }
    // The archive was packed beside the last glide; it is placed only now that its stage is on
    // screen. Until it is packed, its landing comes back here.
    if (!run->packed) return;
    AllFormatsOutcome packed = std::move(*run->packed);
    run->packed.reset();
    if (packed.cancelled || packed.failed) {
        exportAllZipped(std::move(run), packed.cancelled, packed.failed ? std::optional(packed.failure) : std::nullopt);
        return;
    }
    allFormatsOffMainThread(
        &model(),
        [run, archive = std::move(packed.archive)] {
            AllFormatsOutcome outcome;
            allFormatsZipStep(outcome, run->stop, [&] {
                archive->place();
                if (run->stop.stop_requested()) throw bridge::OperationCancelled();
            });
            return outcome;
        },
        [run](AppModel& m, AllFormatsOutcome outcome) {
            m.exportAllZipped(run, outcome.cancelled, outcome.failed ? std::optional(outcome.failure) : std::nullopt);
        });
}

void ExportJob::exportAllPackZip(const std::shared_ptr<AllFormatsRun>& run) {
    // The archive is packed beside its destination: that folder is listed first.
    noteExportWorkFolder(std::filesystem::path(run->zip).parent_path().string());
    allFormatsOffMainThread(
        &model(),
        [run] {
            AllFormatsOutcome outcome;
            allFormatsZipStep(outcome, run->stop, [&] {
                outcome.archive = exporting::packZipBeside(run->exportsFolder(), run->fileNames, run->zip, run->stop);
            });
            return outcome;
        },
        [run](AppModel& m, AllFormatsOutcome outcome) {
            if (!m.isCurrentExport(run->handle)) return;
            run->packed = std::move(outcome);
            if (run->zipShown) m.exportAllZip(run);
        });
}

void ExportJob::exportAllZipped(std::shared_ptr<AllFormatsRun> run, bool cancelled,
                               const std::optional<std::string>& failure) {
    run->removePackage();
    if (!isCurrentExport(run->handle)) return;
    if (cancelled || run->token->cancelled()) {
        finishCancelledExport();
        return;
    }
    if (failure) {
        failExport(run->handle, *failure);
        return;
    }
    setExportProgress(1.0);
    setExportStage(EXPORT_COMPLETE_STAGE);
    setFinishedExportReviews(run->reviews);
    finishCompletedExport(run->zip,
                          "Exported and checked all formats: " + std::filesystem::path(run->zip).filename().string(),
                          run->warnings);
}

}  // namespace velmar::document
