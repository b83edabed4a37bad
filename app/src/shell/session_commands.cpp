// Opening saved sessions: from the panel, from files handed over, from the Open Recent menu and
// the home list; the questions that locate a session's moved audio; the Open Recent menu itself.
#include <QAction>
#include <QMenu>
#include <QUrl>

#include <exception>
#include <filesystem>
#include <sys/stat.h>

#include "document/app_model.h"
#include "document/session/recent_session_store.h"
#include "model/documents/session_files.h"
#include "model/records/json_io.h"
#include "shell/app_delegate.h"
#include "shell/main_window.h"

namespace velmar::shell {

namespace {

std::string sessionCommandsLastComponent(const std::string& path) {
    std::filesystem::path p(path);
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().string();
}

// A file or folder is there (a session package is a folder).
bool sessionCommandsExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

document::RecentSessionStore& AppDelegate::recentSessions() const {
    return services_.recentSessions != nullptr ? *services_.recentSessions : document::RecentSessionStore::shared();
}

void AppDelegate::openSession() {
    if (window_) window_->raise(), window_->activateWindow();
    // The open work may go before the panel appears: the choice is then the only question left.
    if (!confirmCloseCurrentSession()) return;
    const auto chosen = services_.filePanels->openSession(OpenPanel{"Open a saved Velmar session", "Open Session"});
    if (chosen) openSessionURL(*chosen, true);
}

void AppDelegate::openSessionURL(const std::string& path, bool alreadyConfirmed) {
    if (!alreadyConfirmed && !confirmCloseCurrentSession()) return;
    document::AppModel& model = ensureModel();
    try {
        model.loadSession(
            path,
            [this](model::SessionFileRole role, const QString& storedPath) {
                return promptForMissingFile(role, storedPath);
            });
    } catch (const model::SessionLoadError& error) {
        if (error.kind() != model::SessionLoadError::Kind::userCancelled) {
            services_.prompter->ask(Alert{Alert::Style::warning, "Could not open session.", error.what(), {"OK"}, 0});
        }
        return;
    } catch (const model::DecodeError&) {
        // The JSON reader's own words (a byte offset, a key path) tell the user nothing.
        services_.prompter->ask(Alert{Alert::Style::warning, "Could not open session.",
                                      "The session file is damaged or was not written by Velmar.", {"OK"}, 0});
        return;
    } catch (const std::exception& error) {
        services_.prompter->ask(Alert{Alert::Style::warning, "Could not open session.", error.what(), {"OK"}, 0});
        return;
    }
    recentSessions().note(QUrl::fromLocalFile(QString::fromStdString(path)));
    validateMenus();
}

void AppDelegate::resumeRecentSession(const std::string& path) {
    if (window_) window_->raise(), window_->activateWindow();
    if (sessionCommandsExists(path)) {
        openSessionURL(path, false);
        return;
    }
    // Gone: it leaves the recent list (and the pinned one) before the user hears about it.
    recentSessions().remove(QUrl::fromLocalFile(QString::fromStdString(path)));
    services_.prompter->ask(Alert{Alert::Style::warning,
                                  "Can't find \u201C" + sessionCommandsLastComponent(path) + "\u201D.",
                                  "It may have been moved or deleted. It's been removed from your Recent Sessions "
                                  "list.",
                                  {"OK"},
                                  0});
}

model::MissingFileResolution AppDelegate::promptForMissingFile(model::SessionFileRole role, const QString& originalPath) {
    if (window_) window_->raise(), window_->activateWindow();
    const std::string path = originalPath.toStdString();
    const std::string name = sessionCommandsLastComponent(path);
    Alert alert;
    alert.style = Alert::Style::warning;
    switch (role) {
    case model::SessionFileRole::reference:
        alert.message = "Locate \u201C" + name + "\u201D";
        alert.informative = "Velmar can't find the reference track at its saved location:\n" + path +
                            "\n\nLocate it, or continue without a reference.";
        alert.buttons = {"Locate\u2026", "Continue Without Reference", "Cancel"};
        break;
    case model::SessionFileRole::stem:
        // A stem is named after its file.
        alert.message = "Locate the \u201C" + std::filesystem::path(name).stem().string() + "\u201D stem";
        alert.informative = "Velmar can't find this stem at its saved location:\n" + path +
                            "\n\nEvery stem is part of the audio, so the session can't open without it.";
        alert.buttons = {"Locate\u2026", "Cancel"};
        break;
    case model::SessionFileRole::song:
    case model::SessionFileRole::other:
        alert.message = "Locate \u201C" + name + "\u201D";
        alert.informative = "Velmar can't find the original audio file at its saved location:\n" + path +
                            "\n\nLocate it to continue opening this session.";
        alert.buttons = {"Locate\u2026", "Cancel"};
        break;
    }
    const int answer = services_.prompter->ask(alert);
    if (answer == 0) {
        const std::vector<std::string> chosen =
            services_.filePanels->openAudio(OpenPanel{"Locate " + name, "Use This File", false, name});
        if (chosen.empty()) return model::MissingFileResolution::cancel();
        return model::MissingFileResolution::relocated(QUrl::fromLocalFile(QString::fromStdString(chosen.front())));
    }
    if (answer == 1 && role == model::SessionFileRole::reference) return model::MissingFileResolution::skip();
    return model::MissingFileResolution::cancel();
}

void AppDelegate::rebuildRecentMenu() {
    if (!recentMenu_) return;
    recentMenu_->clear();
    const std::vector<QUrl> urls = recentSessions().urls();
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        QAction* item = addCommand(recentMenu_, QString::fromStdString(sessionCommandsLastComponent(path.toStdString()))
                                                    .replace(QLatin1Char('&'), QStringLiteral("&&")),
                                   Command::openRecentDocument, path);
        item->setToolTip(path);
    }
    if (urls.empty()) {
        recentMenu_->addAction(QStringLiteral("No Recent Sessions"))->setEnabled(false);
        return;
    }
    recentMenu_->addSeparator();
    addCommand(recentMenu_, QStringLiteral("Clear Menu"), Command::clearRecentDocuments);
}

void AppDelegate::clearRecentDocuments() {
    document::RecentSessionStore& store = recentSessions();
    // Pinned sessions stay.
    store.setUrls({});
    store.defaults().remove(QString::fromLatin1(document::RecentSessionStore::RECENT_KEY));
    // The menu is rebuilt when it next opens (the item that asked for this is still in it).
}

}  // namespace velmar::shell
