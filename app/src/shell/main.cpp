// Velmar: the application. One copy per user: a later start hands the files it was given to the
// running copy and ends with status 0. Files named on the command line open as if dropped on the
// window. Environment: VELMAR_AUDIO_BACKEND=null plays into a timer instead of a sound device;
// VELMAR_STATUS_LOG names a file that receives what the window shows, "<song>: <status line>" at
// each change, and the album job's stage as "Album: <stage>", for scripted runs.
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QStyleFactory>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/album/album_processor.h"
#include "document/app_model.h"
#include "shell/app_appearance.h"
#include "shell/app_delegate.h"
#include "shell/app_icon.h"
#include "shell/instance_handoff.h"
#include "shell/main_window.h"
#include "shell/qt_prompter.h"
#include "shell/termination_signals.h"

namespace {

// The file arguments: everything but Qt's own options (and their values).
std::vector<std::string> velmarFileArguments(int argc, char** argv) {
    static const std::set<std::string> withValue = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                                    "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-display",
                                                    "-style", "-stylesheet", "-session", "-name", "-title"};
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && !argument.empty() && argument.front() == '-') {
            if (withValue.count(argument) != 0) ++i;
        } else {
            files.push_back(argument);
        }
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmar;
    const std::vector<std::string> paths = shell::absoluteDocumentPaths(velmarFileArguments(argc, argv));

    // The per-user check comes before anything else: a second start needs no display.
    const std::string folder = shell::instanceFolder();
    std::optional<shell::InstanceLock> lock;
    if (!folder.empty()) {
        bool heldElsewhere = false;
        lock = shell::InstanceLock::acquire(folder, heldElsewhere);
        if (!lock && heldElsewhere) {
            // A copy that is quitting takes no files and ends soon: this start then runs itself.
            shell::InstanceStart start = shell::handOverOrTakeOver(folder, paths, 10000);
            if (start.handedOver) return 0;
            if (!start.lock) {
                std::fprintf(stderr, "Velmar is already running but did not answer.\n");
                return 1;
            }
            lock = std::move(start.lock);
        }
    }

    // Every GL view shares one context group, so a program compiled once (the launch prewarm
    // compiles them in the background) serves them all; Qt reads this before the application.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmar"));
    QApplication::setOrganizationName(QStringLiteral("Velmar"));
    QApplication::setApplicationVersion(QString::fromLatin1(shell::AppDelegate::APP_VERSION));
    QApplication::setDesktopFileName(QString::fromLatin1(shell::APPLICATION_ID));
    // Read the desktop's look before the application sets a palette of its own.
    shell::PortalThemeSource systemTheme;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The delegate decides when the application ends: after the questions and the clean-up.
    QApplication::setQuitOnLastWindowClosed(false);

    QSettings preferences;
    shell::QtPrompter prompter;
    shell::QtFilePanels panels;
    shell::ShellServices services;
    services.preferences = &preferences;
    services.prompter = &prompter;
    services.filePanels = &panels;
    services.systemTheme = &systemTheme;

    int status = 0;
    {
        shell::AppDelegate delegate(services);
        delegate.open(paths);
        shell::InstanceServer server;
        if (lock && !server.listen(folder)) {
            std::fprintf(stderr, "Velmar: files from later starts cannot be received.\n");
        }
        // Once the quit has begun, a later start's files would be dropped with this copy: the
        // server takes none and closes, and that start waits for the lock instead.
        server.setAccepting([&delegate] { return !delegate.isTerminating(); });
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &server, &shell::InstanceServer::close);
        QObject::connect(&server, &shell::InstanceServer::filesReceived, &delegate,
                         [&delegate](const std::vector<std::string>& files) {
                             if (files.empty()) {
                                 delegate.openDocuments({});
                                 if (auto* window = delegate.window()) window->raise(), window->activateWindow();
                             } else {
                                 delegate.open(files);
                             }
                         });
        if (!delegate.applicationDidFinishLaunching()) return 1;
        // The desktop session ending or the terminal closing ends the program as Quit does.
        shell::TerminationSignals termination([&delegate](int) { delegate.terminateWithoutQuestions(); });
        prompter.setParentWindow(delegate.window());
        panels.setParentWindow(delegate.window());

        // What the window shows, one line per change: "<headline>: <status line>", and the failure
        // its status bar shows in place of the status as "<headline> error: <message>".
        std::optional<QFile> statusLog;
        if (const char* logPath = std::getenv("VELMAR_STATUS_LOG"); logPath != nullptr && *logPath != '\0') {
            statusLog.emplace(QString::fromLocal8Bit(logPath));
            if (statusLog->open(QIODevice::Append | QIODevice::Text)) {
                auto last = std::make_shared<QString>();
                auto lastError = std::make_shared<QString>();
                shell::MainWindow* window = delegate.window();
                document::AppModel* model = delegate.model();
                const auto note = [&statusLog, window, model, last, lastError] {
                    const QString line = window->headline() + QStringLiteral(": ") + window->statusText();
                    const std::optional<std::string> failure = model->errorMessage();
                    const QString errorLine = failure ? window->headline() + QStringLiteral(" error: ") +
                                                            QString::fromStdString(*failure)
                                                      : QString();
                    if (line != *last) {
                        *last = line;
                        statusLog->write((line + QLatin1Char('\n')).toUtf8());
                    }
                    if (errorLine != *lastError) {
                        *lastError = errorLine;
                        if (!errorLine.isEmpty()) statusLog->write((errorLine + QLatin1Char('\n')).toUtf8());
                    }
                    statusLog->flush();
                };
                note();
                QObject::connect(delegate.model(), &document::AppModel::documentChanged, window, note);
                // The album job's stage, "Album: <stage>" at each change.
                QObject::connect(&model->album(), &document::AlbumProcessor::changed, window,
                                 [&statusLog, model](document::AlbumProp prop) {
                                     // An idle job has no stage: nothing to tell.
                                     if (prop != document::AlbumProp::stage || model->album().stage().empty()) return;
                                     statusLog->write(("Album: " + model->album().stage() + "\n").c_str());
                                     statusLog->flush();
                                 });
            }
        }

        status = application.exec();
        // A quit that did not come through the menu (the session ending) still ends the engine.
        delegate.endEngineWork();
        QThreadPool::globalInstance()->waitForDone();
    }
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
