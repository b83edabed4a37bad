#pragma once
// The application's delegate: owns the model, the main window, the menu and the appearance;
// runs the launch sequence, opens the files it is handed, carries out the menu's commands and
// asks before the open work is closed or the application quits. Main thread only.
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/documents/pending_import.h"
#include "model/documents/session_recovery_candidate.h"
#include "playback/output/output_devices.h"
#include "shell/app_appearance.h"
#include "shell/app_events.h"
#include "shell/export_commands.h"
#include "shell/main_window.h"
#include "shell/prompter.h"
#include "shell/tool_window.h"
#include "shell/update_checker.h"
#include "ui/tools/tool_window_store.h"

class QAction;
class QNetworkAccessManager;
class QSettings;
typedef struct RealtimeState RealtimeState;

namespace velmar::document {
class AppModel;
class RecentSessionStore;
class SessionRecoveryController;
}
namespace velmar::playback {
class EngineOutputDevices;
}

namespace velmar::shell {

// What the delegate is built with. `preferences`, `prompter`, `filePanels` and `systemTheme` are
// required and must outlive it; every function has the application's behaviour as default.
struct ShellServices {
    QSettings* preferences = nullptr;
    Prompter* prompter = nullptr;
    FilePanels* filePanels = nullptr;
    SystemThemeSource* systemTheme = nullptr;
    // The shared real-time state; null when memory is short. Default: velmar_realtime_state_create.
    std::function<RealtimeState*()> createRealtimeState;
    // Compiles the GPU programs of the spectrum analyzer and the particle scope in the background
    // at launch; must return at once and do nothing where there is no GL. Default:
    // ui::viz::prewarmGlPrograms.
    std::function<void()> prewarmGpuPrograms;
    // The model. Default: the application's, on Qt timers, with the prompter for its notices.
    std::function<std::unique_ptr<document::AppModel>()> makeModel;
    // The visible area of the main screen; none without a screen. Default: the primary screen's.
    std::function<std::optional<QRectF>()> mainScreenFrame;
    // The visible area of the screen a window is on; none when unknown. Default: the window's.
    std::function<std::optional<QRectF>(const QWidget&)> windowScreenFrame;
    // The connected screens for tool windows, the primary first. Default: the system's.
    std::function<std::vector<ToolScreen>()> toolScreens;
    // Writes the session package. Default: saveSessionPackage.
    std::function<void(document::AppModel&, const std::string&)> saveSession;
    // The output devices' system side; none leaves devices alone. Default: PortAudio's, or none
    // on the null audio backend.
    std::function<std::unique_ptr<playback::OutputDeviceProvider>()> makeOutputDeviceProvider;
    // Where learned Smart preferences live. Default: the application's file.
    std::optional<QString> personalizationFile;
    // Ends the main loop. Default: QCoreApplication::quit.
    std::function<void()> quitApplication;
    // Sessions and update checks: the recent sessions (default: RecentSessionStore::shared()), the
    // update feed (default: this build's), the requests of update checks (default: the checker's
    // own) and the browser (default: QDesktopServices::openUrl).
    document::RecentSessionStore* recentSessions = nullptr;
    std::optional<UpdateFeed> updateFeed;
    QNetworkAccessManager* network = nullptr;
    std::function<void(const QUrl&)> openURL;
    // The folder of crash-recovery copies. Default: SessionRecoveryStore::applicationStore().
    std::optional<std::string> recoveryRoot;
};

// The interrupted-session offer: its alert over the listed copies, and one copy's pop-up item
// (its name, " · " and when it was saved, in the user's locale).
Alert recoveryOfferAlert(const std::vector<model::SessionRecoveryRecord>& records);
std::string recoveryOfferItem(const model::SessionRecoveryRecord& record);

// The menu's commands, one per action of the delegate or of the focused widget.
enum class Command {
    showAbout, checkForUpdates, toggleAutomaticUpdateChecks, toggleSmartPersonalization, showSmartAnalysisBoundaries,
    resetSmartPersonalization, setAppearance, hide, terminate,
    openAudio, openStems, showAlbum, openSession, recoverInterruptedSession, openRecent, saveSession, saveSessionAs,
    upgradeProcessing, performClose, closeSession,
    undoEdit, redoEdit, cut, copy, paste, selectAll,
    togglePlayback, cyclePlaybackSource, addListeningNote,
    showQuickFind, showToolWindow, performMiniaturize, arrangeInFront,
    showHelpGuide,
    requestExport, setExportSampleRate, setExportDither,
    openRecentDocument, clearRecentDocuments,
};

class AppDelegate final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* WINDOW_FRAME_KEY = "VelmarMainWindow";
    static constexpr const char* APP_VERSION = "1.21.0";
    static constexpr const char* APP_BUILD = "20261107.1";
    // Seconds from launch to the automatic update check.
    static constexpr double BACKGROUND_UPDATE_CHECK_DELAY = 1.5;

    explicit AppDelegate(ShellServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // ---- Launch (app_delegate.cpp) ----
    // The launch sequence; false when the application could not start (the alert was shown and
    // the quit asked for) and nothing was built.
    bool applicationDidFinishLaunching();
    // Files the system or another start hands over: opened now once launched, else queued.
    void open(const std::vector<std::string>& paths);
    // A session package first opens it alone; one audio file opens as a song; several audio
    // files (no package among them) open as stems after the close question.
    void openDocuments(const std::vector<std::string>& paths);
    // Files dropped on the main window, sorted by name: one package opens as a session, one other
    // file as a song, several files as stems (packages among them left out) after the close
    // question.
    void openDroppedFiles(const std::vector<std::string>& paths);
    void expandRestoredWindowIfNeeded();
    // ---- Session recovery (session_recovery_offer.cpp) ----
    // The model's recovery controller, made and started once (launch does it when the window is up).
    void startSessionRecovery();
    document::SessionRecoveryController* recoveryController() const;
    // Lists the interrupted copies and offers "Restore", "Later" or "Discard Checkpoint" for one;
    // with `showWhenEmpty` an empty list says so.
    void offerInterruptedSessionRecovery(bool showWhenEmpty);
    bool isReadyForDocuments() const { return isReadyForDocuments_; }
    const std::vector<std::string>& pendingDocumentURLs() const { return pendingDocumentURLs_; }

    document::AppModel* model() const { return model_.get(); }
    MainWindow* window() const { return window_; }
    QMenuBar* menuBar() const { return menuBar_; }
    AppAppearance* appearance() const { return appearance_.get(); }
    AppEvents& events() { return events_; }
    // The registry of detached tool windows, made with the model.
    ui::tools::ToolWindowStore* toolWindows() const { return toolWindows_.get(); }
    // The main window's export commands (made with the window).
    ExportCommands* exportCommands() const { return exportCommands_.get(); }

    // ---- Menu (main_menu.cpp) ----
    // Enables, disables and checks one command as the menu shows it.
    bool isEnabled(Command command, const QString& value = {}) const;
    std::optional<bool> isChecked(Command command, const QString& value = {}) const;
    void perform(Command command, const QString& value = {});
    // Applies the rules to every item (the shell calls it whenever the model changes, so that a
    // disabled command's shortcut is dead too).
    void validateMenus();
    // Fills the Export submenu afresh.
    void rebuildExportMenu();
    // The action titled `title` under the top-level menu `menu` (submenus searched too).
    QAction* findAction(const QString& menu, const QString& title) const;
    bool modelIsBusy() const;

    // ---- Document commands (document_commands.cpp) ----
    void openAudio();
    void openStems();
    void openAudioURL(const std::string& path);
    bool saveSession(bool promptForLocation);
    // Asks before a save replaces a package another copy wrote meanwhile; true to go ahead.
    bool confirmReplacingChangedSession(const std::string& packageURL);
    void closeSession();
    void requestExport(const QString& command);
    void setExportSampleRate(const QString& word);
    void setExportDither(const QString& word);
    void resetSmartPersonalization();
    void togglePlayback();
    void cyclePlaybackSource();
    void showQuickFind();
    void showAbout();

    // ---- Sessions (session_commands.cpp) ----
    // "Open Session…": the close question, then the panel, which takes a ".velmar" folder as
    // the session.
    void openSession();
    // Opens a saved session; success notes it among the recent sessions, a failure says why
    // (a locate the user cancelled says nothing).
    void openSessionURL(const std::string& path, bool alreadyConfirmed);
    // Reopens a recent session, or forgets it and says so when it is gone from the disk.
    void resumeRecentSession(const std::string& path);
    // The model's question where a session's moved audio file went.
    model::MissingFileResolution promptForMissingFile(model::SessionFileRole role, const QString& originalPath);
    // Fills the Open Recent submenu afresh (it is rebuilt each time it opens).
    void rebuildRecentMenu();
    void clearRecentDocuments();
    document::RecentSessionStore& recentSessions() const;

    // ---- Update checks (update_commands.cpp) ----
    void checkForUpdates();
    void toggleAutomaticUpdateChecks();
    // With automatic checks on, a background check BACKGROUND_UPDATE_CHECK_DELAY from now.
    void scheduleBackgroundUpdateCheck();
    UpdateChecker& updateChecker();

    // ---- Closing and quitting (closing.cpp) ----
    bool confirmCloseCurrentSession();
    bool confirmUnsavedSessionClose();
    // Quitting while the album job runs: asks first, and true only when the job may end (then
    // cancelled once every other question has been answered yes). Closing a session or the
    // album window leaves the job alone.
    bool confirmQuitDuringAlbumJob();
    bool confirmQuit();
    // The main window asks before it closes; a close it allows goes on to quit.
    bool windowShouldClose();
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    // "Quit Velmar": asks, cleans up and ends the main loop; false when the user kept the work.
    bool terminate();
    // Ends as "Quit Velmar" does, without its questions (SIGTERM, SIGHUP): work with unsaved
    // changes is written as a recovery copy first and kept for the next start, then the engine's
    // children end, the album job is cancelled and the main loop ends.
    void terminateWithoutQuestions();
    // Whether the quit has begun: the files of a later start are not taken from here on.
    bool isTerminating() const { return terminating_; }
    // Ends the engine's children: running jobs through their handles, the worker off this
    // thread (waits for nothing here).
    void endEngineWork();

private:
    document::AppModel& ensureModel();
    void buildMenu();
    void addExportItems(QMenu* menu);
    QAction* addCommand(QMenu* menu, const QString& title, Command command, const QString& value = {},
                        const QKeySequence& key = {});
    void noteWindowFrame();
    // Posts the menu's forwarded commands (AppEvents) as the root view's window notifications.
    void forwardEventsToWindow();
    // Export windows (export_sheets.cpp): the receipt over the main window; the export commands
    // learn the window they open sheets in.
    void wireExportWindows();
    // Tool windows (tool_window_wiring.cpp): the registry's window factory and the tools' teardown.
    void makeToolWindows(document::AppModel& model);
    QList<QAction*> menuShortcuts() const;
    void refreshLearnedExamples();

    ShellServices services_;
    // The prompter and panels given, wrapped so that the main window holds its sheets back while
    // one of their modal alerts or panels is on screen (services_ points at these).
    std::unique_ptr<Prompter> windowPrompter_;
    std::unique_ptr<FilePanels> windowPanels_;
    std::unique_ptr<document::AppModel> model_;
    std::unique_ptr<playback::EngineOutputDevices> outputDevices_;
    std::unique_ptr<AppAppearance> appearance_;
    std::unique_ptr<ui::tools::ToolWindowStore> toolWindows_;
    QPointer<MainWindow> window_;
    QPointer<QMenuBar> menuBar_;
    QPointer<QMenu> exportMenu_;
    QPointer<QMenu> recentMenu_;
    std::unique_ptr<UpdateChecker> updateChecker_;
    std::unique_ptr<ExportCommands> exportCommands_;
    AppEvents events_;
    std::vector<std::string> pendingDocumentURLs_;
    bool isReadyForDocuments_ = false;
    // The main window's close already asked about the work: the quit that follows does not ask again.
    bool closeConfirmed_ = false;
    bool terminating_ = false;
    // Learned Smart examples, counted when the application menu opens.
    size_t learnedExamples_ = 0;
};

}  // namespace velmar::shell
