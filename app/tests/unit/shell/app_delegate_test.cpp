// The application delegate on an offscreen display with scripted questions and panels: the launch
// and its failure, files handed over, the menu's rules (shortcuts included), the document commands
// and the questions before the work goes.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <sndfile.h>

#include "document/review/full_song_review.h"
#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "unit/bridge/test_support.h"
#include "document/app_model.h"
#include "exporting/export_file_calls.h"
#include "live/state/realtime_atomics.h"
#include "playback/engine/realtime_engine.h"
#include "shell/app_delegate.h"
#include "shell/export_commands.h"
#include "shell/main_window.h"
#include "shell/termination_signals.h"
#include "document/recovery/session_recovery_store.h"
#include "smart/personalization_store.h"
#include "ui/export/export_options_view.h"
#include "ui/help/help_content.h"
#include "ui/history/change_history_view.h"
#include "ui/home/first_run_view.h"
#include "ui/home/quick_find.h"
#include "ui/kit/buttons.h"
#include "ui/kit/quick_find_target.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/import_analysis_sheet.h"
#include "ui/main/sheet_host.h"
#include "ui/viz/gl_programs.h"
#include "unit/shell/shell_fakes.h"
#include "view_test.h"
#include "support/event_wait.h"

namespace velmar::shell {
namespace app_delegate_test {

using shell_fakes::FakeSystemTheme;
using shell_fakes::ScriptedPanels;
using shell_fakes::ScriptedPrompter;

// The model with the stem session's door recorded.
class RecordingModel final : public document::AppModel {
public:
    using AppModel::AppModel;
    void loadStems(const std::vector<std::string>& urls, bool performSmartAnalysis) override {
        stemLoads.push_back(urls);
        stemLoadAnalysed = performSmartAnalysis;
    }
    std::vector<std::vector<std::string>> stemLoads;
    bool stemLoadAnalysed = true;
};

class AppDelegateTest : public ui::testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        // Each launch starts without a waiting real-time state.
        if (RealtimeState* left = playback::RealtimeEngine::launchState.exchange(nullptr)) {
            velmar_realtime_state_destroy(left);
        }
    }

    ShellServices services() {
        ShellServices s;
        s.preferences = prefs.get();
        s.prompter = &prompter;
        s.filePanels = &panels;
        s.systemTheme = &system;
        s.recoveryRoot = dir.filePath("recovery").toStdString();
        s.makeModel = [this]() -> std::unique_ptr<document::AppModel> {
            document::AppModelServices m;
            m.preferences = prefs.get();
            m.scheduler = &scheduler();
            m.prompter = &prompter;
            m.playerOptions.backend = playback::AudioBackendKind::null;
            m.playerOptions.outputSampleRate = 48000.0;
            m.purgeFolder = dir.filePath("purge").toStdString();
            m.anotherInstanceIsRunning = [] { return false; };
            m.processorCores = 4;
            const std::string missing = dir.filePath("nowhere/velmar-engine").toStdString();
            const std::string temp = dir.path().toStdString();
            m.makeEngine = [missing, temp]() -> std::shared_ptr<const bridge::EngineRunner> {
                return std::make_shared<const bridge::EngineRunner>(missing, bridge::PrivateTempFolder::under(temp));
            };
            auto model = std::make_unique<RecordingModel>(std::move(m));
            recording = model.get();
            return model;
        };
        s.mainScreenFrame = [] { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
        s.windowScreenFrame = [](const QWidget&) { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
        if (!realSave) s.saveSession = [this](document::AppModel& model, const std::string& url) {
            savedTo.push_back(url);
            if (saveFails) throw std::runtime_error("The disk is full.");
            model.setCurrentSessionURL(url);
            model.setIsSessionDirty(false);
        };
        s.makeOutputDeviceProvider = [] { return nullptr; };
        s.personalizationFile = dir.filePath("SmartPreferences.json");
        s.quitApplication = [this] { ++quits; };
        return s;
    }

    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>(services());
        EXPECT_TRUE(delegate->applicationDidFinishLaunching());
        return *delegate;
    }
    document::AppModel& model() { return *delegate->model(); }
    // A short stereo song in the test's folder: a song that is opened must be there to read.
    std::string shortSong(const std::string& name) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 480, [](long, int) { return 0.1f; });
        return path;
    }
    // A song open and never saved.
    void openSong(const std::string& path = "/music/Song.wav") { model().setInputURL(path); }
    QAction* item(const char* menu, const char* title) {
        QAction* action = delegate->findAction(QString::fromUtf8(menu), QString::fromUtf8(title));
        EXPECT_NE(action, nullptr) << menu << " › " << title;
        return action;
    }
    // The import question over the main window, when one is asked.
    ui::main::ImportAnalysisSheet* importQuestion() {
        return delegate->window()->contentView()->importSheet()->sheet();
    }
    std::vector<std::string> pendingFiles() {
        std::vector<std::string> files;
        if (const auto pending = model().pendingImport()) {
            for (const QUrl& url : pending->urls) files.push_back(url.toLocalFile().toStdString());
        }
        return files;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    ScriptedPrompter prompter;
    ScriptedPanels panels;
    FakeSystemTheme system;
    std::unique_ptr<AppDelegate> delegate;
    RecordingModel* recording = nullptr;
    std::vector<std::string> savedTo;
    bool saveFails = false;
    // Sessions written as packages, the program's own way.
    bool realSave = false;
    int quits = 0;
};

// ---- Launch ----------------------------------------------------------------------------------

TEST_F(AppDelegateTest, NoRealtimeStateShowsTheAlertQuitsAndBuildsNothing) {
    ShellServices s = services();
    s.createRealtimeState = [] { return nullptr; };
    AppDelegate failing(s);
    prompter.answers = {0};
    EXPECT_FALSE(failing.applicationDidFinishLaunching());
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].style, Alert::Style::critical);
    EXPECT_EQ(prompter.asked[0].message, "Velmar couldn't start the audio engine");
    EXPECT_EQ(prompter.asked[0].informative,
              "There isn't enough memory available for audio playback. Close other apps and try again.");
    EXPECT_EQ(prompter.asked[0].buttons, std::vector<std::string>{"Quit"});
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(failing.model(), nullptr);
    EXPECT_EQ(failing.window(), nullptr);
    EXPECT_EQ(failing.menuBar(), nullptr);
}

TEST_F(AppDelegateTest, GpuProgramsArePreparedOnceAfterTheRealtimeStateAndBeforeTheWindow) {
    int prewarms = 0;
    bool windowExisted = true;
    ShellServices failingServices = services();
    failingServices.createRealtimeState = [] { return nullptr; };
    failingServices.prewarmGpuPrograms = [&] { ++prewarms; };
    AppDelegate failing(failingServices);
    prompter.answers = {0};
    EXPECT_FALSE(failing.applicationDidFinishLaunching());
    EXPECT_EQ(prewarms, 0);  // nothing is built when the application cannot start

    ShellServices s = services();
    s.prewarmGpuPrograms = [&] {
        ++prewarms;
        windowExisted = delegate && delegate->window() != nullptr;
    };
    delegate = std::make_unique<AppDelegate>(s);
    ASSERT_TRUE(delegate->applicationDidFinishLaunching());
    EXPECT_EQ(prewarms, 1);
    EXPECT_FALSE(windowExisted);
}

TEST_F(AppDelegateTest, LaunchWithoutGlCompilesNothingAndStillOpensTheWindow) {
    // The offscreen platform makes no GL context: the real prewarm does nothing and never fails
    // the launch.
    ASSERT_FALSE(ui::viz::gpuDrawingAvailable());
    launch();
    EXPECT_NE(delegate->window(), nullptr);
    EXPECT_EQ(ui::viz::sharedGlPrograms().size(), 0u);
    EXPECT_FALSE(ui::viz::prewarmGlPrograms());
}

TEST_F(AppDelegateTest, LaunchBuildsTheWindowAtTheLaunchSizeCentred) {
    launch();
    MainWindow* window = delegate->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmar"));
    EXPECT_EQ(window->size(), QSize(1280, 805));
    EXPECT_EQ(window->minimumSize(), QSize(1080, 740));
    // The frame (title bar included) is centred on the screen, to the pixel.
    const QPoint centre = window->frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - 719), 1);
    EXPECT_LE(std::abs(centre.y() - 437), 1);
    EXPECT_TRUE(delegate->isReadyForDocuments());
    // The model took the state prepared for it.
    EXPECT_EQ(playback::RealtimeEngine::launchState.load(), nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("Drop a track to begin."));
}

TEST_F(AppDelegateTest, LaunchGivesTheWindowTheApplicationIcon) {
    QApplication::setWindowIcon(QIcon());
    launch();
    MainWindow* window = delegate->window();
    ASSERT_NE(window, nullptr);
    // No theme here has the application's icon: the window shows the compiled-in drawing, whose
    // centre is its light waveform bar.
    const QImage picture = window->windowIcon().pixmap(64, 64).toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.pixelColor(32, 32).red(), 190);
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
}

TEST_F(AppDelegateTest, FilesHandedOverBeforeLaunchOpenAfterIt) {
    delegate = std::make_unique<AppDelegate>(services());
    delegate->open({"/music/a.wav"});
    delegate->open({"/music/b.wav"});
    EXPECT_EQ(delegate->pendingDocumentURLs(), (std::vector<std::string>{"/music/a.wav", "/music/b.wav"}));
    prompter.answers = {};  // no song open yet: no question
    ASSERT_TRUE(delegate->applicationDidFinishLaunching());
    EXPECT_TRUE(delegate->pendingDocumentURLs().empty());
    EXPECT_EQ(pendingFiles(), (std::vector<std::string>{"/music/a.wav", "/music/b.wav"}));
    EXPECT_EQ(model().pendingImport()->kind, model::PendingImport::Kind::stems);
}

TEST_F(AppDelegateTest, OpenDocumentsClassifiesTheFiles) {
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> pending;
        bool stems;
    } cases[] = {
        {{"/m/a.wav"}, {"/m/a.wav"}, false},
        // Audio first with a session among them: only that audio, as a song.
        {{"/m/a.wav", "/m/s.velmar", "/m/b.wav"}, {"/m/a.wav"}, false},
        {{"/m/a.flac", "/m/b.WAV", "/m/c.aiff"}, {"/m/a.flac", "/m/b.WAV", "/m/c.aiff"}, true},
        {{}, {}, false},
    };
    launch();
    for (const auto& c : cases) {
        model().setPendingImport(std::nullopt);
        delegate->openDocuments(c.files);
        EXPECT_EQ(pendingFiles(), c.pending) << (c.files.empty() ? "none" : c.files.front());
        if (!c.pending.empty()) {
            EXPECT_EQ(model().pendingImport()->kind,
                      c.stems ? model::PendingImport::Kind::stems : model::PendingImport::Kind::track);
        }
    }
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(AppDelegateTest, TwoAudioFilesOverAnOpenSongAskFirst) {
    launch();
    openSong();
    prompter.answers = {2};  // Cancel
    delegate->openDocuments({"/m/a.wav", "/m/b.wav"});
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "Close the current session?");
    EXPECT_FALSE(model().pendingImport().has_value());
    prompter.answers = {1};  // Close Without Saving
    delegate->openDocuments({"/m/a.wav", "/m/b.wav"});
    EXPECT_EQ(pendingFiles(), (std::vector<std::string>{"/m/a.wav", "/m/b.wav"}));
}

TEST_F(AppDelegateTest, PendingImportAsksTheQuestionAndSkipLoadsWithoutSmartAnalysis) {
    launch();
    const std::string song = shortSong("Demo Song.wav");
    delegate->openDocuments({song});
    ui::main::ImportAnalysisSheet* sheet = importQuestion();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(delegate->window()->hasAttachedSheet());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Analyze this track?"));
    EXPECT_EQ(model().inputURL(), std::nullopt) << "nothing loads before the answer";
    sheet->skipButton()->click();
    EXPECT_FALSE(model().pendingImport().has_value());
    EXPECT_FALSE(delegate->window()->hasAttachedSheet());
    EXPECT_EQ(model().inputURL(), std::optional<std::string>(song));
    // "Live monitoring ready." follows once the song plays in the live engine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().realtimePlayer().masteredReady(); }, 10000));
    EXPECT_EQ(model().status(), "Loaded without Smart Analysis. Live monitoring ready.");
    EXPECT_EQ(delegate->window()->statusText(), QStringLiteral("Loaded without Smart Analysis. Live monitoring ready."));
    EXPECT_EQ(delegate->window()->headline(), QStringLiteral("Demo Song.wav"));
}

TEST_F(AppDelegateTest, PendingStemsGoToTheStemSession) {
    launch();
    delegate->openDocuments({"/m/drums.wav", "/m/bass.wav"});
    ASSERT_NE(importQuestion(), nullptr);
    importQuestion()->skipButton()->click();
    ASSERT_EQ(recording->stemLoads.size(), 1u);
    EXPECT_EQ(recording->stemLoads[0], (std::vector<std::string>{"/m/drums.wav", "/m/bass.wav"}));
    EXPECT_FALSE(recording->stemLoadAnalysed);
}

TEST_F(AppDelegateTest, DroppedFilesOpenLikeHandedOverOnes) {
    launch();
    const std::string dropped = shortSong("dropped.wav");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
    QWidget* view = delegate->window()->contentView();
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Opened on the next turn, so that a question never holds the drag open.
    EXPECT_FALSE(model().pendingImport().has_value());
    scheduler().advanceMs(0);
    ASSERT_NE(importQuestion(), nullptr);
    importQuestion()->skipButton()->click();
    EXPECT_EQ(model().inputURL(), std::optional<std::string>(dropped));
    // Anything but local files is refused whole (the song stays, no question is asked).
    data.setUrls({QUrl::fromLocalFile("/m/a.wav"), QUrl(QStringLiteral("https://example.org/b.wav"))});
    QDragEnterEvent refused(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &refused);
    EXPECT_FALSE(refused.isAccepted());
    QDropEvent mixed(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &mixed);
    scheduler().advanceMs(0);
    EXPECT_FALSE(model().pendingImport().has_value());
    EXPECT_EQ(model().inputURL(), std::optional<std::string>(dropped));
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(AppDelegateTest, DroppedFilesAreSortedAndRoutedAfterTheCloseQuestion) {
    launch();
    openSong();
    // A package among audio files: the question, then a stem session of the audio alone.
    prompter.answers = {1};  // Close Without Saving
    delegate->openDroppedFiles({"/m/Take 10.wav", "/m/Mix.velmar", "/m/take 2.wav"});
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "Close the current session?");
    EXPECT_EQ(pendingFiles(), (std::vector<std::string>{"/m/take 2.wav", "/m/Take 10.wav"}));
    EXPECT_EQ(model().pendingImport()->kind, model::PendingImport::Kind::stems);
    // Two packages: the question, then nothing opens.
    model().setPendingImport(std::nullopt);
    prompter.asked.clear();
    prompter.answers = {1};
    delegate->openDroppedFiles({"/m/A.velmar", "/m/B.velmar"});
    EXPECT_EQ(prompter.asked.size(), 1u);
    EXPECT_FALSE(model().pendingImport().has_value());
    // Declining keeps everything as it was.
    prompter.asked.clear();
    prompter.answers = {2};  // Cancel
    delegate->openDroppedFiles({"/m/a.wav", "/m/b.wav"});
    EXPECT_EQ(prompter.asked.size(), 1u);
    EXPECT_FALSE(model().pendingImport().has_value());
}

// ---- Menu ------------------------------------------------------------------------------------

TEST_F(AppDelegateTest, WithoutASongTheDocumentCommandsAreDisabled) {
    launch();
    for (const auto& [menu, title] : std::vector<std::pair<const char*, const char*>>{
             {"File", "Save Session"},        {"File", "Save Session As…"},
             {"File", "24-bit WAV…"},         {"File", "16-bit WAV…"},
             {"File", "FLAC (Lossless)…"},    {"File", "High Quality MP3…"},
             {"File", "High Quality AAC…"},   {"File", "Metadata…"},
             {"File", "Export All Formats…"}, {"File", "Source Rate"},
             {"File", "48 kHz"},              {"File", "Noise Shaped"},
             {"Playback", "Play/Pause"},      {"Playback", "Cycle Original/Mastered/Reference"},
             {"Window", "Quick Find…"},       {"Window", "Meters & Analyzers"},
             {"Window", "Stem EQ"},           {"Edit", "Undo"}}) {
        if (QAction* action = item(menu, title)) {
            EXPECT_FALSE(action->isEnabled()) << title;
        }
    }
    // Tools that need no song, and the commands that always work.
    for (const auto& [menu, title] : std::vector<std::pair<const char*, const char*>>{
             {"Window", "Headphone Monitoring"}, {"Window", "Velmar Guide"}, {"Window", "Album / Batch Master"},
             {"File", "Open…"}, {"File", "Open Stems…"}, {"Velmar", "Quit Velmar"}}) {
        if (QAction* action = item(menu, title)) {
            EXPECT_TRUE(action->isEnabled()) << title;
        }
    }
    openSong();
    for (const char* title : {"Save Session", "24-bit WAV…", "48 kHz"}) EXPECT_TRUE(item("File", title)->isEnabled());
    EXPECT_TRUE(item("Playback", "Play/Pause")->isEnabled());
    EXPECT_TRUE(item("Window", "Stem EQ")->isEnabled());
}

TEST_F(AppDelegateTest, ADisabledCommandsShortcutIsDead) {
    launch();
    MainWindow* window = delegate->window();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(panels.saved.empty());
    openSong();
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(panels.saved.size(), 1u);  // never saved: the panel asks where
    // The export shortcut works while a song is open and dies while the model is busy.
    QSignalSpy exports(&delegate->events(), &AppEvents::exportCommand);
    model().setIsAnalyzing(true);
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    scheduler().advanceMs(0);
    EXPECT_EQ(exports.count(), 0);
    model().setIsAnalyzing(false);
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    scheduler().advanceMs(0);
    ASSERT_EQ(exports.count(), 1);
    EXPECT_EQ(exports.at(0).at(0).toString(), QStringLiteral("wav24"));
}

// Every key the main window answers, with the widget it is scoped to (the window for a
// window-wide claim): the menu's items, shortcuts and buttons' keys of the widgets on show.
struct AppDelegateKeyClaim {
    QKeySequence key;
    QWidget* scope;
    QString owner;
};

std::vector<AppDelegateKeyClaim> appDelegateKeyClaims(QWidget* window) {
    std::vector<AppDelegateKeyClaim> claims;
    const auto scopeOf = [window](Qt::ShortcutContext context, QWidget* widget) {
        return context == Qt::WindowShortcut || context == Qt::ApplicationShortcut ? window : widget;
    };
    for (QAction* action : window->findChildren<QAction*>()) {
        QWidget* host = qobject_cast<QWidget*>(action->parent());
        if (host == nullptr || (host->window() != window && !qobject_cast<QMenu*>(host))) continue;
        // A widget's own actions count while the widget is on show; the menu's always.
        if (!qobject_cast<QMenu*>(host) && !host->isVisibleTo(window)) continue;
        for (const QKeySequence& key : action->shortcuts()) {
            claims.push_back({key, scopeOf(action->shortcutContext(), host), QStringLiteral("action ") + action->text()});
        }
    }
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        QWidget* host = qobject_cast<QWidget*>(shortcut->parent());
        if (host == nullptr || host->window() != window || !host->isVisibleTo(window) || shortcut->key().isEmpty()) {
            continue;
        }
        claims.push_back({shortcut->key(), scopeOf(shortcut->context(), host),
                          QStringLiteral("shortcut of ") + QString::fromLatin1(host->metaObject()->className())});
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->shortcut().isEmpty() || button->window() != window || !button->isVisibleTo(window)) continue;
        claims.push_back({button->shortcut(), window, QStringLiteral("button ") + button->text()});
    }
    return claims;
}

// The pairs of claims of one key whose scopes overlap (one inside the other): Qt then runs neither.
std::vector<std::string> appDelegateKeyClashes(QWidget* window) {
    const std::vector<AppDelegateKeyClaim> claims = appDelegateKeyClaims(window);
    std::vector<std::string> clashes;
    for (size_t i = 0; i < claims.size(); ++i) {
        for (size_t j = i + 1; j < claims.size(); ++j) {
            const AppDelegateKeyClaim& a = claims[i];
            const AppDelegateKeyClaim& b = claims[j];
            if (a.key != b.key) continue;
            const bool overlap = a.scope == b.scope || a.scope->isAncestorOf(b.scope) || b.scope->isAncestorOf(a.scope);
            if (!overlap) continue;
            clashes.push_back(a.key.toString().toStdString() + ": " + a.owner.toStdString() + " and " +
                              b.owner.toStdString());
        }
    }
    return clashes;
}

TEST_F(AppDelegateTest, EveryKeyOfTheMainWindowHasOneOwnerAndSpaceIsPlayPauseInBothWorkspaces) {
    launch();
    MainWindow* window = delegate->window();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ui::main::ContentView* view = window->contentView();
    QAction* playPause = item("Playback", "Play/Pause");
    QSignalSpy toggles(playPause, &QAction::triggered);
    EXPECT_EQ(appDelegateKeyClashes(window), std::vector<std::string>{}) << "import screen";
    openSong();
    // A text field in the window (the rename field, a preset's name): it keeps its space.
    auto* field = new QLineEdit(view);
    field->show();
    for (const char* mode : {"Guided", "Studio"}) {
        view->state().setWorkspaceModeRaw(QString::fromLatin1(mode));
        view->flush();
        QCoreApplication::processEvents();
        EXPECT_EQ(appDelegateKeyClashes(window), std::vector<std::string>{}) << mode;
        const int before = toggles.count();
        QWidget* focus = view->mainScreen();
        focus->setFocusPolicy(Qt::StrongFocus);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Space);
        EXPECT_EQ(toggles.count(), before + 1) << mode;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Space);
        EXPECT_EQ(toggles.count(), before + 1) << mode;
        // While the model is busy the item is off, and so is its key.
        model().setIsAnalyzing(true);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Space);
        EXPECT_EQ(toggles.count(), before + 1) << mode;
        model().setIsAnalyzing(false);
    }
    EXPECT_EQ(field->text(), QStringLiteral("  "));
}

// The guide names keys in its texts and on its Shortcuts page. Each tile's keys are the ones of
// the command it names (by that command's menu item or view shortcut), and every key a text names
// is one the window answers.
TEST_F(AppDelegateTest, EveryKeyTheGuideNamesIsTheKeyOfItsCommand) {
    launch();
    MainWindow* window = delegate->window();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    openSong();
    ui::main::ContentView* view = window->contentView();
    view->state().setWorkspaceModeRaw(QStringLiteral("Studio"));
    view->flush();
    QCoreApplication::processEvents();
    const std::vector<AppDelegateKeyClaim> claims = appDelegateKeyClaims(window);
    const auto ownersOf = [&](const QKeySequence& key) {
        std::vector<std::string> owners;
        for (const AppDelegateKeyClaim& claim : claims) {
            if (claim.key == key) owners.push_back(claim.owner.toStdString());
        }
        return owners;
    };
    // What each tile says it does, and the command that does it. Gestures have no key.
    const std::vector<std::pair<std::string, std::string>> commands = {
        {"Play / pause", "action Play/Pause"},
        {"Cycle playback source", "action Cycle Original/Mastered/Reference"},
        {"Open audio file", "action Open\u2026"},
        {"Open stems", "action Open Stems\u2026"},
        {"Album / Batch Master", "action Album / Batch Master\u2026"},
        {"Add listening note", "action Add Listening Note"},
        {"Undo", "action Undo"},
        {"Redo", "action Redo"},
        {"Open this guide", "action Velmar Help"},
        {"Toggle processor Focus in Studio", "shortcut of velmar::ui::studio::ProcessingNavigator"},
    };
    const std::vector<std::string> gestures = {"Move between primary actions", "Fine dial adjustment",
                                               "Enter a dial value", "Reset a knob or EQ point",
                                               "Open EQ point band options"};
    int tiles = 0;
    for (const ui::help::HelpBlock& block : ui::help::helpPage(ui::help::HelpSection::shortcuts).blocks) {
        for (const ui::help::HelpEntry& tile : block.grid) {
            ++tiles;
            const std::string action(tile.text);
            const auto command = std::find_if(commands.begin(), commands.end(),
                                              [&](const auto& pair) { return pair.first == action; });
            if (command == commands.end()) {
                EXPECT_NE(std::find(gestures.begin(), gestures.end(), action), gestures.end())
                    << "a tile names neither a command nor a gesture: " << action;
                continue;
            }
            const QKeySequence key(QString::fromUtf8(tile.title.data(), qsizetype(tile.title.size())));
            ASSERT_FALSE(key.isEmpty()) << tile.title;
            const std::vector<std::string> owners = ownersOf(key);
            EXPECT_NE(std::find(owners.begin(), owners.end(), command->second), owners.end())
                << tile.title << " (" << action << ") belongs to: " << ::testing::PrintToString(owners);
        }
    }
    EXPECT_EQ(tiles, 15);

    // Every "Ctrl+…" a text of the guide names.
    const QRegularExpression named(QStringLiteral("Ctrl\\+(?:(?:Shift|Alt)\\+)*[A-Z?]"));
    int keys = 0;
    for (const ui::help::HelpSection section : ui::help::allHelpSections) {
        for (const ui::help::HelpBlock& block : ui::help::helpPage(section).blocks) {
            std::vector<ui::help::HelpEntry> entries(block.grid.begin(), block.grid.end());
            if (!block.isGrid) entries.push_back(block.entry);
            for (const ui::help::HelpEntry& entry : entries) {
                for (const std::string_view text : {entry.title, entry.text}) {
                    const QString words = QString::fromUtf8(text.data(), qsizetype(text.size()));
                    for (const QRegularExpressionMatch& match : named.globalMatch(words)) {
                        ++keys;
                        EXPECT_FALSE(ownersOf(QKeySequence(match.captured())).empty())
                            << match.captured().toStdString() << " answers nothing";
                    }
                }
            }
        }
    }
    EXPECT_GT(keys, 10);
}

std::vector<std::string> app_delegate_test_warnings;
void appDelegateRecordWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) app_delegate_test_warnings.push_back(message.toStdString());
}

TEST_F(AppDelegateTest, EditCommandsReachATextFieldAndPassAKitButtonSilently) {
    launch();
    MainWindow* window = delegate->window();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* field = new QLineEdit(QStringLiteral("Night Drive"), window->contentView());
    auto* button = new ui::kit::VelmarChip(QStringLiteral("Chip"), std::nullopt, ui::kit::VelmarChipKind::quiet, false,
                                           true, std::nullopt, true, window->contentView());
    field->show();
    button->show();
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    item("Edit", "Select All")->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("Night Drive"));
    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);
    app_delegate_test_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(appDelegateRecordWarning);
    for (const char* title : {"Select All", "Copy", "Cut", "Paste"}) item("Edit", title)->trigger();
    qInstallMessageHandler(previous);
    EXPECT_EQ(app_delegate_test_warnings, std::vector<std::string>{});
}

TEST_F(AppDelegateTest, BusyModelDisablesEditingExportAndPlayback) {
    launch();
    openSong();
    model().setCanUndo(true);
    model().setCanRedo(true);
    EXPECT_TRUE(item("Edit", "Undo")->isEnabled());
    for (const auto busy : {&document::AppModel::setIsAnalyzing, &document::AppModel::setIsInitialProcessing,
                            &document::AppModel::setIsExporting, &document::AppModel::setIsSummingStems}) {
        (model().*busy)(true);
        for (const auto& [menu, title] : std::vector<std::pair<const char*, const char*>>{
                 {"Edit", "Undo"}, {"Edit", "Redo"}, {"File", "24-bit WAV…"}, {"File", "Source Rate"},
                 {"File", "Off"}, {"Playback", "Play/Pause"}}) {
            EXPECT_FALSE(item(menu, title)->isEnabled()) << title;
        }
        (model().*busy)(false);
        EXPECT_TRUE(item("Edit", "Undo")->isEnabled());
    }
}

TEST_F(AppDelegateTest, UseLatestProcessingUpgradesAnOlderRevisionOnceAndNotWhileBusy) {
    launch();
    model().settings().setProcessingRevision(2);
    delegate->validateMenus();
    EXPECT_FALSE(item("File", "Use Latest Processing")->isEnabled());  // no song
    openSong();
    delegate->validateMenus();
    QAction* upgrade = item("File", "Use Latest Processing");
    ASSERT_TRUE(upgrade->isEnabled());
    // Each state the menu counts as busy, one at a time.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> busyStates = {
        {"analysing", [&](bool on) { model().setIsAnalyzing(on); }},
        {"first processing", [&](bool on) { model().setIsInitialProcessing(on); }},
        {"exporting", [&](bool on) { model().setIsExporting(on); }},
        {"repair preview", [&](bool on) { model().setRepairPreviewActive(on); }},
        {"summing stems", [&](bool on) { model().setIsSummingStems(on); }},
    };
    for (const auto& [name, set] : busyStates) {
        set(true);
        delegate->validateMenus();
        EXPECT_FALSE(upgrade->isEnabled()) << name;
        set(false);
    }
    delegate->validateMenus();
    ASSERT_TRUE(upgrade->isEnabled());
    upgrade->trigger();
    EXPECT_EQ(model().settings().processingRevision(), 3);
    EXPECT_EQ(model().status(), "Latest processing enabled. Compare by ear; Undo restores the previous sound.");
    delegate->validateMenus();
    EXPECT_FALSE(upgrade->isEnabled());
    model().undo();
    EXPECT_EQ(model().settings().processingRevision(), 2);
}

TEST_F(AppDelegateTest, StemSessionHidesStemEQAndShowsBothStemExports) {
    launch();
    openSong("/m/stems-sum.wav");
    EXPECT_EQ(delegate->findAction("File", "Summed Stems (unmastered)…"), nullptr);
    model::Stem drums;
    drums.name = "Drums";
    model::Stem bass;
    bass.name = "Bass";
    model().setStems({drums, bass});
    EXPECT_FALSE(item("Window", "Stem EQ")->isEnabled());
    delegate->rebuildExportMenu();
    QAction* sum = item("File", "Summed Stems (unmastered)…");
    QAction* processed = item("File", "Processed Stems + Master…");
    ASSERT_NE(sum, nullptr);
    ASSERT_NE(processed, nullptr);
    EXPECT_TRUE(sum->isEnabled());
    EXPECT_EQ(sum->data().toString(), QStringLiteral("stemSum"));
    EXPECT_EQ(processed->data().toString(), QStringLiteral("processedStems"));
}

TEST_F(AppDelegateTest, SampleRateAndDitherTakeOneUndoStepAndNoneWhenUnchanged) {
    launch();
    openSong();
    const size_t before = model().history().undoStack().size();
    delegate->setExportSampleRate(QStringLiteral("hz48000"));
    EXPECT_EQ(model().settings().exportSampleRate(), model::ExportSampleRate::hz48000);
    EXPECT_EQ(model().history().undoStack().size(), before + 1);
    delegate->setExportSampleRate(QStringLiteral("hz48000"));
    EXPECT_EQ(model().history().undoStack().size(), before + 1);
    delegate->setExportSampleRate(QStringLiteral("hz12345"));  // no such rate
    EXPECT_EQ(model().history().undoStack().size(), before + 1);
    delegate->setExportDither(QStringLiteral("shaped"));
    EXPECT_EQ(model().settings().ditherMode(), model::DitherMode::shaped);
    EXPECT_EQ(model().history().undoStack().size(), before + 2);
    // The rebuilt submenu names the choices and checks them.
    delegate->rebuildExportMenu();
    EXPECT_NE(delegate->findAction("File", "Sample Rate: 48 kHz"), nullptr);
    EXPECT_NE(delegate->findAction("File", "16-bit Dither: Noise Shaped"), nullptr);
    EXPECT_TRUE(item("File", "48 kHz")->isChecked());
    EXPECT_FALSE(item("File", "Source Rate")->isChecked());
    EXPECT_TRUE(item("File", "Noise Shaped")->isChecked());
}

TEST_F(AppDelegateTest, MetadataItemShowsWhenAnyFieldIsFilled) {
    launch();
    openSong();
    EXPECT_NE(delegate->findAction("File", "Metadata…"), nullptr);
    model::ExportMetadata metadata;
    metadata.year = "2026";
    model().setExportMetadata(metadata);
    delegate->rebuildExportMenu();
    EXPECT_EQ(delegate->findAction("File", "Metadata…"), nullptr);
    EXPECT_NE(delegate->findAction("File", "Metadata ✓…"), nullptr);
}

TEST_F(AppDelegateTest, ForwardedCommandsBecomeEvents) {
    launch();
    openSong();
    QSignalSpy help(&delegate->events(), &AppEvents::showHelp);
    QSignalSpy album(&delegate->events(), &AppEvents::showAlbum);
    QSignalSpy find(&delegate->events(), &AppEvents::quickFind);
    QSignalSpy boundaries(&delegate->events(), &AppEvents::showSmartBoundaries);
    QSignalSpy exports(&delegate->events(), &AppEvents::exportCommand);
    QSignalSpy tools(&delegate->events(), &AppEvents::showToolWindow);
    // Quick Find first: Help opens its sheet over the window, and no Quick Find is taken then.
    item("Window", "Quick Find…")->trigger();
    item("Help", "Velmar Help")->trigger();
    item("File", "Album / Batch Master…")->trigger();
    item("Velmar", "Smart Analysis Settings…")->trigger();
    item("Window", "Reference & Versions")->trigger();
    item("File", "FLAC (Lossless)…")->trigger();
    EXPECT_EQ(help.count(), 1);
    EXPECT_EQ(album.count(), 1);
    EXPECT_EQ(find.count(), 1);
    EXPECT_EQ(boundaries.count(), 1);
    ASSERT_EQ(tools.count(), 1);
    EXPECT_EQ(tools.at(0).at(0).toString(), QStringLiteral("referenceVersions"));
    EXPECT_EQ(exports.count(), 0);  // one turn later
    scheduler().advanceMs(0);
    ASSERT_EQ(exports.count(), 1);
    EXPECT_EQ(exports.at(0).at(0).toString(), QStringLiteral("flacHigh"));
}

TEST_F(AppDelegateTest, QuickFindOpensChangeHistoryWhoseRestoreMovesTheModel) {
    launch();
    openSong();
    ui::main::ContentView* view = delegate->window()->contentView();
    // The introduction comes first at a first start: finished, it leaves the window free.
    view->state().setDidCompleteFirstRun(true);
    view->state().setShowingFirstRun(false);
    view->state().setShowingQuickFind(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->sheets()->current(), std::optional(ui::main::RootSheet::quickFind));
    auto* palette = view->sheets()->dialog()->findChild<ui::home::QuickFindView*>();
    ASSERT_NE(palette, nullptr);
    palette->setQuery(QStringLiteral("history"));
    palette->openSelection();
    scheduler().advanceMs(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->state().showingQuickFind());
    ASSERT_EQ(delegate->toolWindows()->openTools().count(ui::tools::ToolWindow::history), 1u);
    ui::history::ChangeHistoryView* history = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = window->findChild<ui::history::ChangeHistoryView*>()) history = found;
    }
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->rows().size(), 1u);
    // Two edits, one undo: three steps, the second current; restoring the first moves the model.
    model().checkpoint();
    model().settings().setInputGainDB(model().settings().inputGainDB() + 1.0);
    model().checkpoint();
    model().settings().setInputGainDB(model().settings().inputGainDB() + 1.0);
    model().undo();
    ASSERT_EQ(history->rows().size(), 3u);
    EXPECT_TRUE(history->rows()[1]->current());
    EXPECT_EQ(history->rows()[2]->summary().title, "Adjusted loudness");
    ASSERT_NE(history->rows()[0]->restoreChip(), nullptr);
    history->rows()[0]->restoreChip()->click();
    EXPECT_TRUE(history->rows()[0]->current());
    EXPECT_EQ(model().status(), "Restored history step 1.");
    scheduler().advanceMs(3100);
    EXPECT_EQ(model().status(), "Restored history step 1.");
    scheduler().advanceMs(200);
    EXPECT_NE(model().status(), "Restored history step 1.");
    history->closeButton()->click();
    EXPECT_EQ(delegate->toolWindows()->openTools().count(ui::tools::ToolWindow::history), 0u);
}

TEST_F(AppDelegateTest, AQuickFindJumpOutlinesItsPanelForTwoSeconds) {
    launch();
    openSong();
    ui::main::ContentView* view = delegate->window()->contentView();
    view->state().setDidCompleteFirstRun(true);
    view->state().setShowingFirstRun(false);
    view->controller().navigateQuickFind(ui::main::QuickFindDestination::tone);
    const auto toneTarget = [view]() -> ui::kit::QuickFindTarget* {
        for (auto* target : view->findChildren<ui::kit::QuickFindTarget*>(QStringLiteral("quick-find-tone"))) {
            if (target->isVisible()) return target;
        }
        return nullptr;
    };
    // The switch to Studio and the settling before the scroll take well under a second.
    for (int i = 0; i < 50 && !(toneTarget() && toneTarget()->highlighted()); ++i) {
        scheduler().advanceMs(20);
        QCoreApplication::processEvents();
    }
    ASSERT_NE(toneTarget(), nullptr);
    EXPECT_TRUE(toneTarget()->highlighted());
    EXPECT_EQ(view->state().quickFindHighlight(), std::optional<QString>(QStringLiteral("quick-find-tone")));
    scheduler().advanceMs(1900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(toneTarget()->highlighted());
    scheduler().advanceMs(200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(toneTarget()->highlighted());
    EXPECT_EQ(view->state().quickFindHighlight(), std::nullopt);
}

// The introduction's "Skip" and Escape each end it and store it as finished.
TEST_F(AppDelegateTest, SkipStoresTheIntroductionAsFinished) {
    launch();
    ui::main::ContentView* view = delegate->window()->contentView();
    scheduler().advanceMs(400);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->sheets()->current(), std::optional(ui::main::RootSheet::firstRun));
    auto* intro = view->sheets()->dialog()->findChild<ui::home::FirstRunView*>();
    ASSERT_NE(intro, nullptr);
    EXPECT_FALSE(view->state().didCompleteFirstRun());
    intro->skipChip()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->sheets()->dialog(), nullptr);
    EXPECT_TRUE(view->state().didCompleteFirstRun());
    EXPECT_TRUE(prefs->value(QStringLiteral("velmar.didCompleteFirstRun")).toBool());
}

TEST_F(AppDelegateTest, EscapeSkipsTheIntroductionAndStoresItAsFinished) {
    launch();
    ui::main::ContentView* view = delegate->window()->contentView();
    scheduler().advanceMs(400);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->sheets()->current(), std::optional(ui::main::RootSheet::firstRun));
    QDialog* sheet = view->sheets()->dialog();
    sheet->activateWindow();
    QCoreApplication::processEvents();
    QTest::keyClick(sheet, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->sheets()->dialog(), nullptr);
    EXPECT_TRUE(view->state().didCompleteFirstRun());
    EXPECT_TRUE(prefs->value(QStringLiteral("velmar.didCompleteFirstRun")).toBool());
    EXPECT_EQ(quits, 0);
}

// Ctrl+Q quits from under the introduction as the menu's Quit does; the introduction is not
// stored as finished, so it comes again next time.
TEST_F(AppDelegateTest, CtrlQQuitsFromUnderTheIntroduction) {
    launch();
    ui::main::ContentView* view = delegate->window()->contentView();
    scheduler().advanceMs(400);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->sheets()->current(), std::optional(ui::main::RootSheet::firstRun));
    QDialog* sheet = view->sheets()->dialog();
    sheet->activateWindow();
    QCoreApplication::processEvents();
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(prefs->value(QStringLiteral("velmar.didCompleteFirstRun")).toBool());
}

TEST_F(AppDelegateTest, ClosingASheetBringsBackTheShortcutsItHeld) {
    launch();
    ui::main::ContentView* view = delegate->window()->contentView();
    scheduler().advanceMs(400);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->sheets()->current(), std::optional(ui::main::RootSheet::firstRun));
    // A song arrives while the introduction holds the window: Quick Find stays off until it closes.
    model().setInputURL(shortSong("Find.wav"));
    QAction* find = item("Window", "Quick Find\u2026");
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(find->isEnabled());
    auto* intro = view->sheets()->dialog()->findChild<ui::home::FirstRunView*>();
    ASSERT_NE(intro, nullptr);
    intro->skipChip()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(view->sheets()->dialog(), nullptr);
    EXPECT_TRUE(find->isEnabled()) << "nothing else changed after the sheet closed";
}

TEST_F(AppDelegateTest, AddListeningNoteAddsAtThePlayheadAndRaisesTheNotesWindow) {
    launch();
    QAction* add = item("Playback", "Add Listening Note");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+M")));
    delegate->validateMenus();
    EXPECT_FALSE(add->isEnabled()) << "no song";
    add->trigger();  // the key reaches the command even so: nothing happens
    EXPECT_TRUE(model().settings().listeningNotes().empty());

    model().load(shortSong("Noted.wav"), std::nullopt, std::nullopt, false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(model().realtimePlayer().duration() > 0.0) && std::chrono::steady_clock::now() < deadline) {
        velmar::test::processEventsOrWait();
        scheduler().runDue();
    }
    ASSERT_GT(model().realtimePlayer().duration(), 0.0);
    // The song's length alone brings the item on.
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    ASSERT_EQ(model().settings().listeningNotes().size(), 1u);
    EXPECT_EQ(model().settings().listeningNotes()[0].text, "Listen here");
    ASSERT_NE(delegate->toolWindows(), nullptr);
    EXPECT_EQ(delegate->toolWindows()->openTools().count(ui::tools::ToolWindow::notes), 1u);
    // At 500 notes the item goes off with the list.
    std::vector<model::ListeningNote> notes(500, model().settings().listeningNotes()[0]);
    for (model::ListeningNote& note : notes) note.id = model::Uuid::random();
    model().settings().setListeningNotes(notes);
    EXPECT_FALSE(add->isEnabled());
    delegate->toolWindows()->closeAll();
}

TEST_F(AppDelegateTest, AppearanceItemsCheckTheChoiceAndChangeIt) {
    launch();
    EXPECT_TRUE(item("Velmar", "Dark")->isChecked());
    EXPECT_FALSE(item("Velmar", "System")->isChecked());
    item("Velmar", "Light")->trigger();
    EXPECT_EQ(delegate->appearance()->preference(), AppAppearance::Preference::light);
    EXPECT_EQ(prefs->value("velmar.appearance").toString(), QStringLiteral("light"));
    EXPECT_TRUE(item("Velmar", "Light")->isChecked());
    EXPECT_FALSE(item("Velmar", "Dark")->isChecked());
    EXPECT_EQ(item("Velmar", "Personalize Smart Analysis")->toolTip(),
              QStringLiteral("Learns locally from adjustments in masters you export. No audio or personal "
                             "information leaves this computer."));
}

TEST_F(AppDelegateTest, ResetLearnedPreferencesCountsTheExamples) {
    launch();
    EXPECT_FALSE(item("Velmar", "Reset Learned Smart Preferences…")->isEnabled());
    const smart::SmartPersonalizationStore store(*prefs, dir.filePath("SmartPreferences.json"));
    smart::SmartPreferenceExample example;
    example.featureSignature.assign(35, 0.0);
    for (const size_t count : {size_t{1}, size_t{3}}) {
        {
            std::lock_guard<std::mutex> guard(smart::SmartPersonalizationStore::lock());
            ASSERT_TRUE(store.saveUnlocked(std::vector<smart::SmartPreferenceExample>(count, example)));
        }
        prompter.asked.clear();
        prompter.answers = {1};  // Cancel keeps them
        delegate->resetSmartPersonalization();
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].message, "Reset learned Smart preferences?");
        EXPECT_EQ(prompter.asked[0].informative,
                  count == 1 ? "This removes 1 local mastering example. Smart Analysis will return to its standard "
                               "recommendations. Audio files and sessions are not affected."
                             : "This removes 3 local mastering examples. Smart Analysis will return to its standard "
                               "recommendations. Audio files and sessions are not affected.");
        EXPECT_EQ(prompter.asked[0].buttons, (std::vector<std::string>{"Reset Learned Preferences", "Cancel"}));
        EXPECT_TRUE(item("Velmar", "Reset Learned Smart Preferences…")->isEnabled());
    }
    prompter.answers = {0};
    delegate->resetSmartPersonalization();
    std::lock_guard<std::mutex> guard(smart::SmartPersonalizationStore::lock());
    EXPECT_TRUE(store.loadUnlocked().empty());
}

TEST_F(AppDelegateTest, AboutPanelNamesTheVersion) {
    launch();
    item("Velmar", "About Velmar")->trigger();
    ASSERT_TRUE(prompter.about.has_value());
    EXPECT_EQ(prompter.about->name, "Velmar");
    EXPECT_EQ(prompter.about->version, "1.21.0");
    EXPECT_EQ(prompter.about->build, "20261107.1");
    EXPECT_EQ(prompter.about->credits,
              "Master with clarity. Headphone rooms use the KEMAR head-related responses by Bill Gardner and "
              "Keith Martin, MIT Media Lab Machine Listening Group, 1994.");
}

// ---- Document commands -------------------------------------------------------------------------

TEST_F(AppDelegateTest, OpenPanelsAskTheirQuestionsAndTheCloseQuestionComesAfter) {
    launch();
    openSong();
    panels.openAnswers = {{}};
    delegate->openAudio();  // cancelled panel: nothing asked
    EXPECT_TRUE(prompter.asked.empty());
    panels.openAnswers = {{"/m/next.wav"}};
    prompter.answers = {1};
    delegate->openAudio();
    ASSERT_EQ(panels.opened.size(), 2u);
    EXPECT_EQ(panels.opened[1].message, "Choose an audio file to master");
    EXPECT_EQ(panels.opened[1].prompt, "Open");
    EXPECT_FALSE(panels.opened[1].multiple);
    EXPECT_EQ(pendingFiles(), std::vector<std::string>{"/m/next.wav"});
    panels.openAnswers = {{"/m/a.wav", "/m/b.wav", "/m/c.wav"}};
    prompter.answers = {1};
    delegate->openStems();
    EXPECT_EQ(panels.opened[2].message, "Choose 2 to 12 stems to master together");
    EXPECT_EQ(panels.opened[2].prompt, "Open Stems");
    EXPECT_TRUE(panels.opened[2].multiple);
    EXPECT_EQ(model().pendingImport()->kind, model::PendingImport::Kind::stems);
    EXPECT_EQ(pendingFiles().size(), 3u);
}

TEST_F(AppDelegateTest, FirstSaveOffersTheSongsNameThenSavesInPlace) {
    launch();
    openSong("/music/Night Drive.wav");
    panels.saveAnswers = {std::string("/sessions/Night Drive.velmar")};
    EXPECT_TRUE(delegate->saveSession(true));
    ASSERT_EQ(panels.saved.size(), 1u);
    EXPECT_EQ(panels.saved[0].suggestedName, "Night Drive.velmar");
    EXPECT_EQ(panels.saved[0].title, "Save Velmar Session");
    EXPECT_EQ(panels.saved[0].prompt, "Save Session");
    item("File", "Save Session")->trigger();
    EXPECT_EQ(panels.saved.size(), 1u);  // no panel the second time
    EXPECT_EQ(savedTo, (std::vector<std::string>{"/sessions/Night Drive.velmar", "/sessions/Night Drive.velmar"}));
    panels.saveAnswers = {std::nullopt};
    EXPECT_FALSE(delegate->saveSession(true));
}

TEST_F(AppDelegateTest, FailedSaveShowsItsReasonAndReportsFalse) {
    launch();
    openSong();
    saveFails = true;
    panels.saveAnswers = {std::string("/sessions/x.velmar")};
    prompter.answers = {0};
    EXPECT_FALSE(delegate->saveSession(true));
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "Could not save session.");
    EXPECT_EQ(prompter.asked[0].informative, "The disk is full.");
}

TEST_F(AppDelegateTest, CloseSessionAsksThenReturnsToTheImportScreen) {
    launch();
    delegate->closeSession();  // nothing open: nothing asked
    EXPECT_TRUE(prompter.asked.empty());
    openSong();
    model().setIsAnalyzing(true);
    delegate->closeSession();
    EXPECT_EQ(prompter.beeps, 1);
    model().setIsAnalyzing(false);
    prompter.answers = {1};
    delegate->closeSession();
    EXPECT_FALSE(model().inputURL().has_value());
    EXPECT_EQ(model().status(), "Session closed.");
}

// ---- Closing and quitting ---------------------------------------------------------------------

TEST_F(AppDelegateTest, SavedCleanSessionGoesWithoutAQuestion) {
    launch();
    EXPECT_TRUE(delegate->confirmCloseCurrentSession());  // no song
    openSong();
    model().setCurrentSessionURL("/sessions/a.velmar");
    EXPECT_TRUE(delegate->confirmCloseCurrentSession());
    EXPECT_TRUE(delegate->terminate());
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(prompter.asked.empty());
}

// Quitting cancels the full-song review; a cancel also forgets a refusal's message.
TEST_F(AppDelegateTest, QuittingCancelsTheFullSongReview) {
    launch();
    openSong();
    model().setCurrentSessionURL("/sessions/a.velmar");
    model().setIsAnalyzing(true);
    model().fullSongReview().start(model());
    EXPECT_TRUE(model().fullSongReview().error());
    model().setIsAnalyzing(false);
    EXPECT_TRUE(delegate->terminate());
    EXPECT_FALSE(model().fullSongReview().error());
}

// SIGTERM and SIGHUP reach the main loop as calls, each with its number, and once the object
// is gone the default action is back.
TEST_F(AppDelegateTest, TerminationSignalsArriveOnTheMainLoop) {
    std::vector<int> received;
    {
        TerminationSignals signals([&received](int number) { received.push_back(number); });
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGHUP), 0);
        EXPECT_TRUE(received.empty());  // nothing runs inside the handler
        for (int turn = 0; turn < 100 && received.size() < 2; ++turn) QCoreApplication::processEvents();
    }
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGHUP}));
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Ending without questions asks nothing, quits once and keeps the unsaved work as a recovery
// copy the next start offers; a saved session without changes leaves no copy.
TEST_F(AppDelegateTest, EndingWithoutQuestionsKeepsUnsavedWorkAsARecoveryCopy) {
    for (const bool unsaved : {true, false}) {
        SCOPED_TRACE(unsaved);
        std::filesystem::remove_all(dir.filePath("recovery").toStdString());
        quits = 0;
        prompter.asked.clear();
        launch();
        openSong();
        if (!unsaved) model().setCurrentSessionURL("/sessions/a.velmar");
        model().setIsSessionDirty(unsaved);
        delegate->terminateWithoutQuestions();
        EXPECT_TRUE(prompter.asked.empty());
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(delegate->isTerminating());
        delegate->terminateWithoutQuestions();  // a second signal changes nothing
        EXPECT_EQ(quits, 1);
        delegate.reset();
        const auto offered = document::SessionRecoveryStore(dir.filePath("recovery").toStdString()).available();
        ASSERT_EQ(offered.size(), unsaved ? 1u : 0u);
        if (unsaved) {
            EXPECT_EQ(offered[0].name, "Song");
        }
    }
}

TEST_F(AppDelegateTest, UnsavedWorkAsksWithButtonsByItsState) {
    launch();
    openSong();
    prompter.answers = {2};
    EXPECT_FALSE(delegate->confirmCloseCurrentSession());
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "Close the current session?");
    EXPECT_EQ(prompter.asked[0].informative,
              "This session has not been saved yet. Save it before closing if you want to return to this track and "
              "its settings later.");
    EXPECT_EQ(prompter.asked[0].buttons, (std::vector<std::string>{"Save Session…", "Close Without Saving", "Cancel"}));

    model().setCurrentSessionURL("/sessions/a.velmar");
    model().setIsSessionDirty(true);
    prompter.answers = {0};  // Save: in place, no panel
    EXPECT_TRUE(delegate->confirmCloseCurrentSession());
    EXPECT_EQ(prompter.asked[1].informative,
              "This session has unsaved changes. Save before closing if you want to return to these settings later.");
    EXPECT_EQ(prompter.asked[1].buttons, (std::vector<std::string>{"Save", "Close Without Saving", "Cancel"}));
    EXPECT_TRUE(panels.saved.empty());
    EXPECT_EQ(savedTo, std::vector<std::string>{"/sessions/a.velmar"});

    model().setIsSessionDirty(true);
    saveFails = true;
    prompter.answers = {0, 0};  // Save, then the failure's OK
    EXPECT_FALSE(delegate->confirmCloseCurrentSession());
    EXPECT_EQ(prompter.asked.back().message, "Could not save session.");
}

TEST_F(AppDelegateTest, ExportInProgressIsKeptUnlessBothQuestionsAllowIt) {
    launch();
    openSong();
    model().setIsExporting(true);
    prompter.answers = {0};
    EXPECT_FALSE(delegate->confirmCloseCurrentSession());
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "An export is still in progress");
    EXPECT_EQ(prompter.asked[0].buttons, (std::vector<std::string>{"Keep Exporting", "Cancel Export and Continue"}));
    EXPECT_EQ(prompter.asked[0].returnButton, 0);  // Return keeps exporting
    EXPECT_TRUE(model().isExporting());

    prompter.answers = {1, 2};  // Cancel Export and Continue, then Cancel
    EXPECT_FALSE(delegate->confirmCloseCurrentSession());
    EXPECT_TRUE(model().isExporting());

    prompter.answers = {1, 1};  // Cancel Export and Continue, then Close Without Saving
    EXPECT_TRUE(delegate->confirmCloseCurrentSession());
    EXPECT_FALSE(model().isExporting());
}

TEST_F(AppDelegateTest, QuitIsRefusedWhenTheUserKeepsTheWork) {
    launch();
    openSong();
    prompter.answers = {2};
    EXPECT_FALSE(delegate->terminate());
    EXPECT_EQ(quits, 0);
    prompter.answers = {1};
    EXPECT_TRUE(delegate->terminate());
    EXPECT_EQ(quits, 1);
}

TEST_F(AppDelegateTest, ClosingTheWindowAsksOnceAndQuits) {
    launch();
    openSong();
    MainWindow* window = delegate->window();
    prompter.answers = {2};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    prompter.answers = {1};
    EXPECT_TRUE(window->close());
    scheduler().advanceMs(0);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(prompter.asked.size(), 2u);  // the quit that follows does not ask again
    EXPECT_EQ(prefs->value("VelmarMainWindow").toRect(), window->frameGeometry());
}

TEST_F(AppDelegateTest, RememberedSmallFrameGrowsAtTheNextLaunch) {
    launch();
    // A frame remembered at the smallest size grows to the launch size, centred.
    prefs->setValue("VelmarMainWindow", QRect(10, 10, 1080, 740));
    delegate.reset();
    launch();
    EXPECT_EQ(delegate->window()->frameGeometry(), QRect(80, 35, 1280, 805));
    // One at least as large stays where it was.
    prefs->setValue("VelmarMainWindow", QRect(40, 30, 1300, 820));
    delegate.reset();
    launch();
    EXPECT_EQ(delegate->window()->frameGeometry(), QRect(40, 30, 1300, 820));
}

// ---- Export commands and the export sheets ------------------------------------------------------

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(AppDelegateTest, EachFormatItemRunsItsSavePanelAtOnceNamedAfterTheSong) {
    launch();
    openSong("/music/Night Drive.wav");
    const std::string status = model().status();
    const struct {
        const char* item;
        const char* title;
        const char* name;
        const char* pattern;
    } cases[] = {
        {"24-bit WAV…", "Export 24-bit WAV", "Night Drive_master.wav", "*.wav"},
        {"16-bit WAV…", "Export 16-bit WAV", "Night Drive_master.wav", "*.wav"},
        {"FLAC (Lossless)…", "Export FLAC (Lossless)", "Night Drive_master.flac", "*.flac"},
        {"High Quality MP3…", "Export High Quality MP3", "Night Drive_master.mp3", "*.mp3"},
        {"High Quality AAC…", "Export High Quality AAC", "Night Drive_master.m4a", "*.m4a"},
    };
    for (const auto& c : cases) {
        panels.exportPanels.clear();
        item("File", c.item)->trigger();
        scheduler().advanceMs(0);  // the menu posts on the next turn; the panel follows at once
        ASSERT_EQ(panels.exportPanels.size(), 1u) << c.item;
        const ExportSavePanel& panel = panels.exportPanels[0];
        EXPECT_EQ(panel.title, c.title);
        EXPECT_EQ(panel.prompt, "Export");
        EXPECT_EQ(panel.message, "");
        EXPECT_EQ(panel.suggestedName, c.name);
        EXPECT_EQ(panel.patterns, std::vector<std::string>{c.pattern});
        // Cancelled: nothing starts and nothing is said.
        EXPECT_FALSE(model().isExporting());
        EXPECT_EQ(model().status(), status);
    }
    EXPECT_EQ(delegate->window()->contentView()->sheets()->dialog(), nullptr);
}

TEST_F(AppDelegateTest, ExportAllOffersOneZipAndProcessedStemsAFolder) {
    launch();
    openSong("/music/Night Drive.wav");
    ExportCommands& commands = *delegate->exportCommands();
    commands.handleFileExportCommand(QStringLiteral("allFormats"));
    ASSERT_EQ(panels.exportPanels.size(), 1u);
    EXPECT_EQ(panels.exportPanels[0].title, "Export All Formats");
    EXPECT_EQ(panels.exportPanels[0].prompt, "Export ZIP");
    EXPECT_EQ(panels.exportPanels[0].message,
              "Velmar will render once, create every format, and bundle them into one ZIP package.");
    EXPECT_EQ(panels.exportPanels[0].suggestedName, "Night Drive_master_exports.zip");
    EXPECT_EQ(panels.exportPanels[0].patterns, std::vector<std::string>{"*.zip"});
    // The stems' commands do nothing in a single-track session.
    commands.handleFileExportCommand(QStringLiteral("stemSum"));
    commands.handleFileExportCommand(QStringLiteral("processedStems"));
    EXPECT_EQ(panels.exportPanels.size(), 1u);
    EXPECT_TRUE(panels.folderPanels.empty());
    model::Stem drums;
    drums.name = "Drums";
    model::Stem bass;
    bass.name = "Bass";
    model().setStems({drums, bass});
    commands.handleFileExportCommand(QStringLiteral("processedStems"));
    ASSERT_EQ(panels.folderPanels.size(), 1u);
    EXPECT_EQ(panels.folderPanels[0].message, "Choose a folder for the processed stems and the stereo master");
    EXPECT_EQ(panels.folderPanels[0].prompt, "Export");
    // Without the summed file there is nothing to save.
    commands.handleFileExportCommand(QStringLiteral("stemSum"));
    EXPECT_EQ(panels.exportPanels.size(), 1u);
    EXPECT_FALSE(model().isExporting());
}

TEST_F(AppDelegateTest, CommandsWithoutASongWhileBusyOrUnknownAreIgnored) {
    launch();
    ExportCommands& commands = *delegate->exportCommands();
    ui::main::MainWindowState& state = delegate->window()->contentView()->state();
    for (const char* command : {"options", "metadata", "wav24", "allFormats"}) {
        commands.handleFileExportCommand(QString::fromLatin1(command));
    }
    EXPECT_FALSE(state.showingExportOptions());
    EXPECT_FALSE(state.showingExportMetadata());
    EXPECT_TRUE(panels.exportPanels.empty());
    openSong();
    model().setIsExporting(true);
    commands.handleFileExportCommand(QStringLiteral("options"));
    EXPECT_FALSE(state.showingExportOptions());
    model().setIsExporting(false);
    for (const char* command : {"Options", "zip", "", "wav"}) commands.handleFileExportCommand(QString::fromLatin1(command));
    EXPECT_FALSE(state.showingExportOptions());
    EXPECT_TRUE(panels.exportPanels.empty());
    commands.handleFileExportCommand(QStringLiteral("options"));
    EXPECT_TRUE(state.showingExportOptions());
}

TEST_F(AppDelegateTest, TheOptionsSheetIsTheRealViewAndItsExportOpensThePanelAQuarterSecondLater) {
    launch();
    openSong("/music/Night Drive.wav");
    ui::main::ContentView& view = *delegate->window()->contentView();
    delegate->exportCommands()->handleFileExportCommand(QStringLiteral("options"));
    QDialog* sheet = view.sheets()->dialog();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->width(), 620);
    auto* options = sheet->findChild<ui::exports::ExportOptionsView*>();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(delegate->window()->hasAttachedSheet());
    // A request while the options show waits for them.
    delegate->exportCommands()->handleFileExportCommand(QStringLiteral("metadata"));
    EXPECT_EQ(view.sheets()->dialog(), sheet);
    options->selectFormat(model::ExportFormat::flacHigh);
    options->chooseLocation();
    EXPECT_FALSE(view.state().showingExportOptions());
    // The metadata sheet that waited opens now; the panel comes a quarter second later.
    ASSERT_NE(view.sheets()->dialog(), nullptr);
    EXPECT_EQ(view.sheets()->dialog()->objectName(), QStringLiteral("exportMetadataSheet"));
    scheduler().advanceMs(249);
    EXPECT_TRUE(panels.exportPanels.empty());
    scheduler().advanceMs(1);
    ASSERT_EQ(panels.exportPanels.size(), 1u);
    EXPECT_EQ(panels.exportPanels[0].title, "Export FLAC (Lossless)");
    EXPECT_EQ(panels.exportPanels[0].suggestedName, "Night Drive_master.flac");
}

// Write calls that fail with an input/output error once the first chunk is written.
int app_delegate_test_writes = 0;
ssize_t failingSecondWrite(int fd, const void* data, std::size_t size) {
    if (++app_delegate_test_writes > 1) {
        errno = EIO;
        return -1;
    }
    return exporting::ExportFileCalls::system().writeFile(fd, data, size);
}

TEST_F(AppDelegateTest, TheSummedStemsAreCopiedWholeOrNotAtAll) {
    launch();
    const std::string sum = dir.filePath("sum.wav").toStdString();
    // Two and a half copy chunks, so a failure can come part of the way through.
    std::string bytes(5 << 19, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 % 251);
    writeFile(sum, bytes);
    const std::string out = dir.filePath("out").toStdString();
    std::filesystem::create_directories(out);
    const std::string destination = out + "/Mix (summed).wav";
    writeFile(destination, "the earlier file");
    openSong(dir.filePath("Mix.wav").toStdString());
    model::Stem drums;
    drums.name = "Drums";
    model::Stem bass;
    bass.name = "Bass";
    model().setStems({drums, bass});
    model().setStemSessionName(std::string("Mix"));
    model().setStemSumURL(sum);
    ExportCommands& commands = *delegate->exportCommands();

    // Cancelled: silent.
    const std::string status = model().status();
    commands.handleFileExportCommand(QStringLiteral("stemSum"));
    ASSERT_EQ(panels.exportPanels.size(), 1u);
    EXPECT_EQ(panels.exportPanels[0].message, "Save the summed stems, before any mastering");
    EXPECT_EQ(panels.exportPanels[0].title, "");
    EXPECT_EQ(panels.exportPanels[0].prompt, "");
    EXPECT_EQ(panels.exportPanels[0].suggestedName, "Mix (summed).wav");
    EXPECT_EQ(panels.exportPanels[0].patterns, std::vector<std::string>{"*.wav"});
    EXPECT_EQ(model().status(), status);

    // A copy failing part of the way leaves the earlier file as it was, and no work file.
    {
        exporting::ExportFileCalls calls = exporting::ExportFileCalls::system();
        calls.writeFile = failingSecondWrite;
        exporting::ScopedExportFileCalls failing(calls);
        app_delegate_test_writes = 0;
        panels.exportAnswers = {destination};
        commands.handleFileExportCommand(QStringLiteral("stemSum"));
        EXPECT_EQ(app_delegate_test_writes, 2);
    }
    EXPECT_EQ(model().status().rfind("Could not save the summed stems: ", 0), 0u) << model().status();
    EXPECT_GT(model().status().size(), std::string("Could not save the summed stems: ").size());
    EXPECT_EQ(readFile(destination), "the earlier file");
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"Mix (summed).wav"});

    // Over the existing file: replaced whole.
    panels.exportAnswers = {destination};
    commands.handleFileExportCommand(QStringLiteral("stemSum"));
    EXPECT_EQ(model().status(), "Saved the summed stems to Mix (summed).wav.");
    EXPECT_TRUE(readFile(destination) == bytes);
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"Mix (summed).wav"});
}

// A stem session's typed name reaches the proposed file names only made safe: no "/", no
// leading dots, so no panel proposes a place outside the folder it opens in.
TEST_F(AppDelegateTest, APathInTheStemSessionsNameNeverReachesAProposedFileName) {
    launch();
    openSong(dir.filePath("Mix.wav").toStdString());
    model::Stem drums;
    drums.name = "Drums";
    model::Stem bass;
    bass.name = "Bass";
    model().setStems({drums, bass});
    model().setStemSessionName(std::string("../Evil/Name"));
    model().setStemSumURL(dir.filePath("sum.wav").toStdString());
    ExportCommands& commands = *delegate->exportCommands();
    for (const char* command : {"wav24", "allFormats", "stemSum"}) {
        commands.handleFileExportCommand(QString::fromLatin1(command));
    }
    ASSERT_EQ(panels.exportPanels.size(), 3u);
    EXPECT_EQ(panels.exportPanels[0].suggestedName, "_Evil_Name_master.wav");
    EXPECT_EQ(panels.exportPanels[1].suggestedName, "_Evil_Name_master_exports.zip");
    EXPECT_EQ(panels.exportPanels[2].suggestedName, "_Evil_Name (summed).wav");
}

TEST_F(AppDelegateTest, TheMetadataSheetDirtiesASavedSessionAndTheMenuItemFollowsTheTags) {
    realSave = true;
    launch();
    const std::string song = dir.filePath("Song.wav").toStdString();
    writeFile(song, "song");
    openSong(song);
    panels.saveAnswers = {dir.filePath("Song.velmar").toStdString()};
    ASSERT_TRUE(delegate->saveSession(true));
    ASSERT_FALSE(model().isSessionDirty());
    EXPECT_NE(delegate->findAction("File", "Metadata…"), nullptr);

    item("File", "Metadata…")->trigger();
    scheduler().advanceMs(0);
    QDialog* sheet = delegate->window()->contentView()->sheets()->dialog();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->objectName(), QStringLiteral("exportMetadataSheet"));
    EXPECT_EQ(sheet->width(), 440);
    QLineEdit* title = nullptr;
    for (auto* edit : sheet->findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == QStringLiteral("Title")) title = edit;
    }
    ASSERT_NE(title, nullptr);
    title->setFocus();
    QTest::keyClick(title, 'N');
    EXPECT_EQ(model().exportMetadata().title, "N");
    EXPECT_TRUE(model().isSessionDirty());

    delegate->rebuildExportMenu();
    EXPECT_EQ(delegate->findAction("File", "Metadata…"), nullptr);
    EXPECT_NE(delegate->findAction("File", "Metadata ✓…"), nullptr);
    auto* clear = sheet->findChild<QAbstractButton*>(QStringLiteral("exportMetadataClear"));
    ASSERT_NE(clear, nullptr);
    clear->click();
    delegate->rebuildExportMenu();
    EXPECT_NE(delegate->findAction("File", "Metadata…"), nullptr);
    EXPECT_EQ(delegate->findAction("File", "Metadata ✓…"), nullptr);

    // Escape in the sheet, its field focused, is the window's Escape: the sheet closes.
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    QTest::keyClick(title, Qt::Key_Escape);
    EXPECT_FALSE(delegate->window()->contentView()->state().showingExportMetadata());
    EXPECT_EQ(delegate->window()->contentView()->sheets()->dialog(), nullptr);
}

}  // namespace app_delegate_test
}  // namespace velmar::shell
