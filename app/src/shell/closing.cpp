// Asking before the open work goes (a new document, closing the session or the main window,
// quitting) and the clean-up at the end: no engine process outlives the application.
#include <QApplication>
#include <QThreadPool>

#include "bridge/engine_runner.h"
#include "document/album/album_processor.h"
#include "document/app_model.h"
#include "document/recovery/session_recovery_controller.h"
#include "document/review/full_song_review.h"
#include "document/smart/smart_verification.h"
#include "shell/app_delegate.h"
#include "shell/main_window.h"
#include "ui/kit/motion.h"

namespace velmar::shell {

bool AppDelegate::confirmCloseCurrentSession() {
    document::AppModel& model = ensureModel();
    // A running export is the session work to stop; the album job is not the session's (quitting asks about it).
    if (!model.isExporting()) return confirmUnsavedSessionClose();
    const int answer = services_.prompter->ask(
        Alert{Alert::Style::warning, "An export is still in progress",
              "Closing this session or quitting Velmar will cancel the export. Any unfinished output may be "
              "incomplete.",
              {"Keep Exporting", "Cancel Export and Continue"},
              0});
    if (answer != 1) return false;
    // Refusing the second question never stops the export.
    if (!confirmUnsavedSessionClose()) return false;
    model.cancelExport();
    return true;
}

bool AppDelegate::confirmUnsavedSessionClose() {
    document::AppModel& model = ensureModel();
    if (!model.inputURL()) return true;
    const bool saved = model.currentSessionURL().has_value();
    if (saved && !model.isSessionDirty()) return true;
    const int answer = services_.prompter->ask(Alert{
        Alert::Style::warning, "Close the current session?",
        saved ? "This session has unsaved changes. Save before closing if you want to return to these settings later."
              : "This session has not been saved yet. Save it before closing if you want to return to this track "
                "and its settings later.",
        {saved ? "Save" : "Save Session…", "Close Without Saving", "Cancel"},
        0});
    if (answer == 0) return saveSession(!saved);
    return answer == 1;
}

bool AppDelegate::confirmQuitDuringAlbumJob() {
    document::AppModel& model = ensureModel();
    const document::AlbumProcessor& album = model.album();
    if (!album.isRunning() && !album.isAnalyzing()) return true;
    const int answer = services_.prompter->ask(
        Alert{Alert::Style::warning, "The album job is still running",
              "Quitting Velmar will cancel it. Songs that have not finished will not be written.",
              {"Keep Working", "Cancel Album and Quit"},
              0});
    return answer == 1;
}

bool AppDelegate::confirmQuit() {
    if (!confirmQuitDuringAlbumJob()) return false;
    // Refusing the session's question never stops the album job.
    if (!confirmCloseCurrentSession()) return false;
    document::AppModel& model = ensureModel();
    if (model.album().isAnalyzing()) model.cancelAlbumAnalysis();
    if (model.album().isRunning()) model.cancelAlbumMaster();
    return true;
}

bool AppDelegate::windowShouldClose() {
    if (terminating_) return true;
    if (!confirmQuit()) return false;
    // The work may go: the quit that follows the last window's close does not ask again.
    closeConfirmed_ = true;
    noteWindowFrame();
    QPointer<AppDelegate> guard(this);
    ui::kit::uiScheduler().schedule(0.0, [guard] {
        if (guard) guard->terminate();
    });
    return true;
}

bool AppDelegate::applicationShouldTerminate() {
    if (closeConfirmed_) return true;
    if (window_ && window_->isVisible()) window_->raise(), window_->activateWindow();
    return confirmQuit();
}

void AppDelegate::applicationWillTerminate() {
    noteWindowFrame();
    endEngineWork();
}

bool AppDelegate::terminate() {
    if (terminating_) return true;
    if (!applicationShouldTerminate()) return false;
    terminating_ = true;
    applicationWillTerminate();
    if (window_) window_->hide();
    services_.quitApplication();
    return true;
}

void AppDelegate::terminateWithoutQuestions() {
    if (terminating_) return;
    terminating_ = true;
    closeConfirmed_ = true;
    // Nobody is there to answer "Close the current session?": what it would have asked about
    // is kept as the copy the next start offers.
    if (model_ && model_->inputURL() && (!model_->currentSessionURL() || model_->isSessionDirty())) {
        if (document::SessionRecoveryController* recovery = recoveryController()) recovery->finishKeepingCopy();
    }
    applicationWillTerminate();
    if (window_) window_->hide();
    services_.quitApplication();
}

void AppDelegate::endEngineWork() {
    if (!model_) return;
    model_->fullSongReview().cancel();
    document::WorkRegistry& work = model_->work();
    for (size_t i = 0; i < static_cast<size_t>(document::WorkTask::count); ++i) {
        if (auto& task = work.task(static_cast<document::WorkTask>(i))) task->cancel(), task.reset();
    }
    for (size_t i = 0; i < static_cast<size_t>(document::WorkProcess::count); ++i) {
        if (auto& handle = work.process(static_cast<document::WorkProcess>(i))) handle->terminate(), handle.reset();
    }
    // The Smart check holds its engine process itself, and so does the album job.
    model_->smartVerification().cancel();
    if (model_->album().isAnalyzing()) model_->cancelAlbumAnalysis();
    if (model_->album().isRunning()) model_->cancelAlbumMaster();
    model_->realtimePlayer().pause();
    // The worker's shutdown can wait for a request in flight: never on this thread. The program
    // waits for the pool before it ends.
    if (const std::shared_ptr<const bridge::EngineRunner> engine = model_->engine()) {
        QThreadPool::globalInstance()->start([engine] { engine->masterWorker().shutdown(); });
    }
}

}  // namespace velmar::shell
