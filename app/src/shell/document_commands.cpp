// The document commands of the menu and the main window: opening songs and stems, saving,
// closing the session, export requests, the export rate and dither, forgetting learned Smart
// preferences, playback, Quick Find and the About panel.
#include <QUrl>

#include <exception>
#include <filesystem>
#include <mutex>

#include "document/app_model.h"
#include "document/session/recent_session_store.h"
#include "model/documents/pending_import.h"
#include "model/records/enum_words.h"
#include "model/records/file_url.h"
#include "shell/app_delegate.h"
#include "shell/main_window.h"
#include "smart/personalization_store.h"
#include "ui/kit/motion.h"

namespace velmar::shell {

namespace {

// The smallest and largest number of stems a stem session takes.
constexpr int DOCUMENT_COMMANDS_MIN_STEMS = 2;
constexpr int DOCUMENT_COMMANDS_MAX_STEMS = 12;

model::PendingImport documentCommandsImport(const std::vector<std::string>& paths, model::PendingImport::Kind kind) {
    model::PendingImport pending;
    pending.id = model::Uuid::random();
    for (const std::string& path : paths) pending.urls.push_back(model::fileURL(path));
    pending.kind = kind;
    return pending;
}

}  // namespace

void AppDelegate::openAudio() {
    const std::vector<std::string> chosen =
        services_.filePanels->openAudio(OpenPanel{"Choose an audio file to master", "Open", false});
    // The close question comes after the file is chosen.
    if (!chosen.empty()) openAudioURL(chosen.front());
}

void AppDelegate::openStems() {
    const std::string message = "Choose " + std::to_string(DOCUMENT_COMMANDS_MIN_STEMS) + " to " +
                                std::to_string(DOCUMENT_COMMANDS_MAX_STEMS) + " stems to master together";
    const std::vector<std::string> chosen = services_.filePanels->openAudio(OpenPanel{message, "Open Stems", true});
    if (chosen.empty()) return;
    // The stem session applies its own limits when the import goes ahead.
    if (!confirmCloseCurrentSession()) return;
    ensureModel().setPendingImport(documentCommandsImport(chosen, model::PendingImport::Kind::stems));
}

void AppDelegate::openAudioURL(const std::string& path) {
    if (!confirmCloseCurrentSession()) return;
    ensureModel().setPendingImport(documentCommandsImport({path}, model::PendingImport::Kind::track));
}

bool AppDelegate::saveSession(bool promptForLocation) {
    document::AppModel& model = ensureModel();
    const auto saveTo = [&](const std::string& url) {
        if (model.sessionPackageChangedElsewhere(url) && !confirmReplacingChangedSession(url)) return false;
        try {
            services_.saveSession(model, url);
            recentSessions().note(QUrl::fromLocalFile(QString::fromStdString(url)));
            return true;
        } catch (const std::exception& error) {
            services_.prompter->ask(Alert{Alert::Style::warning, "Could not save session.", error.what(), {"OK"}, 0});
            return false;
        }
    };
    if (!promptForLocation && model.currentSessionURL()) return saveTo(*model.currentSessionURL());
    const std::string base = model.inputURL() ? model.documentFileBaseName() : std::string("Velmar Session");
    const auto chosen =
        services_.filePanels->saveSession(SavePanel{"Save Velmar Session", "Save Session", base + ".velmar"});
    if (!chosen) return false;
    return saveTo(*chosen);
}

bool AppDelegate::confirmReplacingChangedSession(const std::string& packageURL) {
    // Another copy of Velmar saved this package after this window read or wrote it: replacing
    // it silently would lose that copy's work.
    const std::string name = std::filesystem::path(packageURL).stem().string();
    const int answer = services_.prompter->ask(
        Alert{Alert::Style::warning, "\u201C" + name + "\u201D was changed by another copy of Velmar.",
              "It was saved again after this window opened or saved it. Replace it with this window\u2019s "
              "version, or cancel and use Save Session As to keep both.",
              {"Replace", "Cancel"}, 1});
    return answer == 0;
}

void AppDelegate::closeSession() {
    document::AppModel& model = ensureModel();
    // Only an export lets a busy model close; the album job does not belong to the session.
    if (!model.isExporting() && modelIsBusy()) {
        services_.prompter->beep();
        return;
    }
    if (!model.inputURL()) return;
    if (!confirmCloseCurrentSession()) return;
    model.returnToImportScreen();
    model.setStatus("Session closed.");
}

void AppDelegate::requestExport(const QString& command) {
    if (!model_ || !model_->inputURL() || modelIsBusy() || command.isEmpty()) return;
    // The main window runs the dialogs; the menu does not wait for them.
    QPointer<AppDelegate> guard(this);
    ui::kit::uiScheduler().schedule(0.0, [guard, command] {
        if (guard) Q_EMIT guard->events_.exportCommand(command);
    });
}

void AppDelegate::setExportSampleRate(const QString& word) {
    if (!model_ || !model_->inputURL() || modelIsBusy()) return;
    const auto rate = model::fromWord<model::ExportSampleRate>(word.toStdString());
    if (!rate || *rate == model_->settings().exportSampleRate()) return;
    model_->checkpoint();
    model_->settings().setExportSampleRate(*rate);
    validateMenus();
}

void AppDelegate::setExportDither(const QString& word) {
    if (!model_ || !model_->inputURL() || modelIsBusy()) return;
    const auto dither = model::fromWord<model::DitherMode>(word.toStdString());
    if (!dither || *dither == model_->settings().ditherMode()) return;
    model_->checkpoint();
    model_->settings().setDitherMode(*dither);
    validateMenus();
}

void AppDelegate::resetSmartPersonalization() {
    const QString file = services_.personalizationFile.value_or(smart::SmartPersonalizationStore::storageURL());
    const smart::SmartPersonalizationStore store(*services_.preferences, file);
    size_t count = 0;
    {
        std::lock_guard<std::mutex> guard(smart::SmartPersonalizationStore::lock());
        count = store.loadUnlocked().size();
    }
    learnedExamples_ = count;
    validateMenus();
    if (count == 0) return;
    const std::string informative = "This removes " + std::to_string(count) + " local mastering example" +
                                    (count == 1 ? "" : "s") +
                                    ". Smart Analysis will return to its standard recommendations. Audio files and "
                                    "sessions are not affected.";
    const int answer = services_.prompter->ask(Alert{Alert::Style::warning, "Reset learned Smart preferences?",
                                                     informative, {"Reset Learned Preferences", "Cancel"}, 0});
    if (answer != 0) return;
    store.clear();
    refreshLearnedExamples();
    validateMenus();
}

void AppDelegate::togglePlayback() {
    if (!model_ || !model_->inputURL() || modelIsBusy()) return;
    playback::RealtimeEngine& player = model_->realtimePlayer();
    if (player.isPlaying()) {
        player.pause();
    } else {
        player.play();
    }
}

void AppDelegate::cyclePlaybackSource() {
    if (!model_ || !model_->inputURL() || modelIsBusy()) return;
    model_->realtimePlayer().cyclePlaybackSource();
}

void AppDelegate::showQuickFind() {
    if (!model_ || !model_->inputURL() || (window_ && window_->hasAttachedSheet())) return;
    if (window_) window_->raise(), window_->activateWindow();
    Q_EMIT events_.quickFind();
}

// The KEMAR data of the synthesised headphone rooms is free to use on condition that its authors
// are cited.
constexpr const char* ABOUT_CREDITS =
    "Master with clarity. Headphone rooms use the KEMAR head-related responses by Bill Gardner and "
    "Keith Martin, MIT Media Lab Machine Listening Group, 1994.";

void AppDelegate::showAbout() {
    services_.prompter->showAbout(AboutInfo{"Velmar", APP_VERSION, APP_BUILD, ABOUT_CREDITS,
                                            "velmar.app", "https://velmar.app"});
}

}  // namespace velmar::shell
