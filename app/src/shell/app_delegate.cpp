#include "shell/app_delegate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <filesystem>

#include "document/app_model.h"
#include "document/recovery/session_recovery_controller.h"
#include "document/smart/smart_analysis.h"
#include "live/state/realtime_atomics.h"
#include "model/documents/pending_import.h"
#include "model/records/file_url.h"
#include "playback/engine/engine_output_devices.h"
#include "playback/engine/realtime_engine.h"
#include "playback/output/audio_output.h"
#include "playback/output/output_devices.h"
#include "scheduling/scheduler.h"
#include "shell/headphone_windows.h"
#include "shell/help_windows.h"
#include "shell/app_icon.h"
#include "shell/home_views.h"
#include "shell/launch_geometry.h"
#include "shell/studio_views.h"
#include "shell/main_window.h"
#include "shell/album_views.h"
#include "shell/compare_views.h"
#include "shell/repair_views.h"
#include "shell/review_sheets.h"
#include "ui/main/content_view.h"
#include "shell/save_session_action.h"
#include "ui/kit/frame_pace.h"
#include "ui/kit/motion.h"
#include "ui/main/drop_route.h"
#include "ui/viz/frame_flush.h"
#include "ui/viz/gl_programs.h"

namespace velmar::shell {

namespace {

constexpr const char* SESSION_EXTENSION = "velmar";

std::string appDelegateLowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool appDelegateIsSession(const std::string& path) { return appDelegateLowerExtension(path) == SESSION_EXTENSION; }

std::optional<QRectF> appDelegatePrimaryScreenFrame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return std::nullopt;
    return QRectF(screen->availableGeometry());
}

// What the title bar and borders add around the window's content.
QMargins appDelegateFrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// Runs `show` with the main window told that a modal alert or panel is over it, so that no sheet
// opens above the alert while it waits (and the introduction steps back behind it).
template <typename Show>
auto appDelegateOverWindow(const QPointer<MainWindow>& window, Show&& show) {
    const QPointer<MainWindow> shown = window;
    if (shown) shown->alertBegins();
    struct End {
        QPointer<MainWindow> window;
        ~End() {
            if (window) window->alertEnds();
        }
    } end{shown};
    return show();
}

class AppDelegateWindowPrompter final : public Prompter {
public:
    AppDelegateWindowPrompter(Prompter& inner, const QPointer<MainWindow>& window) : inner_(inner), window_(window) {}
    int ask(const Alert& alert) override {
        return appDelegateOverWindow(window_, [&] { return inner_.ask(alert); });
    }
    void beep() override { inner_.beep(); }
    void showAbout(const AboutInfo& about) override {
        appDelegateOverWindow(window_, [&] { inner_.showAbout(about); });
    }

private:
    Prompter& inner_;
    const QPointer<MainWindow>& window_;
};

class AppDelegateWindowPanels final : public FilePanels {
public:
    AppDelegateWindowPanels(FilePanels& inner, const QPointer<MainWindow>& window) : inner_(inner), window_(window) {}
    std::vector<std::string> openAudio(const OpenPanel& panel) override {
        return appDelegateOverWindow(window_, [&] { return inner_.openAudio(panel); });
    }
    std::optional<std::string> saveSession(const SavePanel& panel) override {
        return appDelegateOverWindow(window_, [&] { return inner_.saveSession(panel); });
    }
    std::optional<std::string> openSession(const OpenPanel& panel) override {
        return appDelegateOverWindow(window_, [&] { return inner_.openSession(panel); });
    }
    std::optional<std::string> saveExport(const ExportSavePanel& panel) override {
        return appDelegateOverWindow(window_, [&] { return inner_.saveExport(panel); });
    }
    std::optional<std::string> chooseFolder(const FolderPanel& panel) override {
        return appDelegateOverWindow(window_, [&] { return inner_.chooseFolder(panel); });
    }
    std::optional<std::string> openRoomResponse(const OpenPanel& panel) override {
        return appDelegateOverWindow(window_, [&] { return inner_.openRoomResponse(panel); });
    }
    std::optional<std::string> openHeadphoneProfile(const OpenPanel& panel) override {
        return appDelegateOverWindow(window_, [&] { return inner_.openHeadphoneProfile(panel); });
    }

private:
    FilePanels& inner_;
    const QPointer<MainWindow>& window_;
};

}  // namespace

AppDelegate::AppDelegate(ShellServices services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    // One sheet or alert at a time over the main window: the alert first.
    if (services_.prompter != nullptr) {
        windowPrompter_ = std::make_unique<AppDelegateWindowPrompter>(*services_.prompter, window_);
        services_.prompter = windowPrompter_.get();
    }
    if (services_.filePanels != nullptr) {
        windowPanels_ = std::make_unique<AppDelegateWindowPanels>(*services_.filePanels, window_);
        services_.filePanels = windowPanels_.get();
    }
    // Every headphone pill's sheet holds the Headphone Monitoring panel.
    installHeadphonePanels(services_.filePanels);
    if (!services_.createRealtimeState) services_.createRealtimeState = [] { return velmar_realtime_state_create(); };
    if (!services_.prewarmGpuPrograms) services_.prewarmGpuPrograms = [] { ui::viz::prewarmGlPrograms(); };
    if (!services_.mainScreenFrame) services_.mainScreenFrame = appDelegatePrimaryScreenFrame;
    if (!services_.windowScreenFrame) {
        services_.windowScreenFrame = [](const QWidget& window) -> std::optional<QRectF> {
            const QScreen* screen = window.screen();
            if (screen == nullptr) return std::nullopt;
            return QRectF(screen->availableGeometry());
        };
    }
    if (!services_.saveSession) services_.saveSession = saveSessionPackage;
    if (!services_.quitApplication) services_.quitApplication = [] { QCoreApplication::quit(); };
    // Tool windows close before the application ends.
    services_.quitApplication = [this, quit = std::move(services_.quitApplication)] {
        if (toolWindows_) toolWindows_->closeAll();
        // A normal quit leaves no copy behind: the writes in flight finish, then the copies go.
        if (document::SessionRecoveryController* recovery = recoveryController()) recovery->finishCleanly();
        quit();
    };
    if (!services_.makeOutputDeviceProvider) {
        services_.makeOutputDeviceProvider = []() -> std::unique_ptr<playback::OutputDeviceProvider> {
            if (playback::chosenAudioBackend() == playback::AudioBackendKind::null) return nullptr;
            return playback::makePortAudioDeviceProvider();
        };
    }
}

AppDelegate::~AppDelegate() {
    // The pills' sheets stop asking the file panels that go with this delegate.
    installHeadphonePanels(nullptr);
    // The tool windows, the window and its menu go before the model they show.
    toolWindows_.reset();
    delete window_.data();
    delete menuBar_.data();
    outputDevices_.reset();
    model_.reset();
    if (ui::kit::FramePace::frameSource() == &ui::viz::displayClockFrames()) ui::kit::FramePace::setFrameSource(nullptr);
}

document::AppModel& AppDelegate::ensureModel() {
    if (model_) return *model_;
    if (services_.makeModel) {
        model_ = services_.makeModel();
    } else {
        // The model's timed work runs on the application's one scheduler, the views' too.
        document::AppModelServices modelServices;
        modelServices.preferences = services_.preferences;
        modelServices.scheduler = &ui::kit::uiScheduler();
        modelServices.prompter = services_.prompter;
        modelServices.smartAnalysis = document::standardSmartAnalysis();
        model_ = std::make_unique<document::AppModel>(std::move(modelServices));
    }
    makeToolWindows(*model_);
    return *model_;
}

bool AppDelegate::applicationDidFinishLaunching() {
    // The shared real-time state first: without it nothing can play, and nothing else is built.
    if (playback::RealtimeEngine::launchState.load() == nullptr) {
        RealtimeState* state = services_.createRealtimeState();
        if (state == nullptr) {
            services_.prompter->ask(Alert{Alert::Style::critical, "Velmar couldn't start the audio engine",
                                          "There isn't enough memory available for audio playback. Close other "
                                          "apps and try again.",
                                          {"Quit"},
                                          0});
            services_.quitApplication();
            return false;
        }
        playback::RealtimeEngine::launchState.store(state);
    }
    // The views' GPU programs compile in the background while the window is built.
    services_.prewarmGpuPrograms();
    // A dragged control steps on the display clock's ticks, in the pass that paints the views'
    // frames, rather than on a 60 Hz pace of its own beside them (two passes a frame).
    ui::kit::FramePace::setFrameSource(&ui::viz::displayClockFrames());

    document::AppModel& model = ensureModel();

    buildMenu();

    const QSizeF content = launchContentSize(services_.mainScreenFrame());
    MainWindow::Hooks hooks;
    hooks.shouldClose = [this] {
        if (!windowShouldClose()) return false;
        if (toolWindows_) toolWindows_->closeAll();
        return true;
    };
    hooks.sessionChanged = [this] {
        if (toolWindows_) toolWindows_->sessionChanged();
    };
    hooks.openDropped = [this](const std::vector<std::string>& paths) { openDroppedFiles(paths); };
    // The header's Open and Save act as their menu commands; its menu sets the appearance.
    hooks.chrome.openAudio = [this] { perform(Command::openAudio); };
    hooks.chrome.saveSession = [this] { perform(Command::saveSession); };
    hooks.chrome.appearance = [this] {
        if (!appearance_) return ui::main::AppearanceChoice::dark;
        switch (appearance_->preference()) {
        case AppAppearance::Preference::system: return ui::main::AppearanceChoice::system;
        case AppAppearance::Preference::light: return ui::main::AppearanceChoice::light;
        case AppAppearance::Preference::dark: break;
        }
        return ui::main::AppearanceChoice::dark;
    };
    hooks.chrome.setAppearance = [this](ui::main::AppearanceChoice choice) {
        if (!appearance_) return;
        appearance_->setPreference(choice == ui::main::AppearanceChoice::system ? AppAppearance::Preference::system
                                   : choice == ui::main::AppearanceChoice::light ? AppAppearance::Preference::light
                                                                                  : AppAppearance::Preference::dark);
    };
    hooks.chrome.outputDevices = [this] { return outputDevices_.get(); };
    hooks.importActions.openAudio = [this] { openAudio(); };
    hooks.pickStemFiles = [this](const ui::studio::stems::StemFilePanel& panel) -> std::vector<std::string> {
        if (services_.filePanels == nullptr) return {};
        return services_.filePanels->openAudio(
            OpenPanel{panel.message.toStdString(), panel.prompt.toStdString(), panel.multiple});
    };
    hooks.importActions.openStems = [this] { openStems(); };
    hooks.importActions.openSession = [this] { openSession(); };
    hooks.importActions.resumeRecentSession = [this](const QUrl& url) {
        resumeRecentSession(url.toLocalFile().toStdString());
    };
    // The progress card's Cancel during the first processing after an import goes back to the
    // import screen; cancelling a later analysis is the Smart Analysis run's.
    hooks.actions.cancelInitialProcessing = [&model] { model.cancelInitialProcessing(); };
    hooks.actions.cancelAnalyze = [&model] { model.cancelAnalyze(false); };
    // The export commands: the menu's, and the export options sheet's buttons.
    exportCommands_ = std::make_unique<ExportCommands>(model, *services_.filePanels);
    QPointer<AppDelegate> self(this);
    hooks.actions.handleFileExportCommand = [self](const QString& command) {
        if (self && self->exportCommands_) self->exportCommands_->handleFileExportCommand(command);
    };
    hooks.sheetActions = exportCommands_->sheetActions();
    fillCustomPresetSheetActions(model, hooks.sheetActions);
    hooks.sheetActions.quit = [self] {
        if (self) self->perform(Command::terminate, {});
    };
    // The export sheets' views, the repair editor's, the review workspace's (every review sheet), Compare strengths',
    // the album window's and the help guide's.
    hooks.sheetFactory = homeSheetFactory([exports = exportSheetFactory(model), help = helpGuideSheetFactory(toolWindows_.get()),
                          workspace = reviewWorkspaceSheetFactory(model, toolWindows_.get()),
                          compare = smartComparisonSheetFactory(model, toolWindows_.get()),
                          album = albumSheetFactory(model, services_.filePanels), repair = repairSheetFactory(model)](
                             ui::main::RootSheet sheet, const ui::main::SheetCalls& calls, QWidget* parent) -> QDialog* {
        if (QDialog* made = exports(sheet, calls, parent)) return made;
        if (QDialog* made = repair(sheet, calls, parent)) return made;
        if (QDialog* made = workspace(sheet, calls, parent)) return made;
        if (QDialog* made = compare(sheet, calls, parent)) return made;
        if (QDialog* made = album(sheet, calls, parent)) return made;
        return help(sheet, calls, parent);
    });
    window_ = new MainWindow(model, toolWindows_.get(), std::move(hooks));
    // The menu's forwarded commands reach the root view as window notifications.
    forwardEventsToWindow();
    wireExportWindows();
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    appearance_ = std::make_unique<AppAppearance>(*services_.preferences, *services_.systemTheme);
    window_->setMinimumSize(int(MAIN_WINDOW_MIN_WIDTH), int(MAIN_WINDOW_MIN_HEIGHT));
    window_->resize(int(content.width()), int(content.height()));
    window_->setMenuBar(menuBar_);
    // Centring and the remembered frame work on the frame, title bar included, which is known
    // once the window is shown.
    window_->show();
    const QVariant remembered = services_.preferences->value(QString::fromLatin1(WINDOW_FRAME_KEY));
    if (remembered.canConvert<QRect>() && remembered.toRect().isValid()) {
        window_->setGeometry(remembered.toRect().marginsRemoved(appDelegateFrameMargins(*window_)));
    } else {
        const QRectF screen =
            services_.mainScreenFrame().value_or(QRectF(0, 0, FALLBACK_SCREEN_WIDTH, FALLBACK_SCREEN_HEIGHT));
        const QSize outer = window_->frameGeometry().size();
        window_->move(int(screen.center().x() - outer.width() / 2.0), int(screen.center().y() - outer.height() / 2.0));
    }
    expandRestoredWindowIfNeeded();
    window_->raise();
    window_->activateWindow();
    appearance_->apply(appearance_->preference());
    // The application icon: the desktop theme's, else the drawing compiled in; without either the
    // desktop's standard icon stays.
    if (const QIcon icon = applicationIcon(); !icon.isNull()) QApplication::setWindowIcon(icon);

    // Playback follows the output device the user chose last time ("outputDeviceUID").
    if (auto provider = services_.makeOutputDeviceProvider()) {
        outputDevices_ = std::make_unique<playback::EngineOutputDevices>(model.realtimePlayer(), std::move(provider),
                                                                         *services_.preferences);
        outputDevices_->start();
        model.setCodecAuditionDevices(outputDevices_.get());
    }

    // Every model change re-checks the menu, so that a disabled command's shortcut is dead too.
    connect(&model, &document::AppModel::documentChanged, this, [this] { validateMenus(); });
    // So does the last sheet closing: the commands a sheet held off come back with no model change.
    if (ui::main::SheetHost* sheets = window_->contentView()->sheets()) {
        connect(sheets, &ui::main::SheetHost::idle, this, [this] { validateMenus(); });
    }
    // Adding a listening note also follows the song's length, the reference as the heard source
    // and the number of notes.
    connect(&model.realtimePlayer(), &playback::RealtimeEngine::durationChanged, this, [this] { validateMenus(); });
    connect(&model.realtimePlayer(), &playback::RealtimeEngine::playingReferenceChanged, this,
            [this] { validateMenus(); });
    connect(&model.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::listeningNotes) validateMenus();
    });
    validateMenus();

    scheduleBackgroundUpdateCheck();

    isReadyForDocuments_ = true;
    startSessionRecovery();
    // A launch that opens files does not offer recovery; files handed over while the offer is
    // shown open after it.
    if (pendingDocumentURLs_.empty()) offerInterruptedSessionRecovery(false);
    if (!pendingDocumentURLs_.empty()) {
        const std::vector<std::string> pending = std::move(pendingDocumentURLs_);
        pendingDocumentURLs_.clear();
        openDocuments(pending);
    }
    return true;
}

void AppDelegate::expandRestoredWindowIfNeeded() {
    if (!window_) return;
    const auto expanded = expandedRestoredFrame(QRectF(window_->frameGeometry()), services_.windowScreenFrame(*window_),
                                                services_.mainScreenFrame());
    if (!expanded) return;
    // The frame includes the title bar; the window is sized by its content.
    window_->setGeometry(expanded->toRect().marginsRemoved(appDelegateFrameMargins(*window_)));
}

void AppDelegate::noteWindowFrame() {
    if (window_ && window_->isVisible()) {
        services_.preferences->setValue(QString::fromLatin1(WINDOW_FRAME_KEY), window_->frameGeometry());
    }
}

void AppDelegate::open(const std::vector<std::string>& paths) {
    if (isReadyForDocuments_) {
        openDocuments(paths);
    } else {
        pendingDocumentURLs_.insert(pendingDocumentURLs_.end(), paths.begin(), paths.end());
    }
}

void AppDelegate::openDocuments(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (window_) {
        if (window_->isMinimized()) window_->showNormal();
        window_->raise();
        window_->activateWindow();
    }
    if (appDelegateIsSession(paths.front())) {
        // The session alone: the other files are not part of it.
        openSessionURL(paths.front(), false);
        return;
    }
    if (paths.size() == 1) {
        openAudioURL(paths.front());
        return;
    }
    if (std::any_of(paths.begin(), paths.end(), appDelegateIsSession)) {
        openAudioURL(paths.front());
        return;
    }
    if (!confirmCloseCurrentSession()) return;
    model::PendingImport pending;
    pending.id = model::Uuid::random();
    for (const std::string& path : paths) pending.urls.push_back(model::fileURL(path));
    pending.kind = model::PendingImport::Kind::stems;
    ensureModel().setPendingImport(pending);
}

void AppDelegate::openDroppedFiles(const std::vector<std::string>& paths) {
    const ui::main::DropRoute route = ui::main::routeDroppedFiles(paths);
    switch (route.kind) {
    case ui::main::DropRoute::Kind::session: openSessionURL(route.files.front(), false); return;
    case ui::main::DropRoute::Kind::song: openAudioURL(route.files.front()); return;
    case ui::main::DropRoute::Kind::stems:
    case ui::main::DropRoute::Kind::nothing: break;
    }
    if (!route.asksToCloseFirst || !confirmCloseCurrentSession()) return;
    if (route.files.empty()) return;
    model::PendingImport pending;
    pending.id = model::Uuid::random();
    for (const std::string& path : route.files) pending.urls.push_back(model::fileURL(path));
    pending.kind = model::PendingImport::Kind::stems;
    ensureModel().setPendingImport(pending);
}

}  // namespace velmar::shell
