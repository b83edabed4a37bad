// The application's session commands and update commands on an offscreen display, with scripted
// questions and panels, a model on the fake engine and a network that never leaves the test:
// opening saved sessions (from the panel, handed over, from Open Recent), locating moved audio,
// the Open Recent menu, and the update check after launch and from the menu.
#include <sys/stat.h>

#include <QAction>
#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "document/recovery/session_recovery_controller.h"
#include "document/session/recent_session_store.h"
#include "live/state/realtime_atomics.h"
#include "playback/engine/realtime_engine.h"
#include "shell/app_delegate.h"
#include "shell/qt_prompter.h"
#include "shell/session_open_panel.h"
#include "shell/main_window.h"
#include "ui/main/content_view.h"
#include "unit/bridge/test_support.h"
#include "unit/document/workflow_fixture.h"
#include "unit/shell/fake_network.h"
#include "unit/shell/shell_fakes.h"
#include "view_test.h"

namespace velmar::shell {
namespace session_commands_test {

using shell_fakes::FakeSystemTheme;
using shell_fakes::ScriptedPanels;
using shell_fakes::ScriptedPrompter;

constexpr const char* FEED = "https://releases.velmar.test/releases/latest.json";

class SessionCommandsTest : public ui::testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        recents = std::make_unique<document::RecentSessionStore>(*prefs);
        if (RealtimeState* left = playback::RealtimeEngine::launchState.exchange(nullptr)) {
            velmar_realtime_state_destroy(left);
        }
        std::filesystem::create_directories(path("music"));
        std::filesystem::create_directories(path("sessions"));
    }
    void TearDown() override {
        delegate.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        ViewTest::TearDown();
    }

    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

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
            m.purgeFolder = path("purge");
            m.anotherInstanceIsRunning = [] { return false; };
            m.processorCores = 4;
            const std::string engine = bridge::test::fakeEnginePath();
            const std::string temp = dir.path().toStdString();
            m.makeEngine = [engine, temp]() -> std::shared_ptr<const bridge::EngineRunner> {
                return std::make_shared<const bridge::EngineRunner>(engine, bridge::PrivateTempFolder::under(temp));
            };
            return std::make_unique<document::AppModel>(std::move(m));
        };
        s.mainScreenFrame = [] { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
        s.windowScreenFrame = [](const QWidget&) { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
        s.makeOutputDeviceProvider = [] { return nullptr; };
        s.personalizationFile = dir.filePath("SmartPreferences.json");
        s.quitApplication = [] {};
        s.recentSessions = recents.get();
        s.updateFeed = feed;
        s.network = &network;
        s.openURL = [this](const QUrl& url) { opened.push_back(url); };
        return s;
    }
    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>(services());
        EXPECT_TRUE(delegate->applicationDidFinishLaunching());
        return *delegate;
    }
    document::AppModel& model() { return *delegate->model(); }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
        scheduler().runDue();
    }
    // A session package of a song saved through the menu's save, then closed: the song's path.
    std::string savedSession(const std::string& package, const std::string& song) {
        document::workflow_fixture::writeSong(song, 0.3);
        model().load(song, std::nullopt, std::nullopt, false);
        settle();
        EXPECT_EQ(model().inputURL(), std::optional<std::string>(song));
        panels.saveAnswers = {package};
        EXPECT_TRUE(delegate->saveSession(true));
        model().returnToImportScreen();
        settle();
        return song;
    }
    std::vector<std::string> recentPaths() const {
        std::vector<std::string> paths;
        for (const QUrl& url : recents->urls()) paths.push_back(url.toLocalFile().toStdString());
        return paths;
    }
    // The Open Recent submenu as it shows when opened: each item's text, enabled or not.
    std::vector<std::pair<std::string, bool>> recentMenu() {
        QAction* recent = delegate->findAction(QStringLiteral("File"), QStringLiteral("Open Recent"));
        EXPECT_NE(recent, nullptr);
        if (recent == nullptr || recent->menu() == nullptr) return {};
        Q_EMIT recent->menu()->aboutToShow();
        std::vector<std::pair<std::string, bool>> items;
        for (QAction* action : recent->menu()->actions()) {
            items.emplace_back(action->isSeparator() ? "---" : action->text().toStdString(), action->isEnabled());
        }
        return items;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::RecentSessionStore> recents;
    ScriptedPrompter prompter;
    ScriptedPanels panels;
    FakeSystemTheme system;
    fake_network::FakeNetwork network;
    std::optional<UpdateFeed> feed = UpdateFeed{QUrl(QString::fromLatin1(FEED)), {"releases.velmar.test"}};
    std::vector<QUrl> opened;
    std::unique_ptr<AppDelegate> delegate;
    bridge::test::ScopedEnv noReport{"VELMAR_FAKE_STDOUT", std::nullopt};
};

// ---- Opening sessions --------------------------------------------------------------------------

TEST_F(SessionCommandsTest, ASavedSessionOpensAgainAndLeadsTheRecentList) {
    launch();
    const std::string package = path("sessions/Night Drive.velmar");
    const std::string song = savedSession(package, path("music/Night Drive.wav"));
    EXPECT_EQ(recentPaths(), std::vector<std::string>{package});  // saving notes it too
    EXPECT_FALSE(model().inputURL().has_value());

    delegate->openSessionURL(package, false);
    EXPECT_TRUE(prompter.asked.empty());  // nothing open: no question
    EXPECT_EQ(model().inputURL(), std::optional<std::string>(song));
    EXPECT_EQ(model().currentSessionURL(), std::optional<std::string>(package));
    EXPECT_EQ(recentPaths(), std::vector<std::string>{package});
}

TEST_F(SessionCommandsTest, AnUnreadablePackageSaysWhyAndIsNotNoted) {
    launch();
    const std::string broken = path("sessions/Broken.velmar");
    std::filesystem::create_directories(broken);
    std::ofstream(broken + "/session.json") << "{\"audioPath\": 12";
    const std::string missing = path("sessions/Nowhere.velmar");
    for (const std::string& package : {broken, missing}) {
        prompter.asked.clear();
        prompter.answers = {0};
        delegate->openSessionURL(package, true);
        ASSERT_EQ(prompter.asked.size(), 1u) << package;
        EXPECT_EQ(prompter.asked[0].message, "Could not open session.");
        EXPECT_EQ(prompter.asked[0].style, Alert::Style::warning);
        EXPECT_FALSE(prompter.asked[0].informative.empty());
    }
    EXPECT_TRUE(recents->urls().empty());
    EXPECT_FALSE(model().inputURL().has_value());
}

TEST_F(SessionCommandsTest, ASessionFirstAmongHandedOverFilesOpensAlone) {
    launch();
    const std::string package = path("sessions/Mix.velmar");
    const std::string song = savedSession(package, path("music/Mix.wav"));
    // Written in capitals it is still a session; the audio after it is not imported.
    const std::string upper = path("sessions/MIX2.VELMAR");
    std::filesystem::rename(package, upper);
    delegate->openDocuments({upper, path("music/Other.wav")});
    EXPECT_FALSE(model().pendingImport().has_value());
    EXPECT_EQ(model().inputURL(), std::optional<std::string>(song));
    EXPECT_EQ(recentPaths().front(), upper);
}

TEST_F(SessionCommandsTest, AMovedSongIsLocatedOrTheOpeningEndsSilently) {
    launch();
    const std::string package = path("sessions/Moved.velmar");
    const std::string song = savedSession(package, path("music/Moved Song.wav"));
    const std::string moved = path("music/elsewhere.wav");
    std::filesystem::rename(song, moved);
    recents->remove(QUrl::fromLocalFile(QString::fromStdString(package)));

    // "Cancel" in the question, then a cancelled panel: nothing said, nothing opened or noted.
    prompter.answers = {1};
    delegate->openSessionURL(package, true);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "Locate \u201CMoved Song.wav\u201D");
    EXPECT_EQ(prompter.asked[0].informative, "Velmar can't find the original audio file at its saved location:\n" +
                                                 song + "\n\nLocate it to continue opening this session.");
    EXPECT_EQ(prompter.asked[0].buttons, (std::vector<std::string>{"Locate\u2026", "Cancel"}));
    prompter.answers = {0};
    panels.openAnswers = {{}};
    delegate->openSessionURL(package, true);
    EXPECT_EQ(prompter.asked.size(), 2u);
    EXPECT_FALSE(model().inputURL().has_value());
    EXPECT_TRUE(recents->urls().empty());

    // "Locate…" and a file: the session opens on it.
    prompter.answers = {0};
    panels.openAnswers = {{moved}};
    delegate->openSessionURL(package, true);
    ASSERT_EQ(panels.opened.size(), 2u);
    EXPECT_EQ(panels.opened[1].message, "Locate Moved Song.wav");
    EXPECT_EQ(panels.opened[1].prompt, "Use This File");
    EXPECT_EQ(panels.opened[1].suggestedName, "Moved Song.wav");
    EXPECT_FALSE(panels.opened[1].multiple);
    EXPECT_EQ(prompter.asked.size(), 3u);
    EXPECT_EQ(model().inputURL(), std::optional<std::string>(moved));
    EXPECT_EQ(recentPaths(), std::vector<std::string>{package});
}

TEST_F(SessionCommandsTest, AnAlertComesBeforeTheIntroductionWhichWaitsOrStepsBackBehindIt) {
    launch();
    const std::string package = path("sessions/Moved.velmar");
    const std::string song = savedSession(package, path("music/Moved Song.wav"));
    std::filesystem::remove(song);
    delegate.reset();
    QCoreApplication::processEvents();

    // A session named at launch whose song has gone: its question waits for an answer while the
    // introduction falls due; the introduction stays off screen until the question is answered.
    std::vector<bool> coveredWhileAsked;
    const auto whileShown = [this, &coveredWhileAsked](const Alert&) {
        scheduler().advanceMs(1000);
        QCoreApplication::processEvents();
        coveredWhileAsked.push_back(delegate->window()->hasAttachedSheet());
    };
    prompter.whileShown = whileShown;
    prompter.answers = {1};  // Cancel
    delegate = std::make_unique<AppDelegate>(services());
    delegate->open({package});
    ASSERT_TRUE(delegate->applicationDidFinishLaunching());
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "Locate \u201CMoved Song.wav\u201D");
    EXPECT_EQ(coveredWhileAsked, std::vector<bool>{false});
    ui::main::ContentView* view = delegate->window()->contentView();
    EXPECT_TRUE(view->state().showingFirstRun());
    EXPECT_EQ(view->sheets()->dialog(), nullptr);
    settle();
    ASSERT_EQ(view->sheets()->current(), std::optional(ui::main::RootSheet::firstRun));
    EXPECT_TRUE(view->sheets()->dialog()->isVisible());

    // An alert while the introduction is up: the introduction steps back, then returns.
    prompter.answers = {1};
    delegate->openSessionURL(package, true);
    ASSERT_EQ(prompter.asked.size(), 2u);
    EXPECT_EQ(coveredWhileAsked, (std::vector<bool>{false, false}));
    settle();
    EXPECT_EQ(view->sheets()->current(), std::optional(ui::main::RootSheet::firstRun));
    EXPECT_FALSE(view->state().didCompleteFirstRun());
}

TEST_F(SessionCommandsTest, TheLocateQuestionFollowsTheFilesRole) {
    launch();
    const struct {
        model::SessionFileRole role;
        std::string stored;
        int answer;
        std::string message;
        std::vector<std::string> buttons;
        model::MissingFileResolution::Kind result;
    } cases[] = {
        {model::SessionFileRole::reference, "/refs/Ref Track.wav", 1, "Locate \u201CRef Track.wav\u201D",
         {"Locate\u2026", "Continue Without Reference", "Cancel"}, model::MissingFileResolution::Kind::skip},
        {model::SessionFileRole::reference, "/refs/Ref Track.wav", 2, "Locate \u201CRef Track.wav\u201D",
         {"Locate\u2026", "Continue Without Reference", "Cancel"}, model::MissingFileResolution::Kind::cancel},
        {model::SessionFileRole::stem, "/stems/Drums.wav", 1, "Locate the \u201CDrums\u201D stem",
         {"Locate\u2026", "Cancel"}, model::MissingFileResolution::Kind::cancel},
        {model::SessionFileRole::song, "/music/a.wav", 1, "Locate \u201Ca.wav\u201D", {"Locate\u2026", "Cancel"},
         model::MissingFileResolution::Kind::cancel},
        // Escape closes the alert: no answer is a cancel.
        {model::SessionFileRole::reference, "/refs/r.wav", -1, "Locate \u201Cr.wav\u201D",
         {"Locate\u2026", "Continue Without Reference", "Cancel"}, model::MissingFileResolution::Kind::cancel},
    };
    for (const auto& c : cases) {
        prompter.asked.clear();
        prompter.answers = {c.answer};
        const auto answer = delegate->promptForMissingFile(c.role, QString::fromStdString(c.stored));
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].message, c.message);
        EXPECT_EQ(prompter.asked[0].buttons, c.buttons);
        EXPECT_EQ(answer.kind, c.result) << c.message << " answer " << c.answer;
    }
    EXPECT_EQ(prompter.asked[0].informative,
              "Velmar can't find the reference track at its saved location:\n/refs/r.wav\n\nLocate it, or continue "
              "without a reference.");
    prompter.asked.clear();
    prompter.answers = {1};
    delegate->promptForMissingFile(model::SessionFileRole::stem, QStringLiteral("/stems/Bass.flac"));
    EXPECT_EQ(prompter.asked[0].informative,
              "Velmar can't find this stem at its saved location:\n/stems/Bass.flac\n\nEvery stem is part of the "
              "audio, so the session can't open without it.");
}

TEST_F(SessionCommandsTest, OpenSessionAsksAboutTheOpenWorkBeforeThePanel) {
    launch();
    model().setInputURL(path("music/unsaved.wav"));
    prompter.answers = {2};  // Cancel
    delegate->perform(Command::openSession);
    EXPECT_EQ(prompter.asked.size(), 1u);
    EXPECT_TRUE(panels.sessionPanels.empty());
    prompter.answers = {1};  // Close Without Saving
    panels.sessionAnswers = {std::nullopt};
    EXPECT_TRUE(delegate->findAction(QStringLiteral("File"), QStringLiteral("Open Session…"))->isEnabled());
    delegate->findAction(QStringLiteral("File"), QStringLiteral("Open Session…"))->trigger();
    ASSERT_EQ(panels.sessionPanels.size(), 1u);
    EXPECT_EQ(panels.sessionPanels[0].message, "Open a saved Velmar session");
    EXPECT_EQ(panels.sessionPanels[0].prompt, "Open Session");
    EXPECT_EQ(prompter.asked.size(), 2u);  // asked once, before the panel
}

// ---- Saving over another copy's save -----------------------------------------------------------

std::string readWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Another copy's save as it lands: a new document file put in place of the old one.
void anotherCopySaves(const std::string& package, const std::string& document) {
    const std::string staged = package + "/.other-copy.json";
    std::ofstream(staged, std::ios::binary) << document;
    std::filesystem::rename(staged, package + "/session.json");
}

TEST_F(SessionCommandsTest, SavingOverAPackageAnotherCopySavedMeanwhileAsksAndCancelKeepsTheirs) {
    launch();
    const std::string package = path("sessions/Night Drive.velmar");
    savedSession(package, path("music/Night Drive.wav"));
    delegate->openSessionURL(package, false);
    settle();
    ASSERT_EQ(model().currentSessionURL(), std::optional<std::string>(package));
    const std::string theirs = readWhole(package + "/session.json") + "\n";
    anotherCopySaves(package, theirs);

    prompter.asked.clear();
    prompter.answers = {1};
    EXPECT_FALSE(delegate->saveSession(false));
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "\u201CNight Drive\u201D was changed by another copy of Velmar.");
    EXPECT_EQ(prompter.asked[0].buttons, (std::vector<std::string>{"Replace", "Cancel"}));
    EXPECT_EQ(prompter.asked[0].returnButton, 1);  // Return keeps the other copy's work
    EXPECT_EQ(readWhole(package + "/session.json"), theirs);

    prompter.answers = {0};
    EXPECT_TRUE(delegate->saveSession(false));
    EXPECT_EQ(prompter.asked.size(), 2u);
    EXPECT_NE(readWhole(package + "/session.json"), theirs);
    // This window's own save is what it now knows: the next save asks nothing.
    EXPECT_TRUE(delegate->saveSession(false));
    EXPECT_EQ(prompter.asked.size(), 2u);
}

TEST_F(SessionCommandsTest, OnlyTheOpenPackageChangedByAnotherWriterIsAskedAbout) {
    launch();
    const std::string package = path("sessions/Mix.velmar");
    savedSession(package, path("music/Mix.wav"));
    const std::string other = path("sessions/Other.velmar");
    savedSession(other, path("music/Other.wav"));
    delegate->openSessionURL(package, false);
    settle();
    prompter.asked.clear();

    // Saves of this window alone, one after another.
    EXPECT_TRUE(delegate->saveSession(false));
    EXPECT_TRUE(delegate->saveSession(false));
    // Save As onto another package, which another copy changed: the panel's choice stands.
    anotherCopySaves(other, readWhole(other + "/session.json") + "\n");
    panels.saveAnswers = {other};
    EXPECT_TRUE(delegate->saveSession(true));
    EXPECT_EQ(model().currentSessionURL(), std::optional<std::string>(other));
    // The open package removed meanwhile: written again without a question.
    std::filesystem::remove_all(other);
    EXPECT_TRUE(delegate->saveSession(false));
    EXPECT_TRUE(std::filesystem::exists(other + "/session.json"));
    EXPECT_TRUE(prompter.asked.empty());
}

// ---- Open Recent -------------------------------------------------------------------------------

TEST_F(SessionCommandsTest, OpenRecentListsSessionsNewestFirstAndClears) {
    launch();
    EXPECT_EQ(recentMenu(), (std::vector<std::pair<std::string, bool>>{{"No Recent Sessions", false}}));
    recents->togglePin(QUrl::fromLocalFile(QStringLiteral("/s/Pinned.velmar")));
    recents->note(QUrl::fromLocalFile(QStringLiteral("/s/Old.velmar")));
    recents->note(QUrl::fromLocalFile(QStringLiteral("/s/R&B.velmar")));
    EXPECT_EQ(recentMenu(), (std::vector<std::pair<std::string, bool>>{
                                {"R&&B.velmar", true}, {"Old.velmar", true}, {"---", true}, {"Clear Menu", true}}));
    QAction* first = delegate->findAction(QStringLiteral("File"), QStringLiteral("R&B.velmar"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->toolTip(), QStringLiteral("/s/R&B.velmar"));

    delegate->findAction(QStringLiteral("File"), QStringLiteral("Clear Menu"))->trigger();
    EXPECT_TRUE(recents->urls().empty());
    EXPECT_FALSE(prefs->contains(document::RecentSessionStore::RECENT_KEY));
    EXPECT_EQ(recents->pinned().size(), 1u);  // pins stay
    EXPECT_EQ(recentMenu(), (std::vector<std::pair<std::string, bool>>{{"No Recent Sessions", false}}));
}

TEST_F(SessionCommandsTest, ARecentSessionGoneFromDiskIsForgottenWithANotice) {
    launch();
    const QUrl gone = QUrl::fromLocalFile(QString::fromStdString(path("sessions/Gone.velmar")));
    recents->note(QUrl::fromLocalFile(QStringLiteral("/s/Kept.velmar")));
    recents->note(gone);
    recents->togglePin(gone);
    recentMenu();
    prompter.answers = {0};
    delegate->findAction(QStringLiteral("File"), QStringLiteral("Gone.velmar"))->trigger();
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "Can't find \u201CGone.velmar\u201D.");
    EXPECT_EQ(prompter.asked[0].informative,
              "It may have been moved or deleted. It's been removed from your Recent Sessions list.");
    EXPECT_EQ(recentPaths(), std::vector<std::string>{"/s/Kept.velmar"});
    EXPECT_TRUE(recents->pinned().empty());
}

TEST_F(SessionCommandsTest, ARecentSessionOnDiskOpensFromTheMenu) {
    launch();
    const std::string package = path("sessions/Again.velmar");
    const std::string song = savedSession(package, path("music/Again.wav"));
    recents->note(QUrl::fromLocalFile(QStringLiteral("/s/Newer.velmar")));
    recentMenu();
    delegate->findAction(QStringLiteral("File"), QStringLiteral("Again.velmar"))->trigger();
    EXPECT_TRUE(prompter.asked.empty());
    EXPECT_EQ(model().inputURL(), std::optional<std::string>(song));
    EXPECT_EQ(recentPaths(), (std::vector<std::string>{package, "/s/Newer.velmar"}));
}

TEST_F(SessionCommandsTest, TheOpenPanelTakesAPackageFolderAsTheChoice) {
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("Chosen.velmar")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("Plain Folder")));
    SessionOpenDialog dialog(nullptr, QStringLiteral("Open a saved Velmar session"), QStringLiteral("Open Session"));
    dialog.setDirectory(dir.path());
    dialog.selectFile(QStringLiteral("Plain Folder"));
    dialog.accept();  // an ordinary folder is browsed into
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.chosen().has_value());
    dialog.setDirectory(dir.path());
    dialog.selectFile(QStringLiteral("Chosen.velmar"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen(), std::optional<QString>(dir.filePath(QStringLiteral("Chosen.velmar"))));
}

TEST_F(SessionCommandsTest, AlertsShowTheirTextsAsWrittenNeverAsMarkup) {
    // An update server's notes or a file's name reach the alert as they are.
    std::vector<Qt::TextFormat> formats;
    bool linksOpen = true;
    const auto answer = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
                if (auto* label = box->findChild<QLabel*>(QString::fromLatin1(name))) {
                    formats.push_back(label->textFormat());
                    if (QString::fromLatin1(name).endsWith(QStringLiteral("informativelabel"))) {
                        linksOpen = label->openExternalLinks();
                    }
                }
            }
            box->done(0);
        }
    };
    QTimer::singleShot(0, answer);
    QTimer::singleShot(3000, answer);  // never left waiting
    QtPrompter real;
    real.ask(Alert{Alert::Style::informational, "Velmar <b>2.0</b> is available.",
                   "<a href=\"https://elsewhere.test/\">Get it here</a>", {"OK"}, 0});
    EXPECT_EQ(formats, (std::vector<Qt::TextFormat>{Qt::PlainText, Qt::PlainText}));
    EXPECT_FALSE(linksOpen);
}

// ---- Update checks -----------------------------------------------------------------------------

TEST_F(SessionCommandsTest, WithTheChoiceUnsetABackgroundCheckRunsOneAndAHalfSecondsAfterLaunch) {
    ASSERT_FALSE(prefs->contains("velmar.automaticallyChecksForUpdates"));
    launch();
    EXPECT_TRUE(delegate->findAction(QStringLiteral("Velmar"), QStringLiteral("Automatically Check for Updates"))
                    ->isChecked());
    scheduler().advanceMs(1499);
    EXPECT_TRUE(network.requests.empty());
    scheduler().advanceMs(1);
    ASSERT_EQ(network.requests.size(), 1u);
    EXPECT_EQ(network.requests[0].url(), QUrl(QString::fromLatin1(FEED)));
    // Its failure is never shown.
    network.replies[0]->respond(500, "");
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(SessionCommandsTest, TurnedOffTheChoiceIsStoredAndTheNextLaunchChecksNothing) {
    launch();
    QAction* automatic =
        delegate->findAction(QStringLiteral("Velmar"), QStringLiteral("Automatically Check for Updates"));
    ASSERT_TRUE(automatic->isEnabled());
    automatic->trigger();
    EXPECT_EQ(prefs->value("velmar.automaticallyChecksForUpdates"), QVariant(false));
    EXPECT_FALSE(automatic->isChecked());
    delegate.reset();
    scheduler().advanceMs(5000);  // the first launch's check no longer has its delegate
    network.requests.clear();
    launch();
    scheduler().advanceMs(5000);
    EXPECT_TRUE(network.requests.empty());
    // The menu's check still asks.
    delegate->findAction(QStringLiteral("Velmar"), QStringLiteral("Check for Updates…"))->trigger();
    EXPECT_EQ(network.requests.size(), 1u);
}

TEST_F(SessionCommandsTest, WithoutAFeedNothingTouchesTheNetworkAndTheChoiceIsStillKept) {
    feed = UpdateFeed{};  // the build's default: no feed, no hosts
    launch();
    scheduler().advanceMs(5000);
    prompter.answers = {0};
    delegate->findAction(QStringLiteral("Velmar"), QStringLiteral("Check for Updates…"))->trigger();
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "Update checks are not set up in this build.");
    delegate->findAction(QStringLiteral("Velmar"), QStringLiteral("Automatically Check for Updates"))->trigger();
    EXPECT_EQ(prefs->value("velmar.automaticallyChecksForUpdates"), QVariant(false));
    EXPECT_TRUE(network.requests.empty());
}

// ---- Interrupted sessions ----------------------------------------------------------------------

class SessionRecoveryOfferTest : public SessionCommandsTest {
protected:
    std::vector<std::string> copies() const {
        std::vector<std::string> out;
        if (!std::filesystem::exists(path("recovery"))) return out;
        for (const auto& entry : std::filesystem::directory_iterator(path("recovery"))) out.push_back(entry.path());
        return out;
    }
    // The checkpoint of the open work, written 3 s after the last change asked for one.
    void checkpoint() {
        scheduler().advanceMs(3000);
        delegate->recoveryController()->drain();
    }
    // A run that loads "Demo Song", gets a checkpoint and ends without quitting (as a crash).
    void crashedRun() {
        launch();
        const std::string song = path("music/Demo Song.wav");
        document::workflow_fixture::writeSong(song, 0.3);
        model().load(song, std::nullopt, std::nullopt, false);
        settle();
        checkpoint();
        ASSERT_EQ(copies().size(), 1u);
        delegate.reset();
        ASSERT_EQ(copies().size(), 1u);
        prompter.asked.clear();
    }
};

TEST_F(SessionRecoveryOfferTest, ACrashedRunIsOfferedAtLaunchAndRestoredAsUnsavedWork) {
    crashedRun();
    prompter.answers = {0};  // "Restore"
    launch();
    ASSERT_EQ(prompter.asked.size(), 1u);
    const Alert& offer = prompter.asked[0];
    EXPECT_EQ(offer.message, "Restore an interrupted session?");
    EXPECT_EQ(offer.buttons, (std::vector<std::string>{"Restore", "Later", "Discard Checkpoint"}));
    ASSERT_EQ(offer.choices.size(), 1u);
    EXPECT_EQ(offer.choices[0].rfind("Demo Song \u00B7 ", 0), 0u) << offer.choices[0];
    EXPECT_EQ(model().inputURL(), std::optional<std::string>(path("music/Demo Song.wav")));
    EXPECT_EQ(model().status(), "Recovered Demo Song. Save Session to keep this recovered work.");
    EXPECT_TRUE(model().isSessionDirty());
    EXPECT_FALSE(model().currentSessionURL());

    // The restored copy stays while a fresh one is written under the same document.
    checkpoint();
    EXPECT_EQ(copies().size(), 2u);
    // A normal quit leaves nothing to offer.
    prompter.answers = {1};  // "Close Without Saving"
    EXPECT_TRUE(delegate->terminate());
    EXPECT_TRUE(copies().empty());
    delegate.reset();
    prompter.asked.clear();
    launch();
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(SessionRecoveryOfferTest, LaterKeepsTheCopyDiscardDeletesItAndTheMenuSaysWhenNoneWait) {
    crashedRun();
    prompter.answers = {1};  // "Later"
    launch();
    EXPECT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(copies().size(), 1u);
    EXPECT_FALSE(model().inputURL());

    ASSERT_TRUE(delegate->isEnabled(Command::recoverInterruptedSession));
    prompter.answers = {2};  // "Discard Checkpoint"
    delegate->perform(Command::recoverInterruptedSession);
    EXPECT_TRUE(copies().empty());
    EXPECT_FALSE(model().inputURL());

    prompter.asked.clear();
    prompter.answers = {0};
    delegate->perform(Command::recoverInterruptedSession);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "No interrupted sessions to recover");
    EXPECT_EQ(prompter.asked[0].informative,
              "Recovery checkpoints appear here after an interrupted run. Closing a session or quitting normally "
              "clears its recovery checkpoint.");
}

TEST_F(SessionRecoveryOfferTest, ACheckpointAfterAControlChangeCopiesNoMedia) {
    launch();
    const std::string song = path("music/Demo Song.wav");
    document::workflow_fixture::writeSong(song, 0.3);
    model().load(song, std::nullopt, std::nullopt, false);
    settle();
    const std::string repaired = path("work/repaired.wav");
    std::filesystem::create_directories(path("work"));
    document::workflow_fixture::writeSong(repaired, 0.2);
    model().setRepairedSourceURL(repaired);
    delegate->recoveryController()->requestCheckpoint();
    checkpoint();
    ASSERT_EQ(copies().size(), 1u);
    const std::string copied = copies()[0] + "/Session.velmar/Audio/repaired.wav";
    struct stat first {};
    ASSERT_EQ(::stat(copied.c_str(), &first), 0);
    const auto document = [&] {
        std::ifstream in(copies()[0] + "/Session.velmar/session.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = document();

    model().settings().setLimiterPushDB(model().settings().limiterPushDB() + 1.0);
    settle();
    delegate->recoveryController()->requestCheckpoint();
    checkpoint();
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_NE(document(), before);  // the change was written
    struct stat again {};
    ASSERT_EQ(::stat(copied.c_str(), &again), 0);
    // The same file, linked into the new package; the old package that shared it is gone.
    EXPECT_EQ(again.st_ino, first.st_ino);
    EXPECT_EQ(again.st_nlink, 1u);
    struct stat source {};
    ASSERT_EQ(::stat(repaired.c_str(), &source), 0);
    EXPECT_NE(again.st_ino, source.st_ino);  // a copy, never the working file itself
}

TEST_F(SessionRecoveryOfferTest, FilesHandedOverAtLaunchSuppressTheOffer) {
    crashedRun();
    delegate = std::make_unique<AppDelegate>(services());
    delegate->open({path("music/Demo Song.wav")});
    EXPECT_TRUE(delegate->applicationDidFinishLaunching());
    EXPECT_TRUE(prompter.asked.empty());
    EXPECT_EQ(copies().size(), 1u);
}

}  // namespace session_commands_test
}  // namespace velmar::shell
