// Tool windows on an offscreen display: the catalogue, the registry's rules (what may open, one
// window per tool, what a session change and the move from inline close), the frames they keep,
// the shared transport bar, the audition chip and the Tools menu, driven through the application
// delegate as the menus drive it.
#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <sndfile.h>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "live/state/realtime_atomics.h"
#include "playback/engine/realtime_engine.h"
#include "playback/output/playback_coordinator.h"
#include "shell/app_appearance.h"
#include "shell/app_delegate.h"
#include "shell/main_window.h"
#include "shell/tool_window.h"
#include "shell/tool_window_controller.h"
#include "ui/headphones/headphone_reference_panel.h"
#include "ui/help/help_guide_view.h"
#include "ui/kit/buttons.h"
#include "ui/kit/pills.h"
#include "ui/main/content_view.h"
#include "ui/main/headphone_reference_control.h"
#include "ui/main/sheet_host.h"
#include "ui/main/window_header.h"
#include "ui/tools/shared_tool_transport.h"
#include "ui/tools/tool_layouts.h"
#include "ui/tools/tool_window_store.h"
#include "ui/tools/workspace_tools_menu.h"
#include "ui/viz/loudness_meter.h"
#include "ui/viz/spectrum_analyzer_view.h"
#include "unit/shell/shell_fakes.h"
#include "view_test.h"
#include "support/event_wait.h"

namespace velmar::shell {
namespace tool_windows_test {

using ui::tools::ToolWindowStore;
using Owner = playback::PlaybackCoordinator::Owner;

constexpr ToolWindow ALL_TOOLS[] = {
    ToolWindow::headphones, ToolWindow::meters,      ToolWindow::stemEQ,      ToolWindow::repair,
    ToolWindow::help,       ToolWindow::review,      ToolWindow::comparisons, ToolWindow::referenceVersions,
    ToolWindow::album,      ToolWindow::translation, ToolWindow::notes,       ToolWindow::history,
};

// The model, recording each stop of the repair preview and whether it deleted the preview file.
class RecordingModel final : public document::AppModel {
public:
    using AppModel::AppModel;
    std::vector<bool> repairPreviewStops;

protected:
    void stopRepairPreview(bool deletingFile) override {
        repairPreviewStops.push_back(deletingFile);
        AppModel::stopRepairPreview(deletingFile);
    }
};

class ToolWindowsTest : public ui::testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        if (RealtimeState* left = playback::RealtimeEngine::launchState.exchange(nullptr)) {
            velmar_realtime_state_destroy(left);
        }
    }
    void TearDown() override {
        delegate.reset();
        playback::PlaybackCoordinator::shared().stops.clear();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
        ViewTest::TearDown();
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
            return std::make_unique<RecordingModel>(std::move(m));
        };
        s.mainScreenFrame = [] { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
        s.windowScreenFrame = [](const QWidget&) { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
        s.saveSession = [](document::AppModel&, const std::string&) {};
        // A 1920 × 1200 screen, whatever the offscreen display measures.
        s.toolScreens = [] {
            return std::vector<ToolScreen>{{QStringLiteral("main"), {0, 0, 1920, 1200}, {0, 0, 1920, 1200}}};
        };
        s.makeOutputDeviceProvider = [] { return nullptr; };
        s.personalizationFile = dir.filePath("SmartPreferences.json");
        s.quitApplication = [this] { ++quits; };
        return s;
    }

    ToolWindowStore& launch() {
        delegate = std::make_unique<AppDelegate>(services());
        EXPECT_TRUE(delegate->applicationDidFinishLaunching());
        return *delegate->toolWindows();
    }
    document::AppModel& model() { return *delegate->model(); }
    RecordingModel& recording() { return static_cast<RecordingModel&>(*delegate->model()); }
    ToolWindowStore& store() { return *delegate->toolWindows(); }
    void openSong(const std::string& path = "/music/Song.wav") { model().setInputURL(path); }
    std::set<ToolWindow> open() const { return delegate->toolWindows()->openTools(); }
    // Every tool's teardown replaced by one that records it.
    void recordTeardowns() {
        for (ToolWindow tool : ALL_TOOLS) store().setTeardown(tool, [this, tool] { tornDown.push_back(tool); });
    }
    // Lets deferred deletions run.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    shell_fakes::ScriptedPrompter prompter;
    shell_fakes::ScriptedPanels panels;
    shell_fakes::FakeSystemTheme system;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<ToolWindow> tornDown;
    int quits = 0;
};

// ---- The catalogue -------------------------------------------------------------------------

TEST(ToolWindowCatalogue, EveryToolInOrderWithItsSizesAndRules) {
    const struct {
        const char* identifier;
        const char* title;
        QSize size, minimum;
        bool needsSource, sessionBound;
    } expected[] = {
        {"headphones", "Headphone Monitoring", {740, 790}, {680, 580}, false, false},
        {"meters", "Meters & Analyzers", {940, 850}, {720, 560}, true, false},
        {"stemEQ", "Stem EQ", {1100, 760}, {880, 600}, true, true},
        {"repair", "Repair Workbench", {1240, 880}, {1080, 680}, true, true},
        {"help", "Velmar Guide", {1040, 740}, {850, 560}, false, false},
        {"review", "Review your master", {880, 800}, {800, 520}, true, true},
        {"comparisons", "Compare strengths", {840, 730}, {800, 520}, true, true},
        {"referenceVersions", "Reference & Versions", {980, 740}, {880, 580}, true, true},
        {"album", "Album / Batch Master", {1200, 800}, {1080, 680}, false, false},
        {"translation", "Translation Check", {780, 620}, {700, 540}, true, true},
        {"notes", "Listening Notes", {800, 650}, {720, 520}, true, true},
        {"history", "Change History", {800, 650}, {720, 520}, true, true},
    };
    ASSERT_EQ(toolWindows().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ToolWindowInfo& info = toolWindows()[i];
        EXPECT_EQ(info.tool, ALL_TOOLS[i]);
        EXPECT_EQ(info.identifier, expected[i].identifier);
        EXPECT_EQ(info.title, expected[i].title);
        EXPECT_EQ(info.defaultSize, expected[i].size) << expected[i].identifier;
        EXPECT_EQ(info.minimumSize, expected[i].minimum) << expected[i].identifier;
        EXPECT_EQ(info.needsSource, expected[i].needsSource) << expected[i].identifier;
        EXPECT_EQ(ui::tools::isSessionBound(info.tool), expected[i].sessionBound) << expected[i].identifier;
        EXPECT_EQ(toolWindowFromIdentifier(expected[i].identifier), ALL_TOOLS[i]);
    }
    for (const char* other : {"x", "", "Meters", "meters ", "stemeq"}) {
        EXPECT_FALSE(toolWindowFromIdentifier(other).has_value()) << other;
    }
}

// ---- Fitting a frame onto the screens --------------------------------------------------------

TEST(ToolWindowFrames, RestoredFrameFitsTheFrameOntoTheScreens) {
    const QRectF primary(0, 25, 1920, 1175);
    const QRectF right(1920, 0, 1280, 1024);
    const QSizeF minimum(720, 560);
    const struct {
        const char* what;
        QRectF frame;
        std::vector<QRectF> screens;
        QRectF expected;
    } cases[] = {
        {"no screens: unchanged", {5000, 5000, 10, 10}, {}, {5000, 5000, 10, 10}},
        {"on the primary, inside: unchanged", {100, 100, 940, 850}, {primary, right}, {100, 100, 940, 850}},
        {"on an unplugged screen: whole on the primary", {-2500, 300, 940, 850}, {primary}, {0, 300, 940, 850}},
        {"off every screen below right: into the primary's corner", {5000, 5000, 940, 850}, {primary},
         {980, 350, 940, 850}},
        {"smaller than the minimum: the minimum", {100, 100, 500, 400}, {primary}, {100, 100, 720, 560}},
        {"larger than the screen: the screen's size", {-50, -50, 2500, 1600}, {primary}, {0, 25, 1920, 1175}},
        {"mostly on the second screen: kept there", {2500, 100, 940, 850}, {primary, right}, {2260, 100, 940, 850}},
        {"equal overlaps: the first screen", {1420, 100, 1000, 600}, {primary, QRectF(1920, 0, 1920, 1200)},
         {920, 100, 1000, 600}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(restoredFrame(c.frame, minimum, c.screens), c.expected) << c.what;
    }
}

TEST(ToolWindowFrames, StoredFramesParseOnlyAsFourBoundedIntegersWithAPositiveSize) {
    const struct {
        const char* text;
        std::optional<QRectF> expected;
    } cases[] = {
        {"10 20 940 850", QRectF(10, 20, 940, 850)},
        {"-100000 100000 1 1", QRectF(-100000, 100000, 1, 1)},
        {"garbage", std::nullopt},
        {"", std::nullopt},
        {"10 20 -5 850", std::nullopt},
        {"10 20 0 850", std::nullopt},
        {"10 20 940", std::nullopt},
        {"10 20 940 850 7", std::nullopt},
        {"10.5 20 940 850", std::nullopt},
        {"100001 0 940 850", std::nullopt},
        {"0 0 940 100001", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseToolFrame(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(ToolWindowFrames, PlacedFrameUsesItsScreenWhileConnectedElseDefaultsCentred) {
    const ToolScreen primary{QStringLiteral("HDMI-1"), {0, 0, 1920, 1200}, {0, 0, 1920, 1160}};
    const ToolScreen side{QStringLiteral("DP-2"), {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}};
    const QSizeF size(940, 850), minimum(720, 560);
    // Relative to DP-2 while it is connected.
    EXPECT_EQ(placedToolFrame("100 50 940 850", "DP-2", size, minimum, {primary, side}), QRectF(2020, 50, 940, 850));
    // DP-2 gone: taken as it stands, on the primary.
    EXPECT_EQ(placedToolFrame("100 50 940 850", "DP-2", size, minimum, {primary}), QRectF(100, 50, 940, 850));
    // Stored far off every screen: brought back whole.
    EXPECT_EQ(placedToolFrame("5000 5000 940 850", "", size, minimum, {primary}), QRectF(980, 310, 940, 850));
    // Garbage or a negative width: the default size centred on the primary's usable area.
    for (const char* stored : {"garbage", "10 10 -5 850"}) {
        EXPECT_EQ(placedToolFrame(stored, "HDMI-1", size, minimum, {primary, side}), QRectF(490, 155, 940, 850))
            << stored;
    }
}

// ---- The registry ----------------------------------------------------------------------------

TEST_F(ToolWindowsTest, TheWindowMenuOpensTheRepairWorkbenchAtItsSize) {
    launch();
    openSong();
    QAction* entry = delegate->findAction(QStringLiteral("Window"), QStringLiteral("Repair Workbench"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isEnabled());
    // An ampersand in a title shows as itself, not as a mnemonic mark.
    QAction* meters = delegate->findAction(QStringLiteral("Window"), QStringLiteral("Meters & Analyzers"));
    ASSERT_NE(meters, nullptr);
    EXPECT_EQ(meters->text(), QStringLiteral("Meters && Analyzers"));
    entry->trigger();
    QWidget* window = store().window(ToolWindow::repair);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Repair Workbench — Velmar"));
    EXPECT_EQ(window->size(), QSize(1240, 880));
    EXPECT_EQ(window->minimumSize(), QSize(1080, 680));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(open(), std::set<ToolWindow>{ToolWindow::repair});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    scheduler().runDue();
    EXPECT_EQ(store().visibleTools(), std::set<ToolWindow>{ToolWindow::repair});
}

TEST_F(ToolWindowsTest, WithoutASongOnlyTheThreeThatNeedNoneOpen) {
    launch();
    for (ToolWindow tool : ALL_TOOLS) store().show(tool);
    EXPECT_EQ(open(), (std::set<ToolWindow>{ToolWindow::headphones, ToolWindow::help, ToolWindow::album}));
    for (ToolWindow tool : ALL_TOOLS) {
        const QString identifier = QString::fromUtf8(toolWindowInfo(tool).identifier.data());
        EXPECT_EQ(delegate->isEnabled(Command::showToolWindow, identifier), !toolWindowInfo(tool).needsSource)
            << identifier.toStdString();
    }
}

TEST_F(ToolWindowsTest, AStemSessionNeverOpensTheStemEQ) {
    launch();
    openSong();
    model::Stem stem;
    stem.name = "Vocals";
    model().setStems({stem});
    store().show(ToolWindow::stemEQ);
    store().show(ToolWindow::meters);
    EXPECT_EQ(open(), std::set<ToolWindow>{ToolWindow::meters});
}

TEST_F(ToolWindowsTest, HeadphonesAndTranslationCheckCloseEachOther) {
    launch();
    openSong();
    recordTeardowns();
    store().show(ToolWindow::translation);
    store().show(ToolWindow::headphones);
    EXPECT_EQ(open(), std::set<ToolWindow>{ToolWindow::headphones});
    EXPECT_EQ(tornDown, std::vector<ToolWindow>{ToolWindow::translation});
    store().show(ToolWindow::translation);
    EXPECT_EQ(open(), std::set<ToolWindow>{ToolWindow::translation});
    EXPECT_EQ(tornDown, (std::vector<ToolWindow>{ToolWindow::translation, ToolWindow::headphones}));
}

TEST_F(ToolWindowsTest, TheHeadphonesWindowTakesTheSheetsPageAndThePillRaisesIt) {
    launch();
    // The sheet's hand-over: its page waits in the store for the window.
    store().headphonePageSnapshot = "Levels";
    store().show(ToolWindow::headphones);
    QWidget* window = store().window(ToolWindow::headphones);
    ASSERT_NE(window, nullptr);
    auto* panel = window->findChild<ui::headphones::HeadphoneReferencePanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->detached());
    EXPECT_EQ(panel->page(), QStringLiteral("Levels"));
    EXPECT_FALSE(store().headphonePageSnapshot.has_value());
    // With the window open a pill brings it forward instead of opening a sheet of its own.
    QWidget host;
    auto* pill = new ui::main::HeadphoneReferenceControl(ui::main::HeadphoneReferenceControl::Presentation::listeningBar,
                                                         model(), &store(), &host);
    window->showMinimized();
    QCoreApplication::processEvents();
    pill->click();
    EXPECT_FALSE(pill->panelShown());
    EXPECT_EQ(store().window(ToolWindow::headphones), window);
    EXPECT_FALSE(window->isMinimized());
    // The panel's close closes the window.
    panel->closeButton()->click();
    QCoreApplication::processEvents();
    scheduler().runDue();
    EXPECT_EQ(open().count(ToolWindow::headphones), 0u);
}

TEST_F(ToolWindowsTest, ShowingAnOpenToolOnlyRestoresAndRaisesIt) {
    launch();
    openSong();
    store().show(ToolWindow::meters);
    QWidget* first = store().window(ToolWindow::meters);
    ASSERT_NE(first, nullptr);
    first->showMinimized();
    QCoreApplication::processEvents();
    scheduler().runDue();
    EXPECT_TRUE(first->isMinimized());
    EXPECT_EQ(store().visibleTools().count(ToolWindow::meters), 0u);
    const auto windowsBefore = QApplication::topLevelWidgets().size();

    store().show(ToolWindow::meters, ui::tools::ReviewPage::codec);
    EXPECT_EQ(store().window(ToolWindow::meters), first);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(store().visibleTools().count(ToolWindow::meters), 1u);
    // A page given to any tool becomes the Review page.
    EXPECT_EQ(store().reviewPage(), ui::tools::ReviewPage::codec);
}

TEST_F(ToolWindowsTest, ASessionChangeKeepsTheFourApplicationWideWindows) {
    launch();
    openSong();
    for (ToolWindow tool : ALL_TOOLS) {
        if (tool != ToolWindow::translation) store().show(tool);
    }
    ASSERT_EQ(open().size(), 11u);
    recordTeardowns();
    // Closing the song ends its session (the session counter moves on); the main window reports it.
    model().returnToImportScreen();
    openSong("/music/Other.wav");
    EXPECT_EQ(open(), (std::set<ToolWindow>{ToolWindow::headphones, ToolWindow::meters, ToolWindow::help,
                                            ToolWindow::album}));
    const std::set<ToolWindow> torn(tornDown.begin(), tornDown.end());
    EXPECT_EQ(torn, (std::set<ToolWindow>{ToolWindow::stemEQ, ToolWindow::repair, ToolWindow::review,
                                          ToolWindow::comparisons, ToolWindow::referenceVersions, ToolWindow::notes,
                                          ToolWindow::history}));
    EXPECT_EQ(tornDown.size(), torn.size());
}

TEST_F(ToolWindowsTest, TheStemEQAndTranslationTeardownsReachTheModelAndEngine) {
    launch();
    openSong();
    store().show(ToolWindow::stemEQ);
    model().setStereoStemEQSolo(model::StereoStemTarget::vocals);
    model().setStereoStemEQDelta(true);
    store().close(ToolWindow::stemEQ);
    EXPECT_EQ(model().stereoStemEQSolo(), std::nullopt);
    EXPECT_FALSE(model().stereoStemEQDelta());
    EXPECT_TRUE(open().empty());

    // An album audition stops with the album window, not with another window.
    int albumStops = 0;
    auto& coordinator = playback::PlaybackCoordinator::shared();
    coordinator.stops[Owner::album] = [&albumStops] { ++albumStops; };
    coordinator.claim(Owner::album);
    store().show(ToolWindow::help);
    store().close(ToolWindow::help);
    EXPECT_EQ(albumStops, 0);
    store().show(ToolWindow::album);
    store().close(ToolWindow::album);
    EXPECT_EQ(albumStops, 1);
}

TEST_F(ToolWindowsTest, ClosingTheStemEQRepublishesItsControlsEvenWithNothingSoloed) {
    launch();
    openSong();
    store().show(ToolWindow::stemEQ);
    ASSERT_EQ(model().stereoStemEQSolo(), std::nullopt);
    ASSERT_FALSE(model().stereoStemEQDelta());
    // A passage match in force: the stem EQ's change hook drops it, so it shows that the hook ran.
    model().player().setPassageMatchGains(playback::PassageMatchGains{0.5f, 0.8f, 1.0f});
    ASSERT_TRUE(model().player().passageMatchGains().has_value());
    store().close(ToolWindow::stemEQ);
    EXPECT_FALSE(model().player().passageMatchGains().has_value());
}

TEST_F(ToolWindowsTest, TheFirstRepairWorkbenchWindowStartsARepairSessionAndClosingKeepsIt) {
    using model::RepairTool;
    launch();
    openSong();
    document::AppModel& m = model();
    m.setRepairAmount(RepairTool::deClick, 0.5);
    m.setRepairRemovedDB({{RepairTool::deClick, -4.0}});
    m.settings().setRepairDeltaTool(RepairTool::deHum);
    ASSERT_FALSE(m.settings().repairMode());

    store().show(ToolWindow::repair);
    EXPECT_TRUE(m.settings().repairMode());
    EXPECT_EQ(m.repairAmount(RepairTool::deClick), 0.0);
    EXPECT_TRUE(m.repairRemovedDB().empty());
    EXPECT_EQ(m.settings().repairDeltaTool(), std::nullopt);

    // Closing stops the preview with its file kept and clears the delta tool; repair mode stays.
    m.setRepairAmount(RepairTool::deClick, 0.3);
    m.settings().setRepairDeltaTool(RepairTool::deClick);
    auto& coordinator = playback::PlaybackCoordinator::shared();
    coordinator.claim(Owner::repair);
    recording().repairPreviewStops.clear();
    store().close(ToolWindow::repair);
    EXPECT_TRUE(open().empty());
    ASSERT_FALSE(recording().repairPreviewStops.empty());
    for (bool deleted : recording().repairPreviewStops) EXPECT_FALSE(deleted);
    EXPECT_EQ(coordinator.owner(), std::nullopt);
    EXPECT_EQ(m.settings().repairDeltaTool(), std::nullopt);
    EXPECT_TRUE(m.settings().repairMode());

    // Opened again while repair mode is on: the session goes on where it was.
    store().show(ToolWindow::repair);
    EXPECT_EQ(m.repairAmount(RepairTool::deClick), 0.3);
    EXPECT_TRUE(m.settings().repairMode());
}

TEST_F(ToolWindowsTest, RenamingAStemOrRewritingTheStemsIsNoSessionChange) {
    launch();
    openSong();
    model::Stem stem;
    stem.name = "Vocals";
    model().setStems({stem});
    store().show(ToolWindow::review);
    store().show(ToolWindow::notes);
    store().show(ToolWindow::meters);
    ASSERT_EQ(open().size(), 3u);
    model().renameStem(0, "Lead vocal");
    ASSERT_EQ(model().stems().front().name, "Lead vocal");
    model::Stem second;
    second.name = "Drums";
    model().setStems({model().stems().front(), second});
    EXPECT_EQ(open(), (std::set<ToolWindow>{ToolWindow::review, ToolWindow::notes, ToolWindow::meters}));
    // Closing the session closes its windows.
    model().returnToImportScreen();
    EXPECT_EQ(open(), std::set<ToolWindow>{ToolWindow::meters});
}

TEST_F(ToolWindowsTest, AToolWindowFollowsTheAppearance) {
    launch();
    openSong();
    AppAppearance& appearance = *delegate->appearance();
    appearance.setPreference(AppAppearance::Preference::dark);
    store().show(ToolWindow::meters);
    QWidget* meters = store().window(ToolWindow::meters);
    ASSERT_NE(meters, nullptr);
    // The window's mean lightness (0…255) as drawn.
    const auto lightness = [this](QWidget& window) {
        const QImage image = grabOpaque(window, QStringLiteral("appearance"));
        const ui::testing::RegionStats stats = ui::testing::regionStats(image, image.rect());
        return (stats.mean[0] + stats.mean[1] + stats.mean[2]) / 3.0;
    };
    EXPECT_LT(lightness(*meters), 80.0);
    appearance.setPreference(AppAppearance::Preference::light);
    EXPECT_GT(lightness(*meters), 170.0);
    // A window opened after the change starts in it.
    store().show(ToolWindow::notes);
    ASSERT_NE(store().window(ToolWindow::notes), nullptr);
    EXPECT_GT(lightness(*store().window(ToolWindow::notes)), 170.0);
    // "System" follows the desktop's switch.
    system.dark = false;
    appearance.setPreference(AppAppearance::Preference::system);
    system.switchTo(true);
    QCoreApplication::processEvents();
    EXPECT_LT(lightness(*meters), 80.0);
    system.switchTo(false);
    QCoreApplication::processEvents();
    EXPECT_GT(lightness(*meters), 170.0);
}

TEST_F(ToolWindowsTest, EscapeClosesAToolWindowAndRunsItsTeardown) {
    launch();
    openSong();
    recordTeardowns();
    store().show(ToolWindow::notes);
    QWidget* window = store().window(ToolWindow::notes);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(static_cast<ToolWindowController*>(window)->content(), Qt::Key_Escape);
    EXPECT_TRUE(open().empty());
    EXPECT_EQ(tornDown, std::vector<ToolWindow>{ToolWindow::notes});
    QPointer<QWidget> gone(window);
    settle();
    EXPECT_TRUE(gone.isNull());
}

TEST_F(ToolWindowsTest, TheMenuShortcutsWorkInAToolWindow) {
    launch();
    openSong();
    store().show(ToolWindow::help);
    QWidget* window = store().window(ToolWindow::help);
    ASSERT_NE(window, nullptr);
    const QList<QAction*> actions = window->actions();
    const auto has = [&actions](const char* key) {
        return std::any_of(actions.begin(), actions.end(), [key](QAction* a) {
            return a->shortcut() == QKeySequence(QString::fromLatin1(key));
        });
    };
    EXPECT_TRUE(has("Ctrl+W"));
    EXPECT_TRUE(has("Ctrl+M"));
}

TEST_F(ToolWindowsTest, CtrlWAndCtrlMActOnTheActiveToolWindowOnly) {
    launch();
    openSong();
    delegate->window()->show();
    recordTeardowns();
    store().show(ToolWindow::notes);
    auto* notes = static_cast<ToolWindowController*>(store().window(ToolWindow::notes));
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(notes));
    // Typed in the tool window, as the user does.
    QTest::keyClick(notes->content(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(notes->isMinimized());
    EXPECT_FALSE(delegate->window()->isMinimized());
    notes->showNormal();
    notes->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(notes));
    QTest::keyClick(notes->content(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(open().empty());
    EXPECT_EQ(tornDown, std::vector<ToolWindow>{ToolWindow::notes});
    EXPECT_TRUE(delegate->window()->isVisible());
}

TEST_F(ToolWindowsTest, AQuitAndTheMainWindowsCloseCloseEveryToolWindow) {
    launch();
    // No song: nothing to ask about.
    store().show(ToolWindow::headphones);
    store().show(ToolWindow::album);
    ASSERT_EQ(open().size(), 2u);
    EXPECT_TRUE(delegate->terminate());
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(open().empty());

    store().show(ToolWindow::help);
    ASSERT_EQ(open().size(), 1u);
    delegate->window()->close();
    EXPECT_FALSE(delegate->window()->isVisible());
    EXPECT_TRUE(open().empty());
}

TEST_F(ToolWindowsTest, ASessionChangeDuringTheMoveOpensNoSessionWindowAndDeletesTheFiles) {
    launch();
    openSong();
    const QString candidate = dir.filePath("candidate.wav");
    const QString quality = dir.filePath("quality.wav");
    for (const QString& file : {candidate, quality}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    store().beginTransfer(ToolWindow::comparisons, [&] {
        store().setComparisonSnapshot(ToolWindowStore::ComparisonSnapshot{{candidate.toStdString()}, std::nullopt, {}});
        store().setQualitySnapshot(ToolWindowStore::QualitySnapshot{quality.toStdString(), std::nullopt, 48000, 1.5});
    });
    store().beginTransfer(ToolWindow::meters, {});
    EXPECT_EQ(store().transferringTools(), (std::set<ToolWindow>{ToolWindow::comparisons, ToolWindow::meters}));
    scheduler().advanceMs(200);
    EXPECT_TRUE(open().empty());
    // The session's work is cancelled meanwhile (a close of the song advances the generation).
    model().returnToImportScreen();
    model().setInputURL("/music/Song.wav");
    scheduler().advanceMs(150);
    EXPECT_EQ(open(), std::set<ToolWindow>{ToolWindow::meters});
    EXPECT_FALSE(QFile::exists(candidate));
    EXPECT_FALSE(QFile::exists(quality));
    EXPECT_FALSE(store().comparisonSnapshot().has_value());
    EXPECT_EQ(store().transferringTools(), std::set<ToolWindow>{ToolWindow::meters});
    scheduler().advanceMs(500);
    EXPECT_TRUE(store().transferringTools().empty());
}

// A snapshot parked over one nobody took deletes the files only the older one named; taking a
// snapshot (clearing it) deletes nothing.
TEST_F(ToolWindowsTest, AReplacedUntakenSnapshotDeletesOnlyItsOwnFiles) {
    launch();
    std::map<std::string, std::string> path;
    for (const char* name : {"listed", "shared", "candidate", "fresh", "quality1", "quality2"}) {
        path[name] = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".wav")).toStdString();
        QFile out(QString::fromStdString(path[name]));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    const auto exists = [&](const char* name) { return QFile::exists(QString::fromStdString(path[name])); };
    const auto candidate = [](const std::string& file) {
        document::SmartComparisonCandidate c;
        c.file = file;
        return c;
    };
    store().setComparisonSnapshot(ToolWindowStore::ComparisonSnapshot{
        {path["listed"], path["shared"]}, std::nullopt, {candidate(path["candidate"])}});
    store().setComparisonSnapshot(
        ToolWindowStore::ComparisonSnapshot{{}, std::nullopt, {candidate(path["shared"]), candidate(path["fresh"])}});
    EXPECT_FALSE(exists("listed"));
    EXPECT_FALSE(exists("candidate"));
    EXPECT_TRUE(exists("shared"));
    EXPECT_TRUE(exists("fresh"));
    store().setComparisonSnapshot(std::nullopt);
    EXPECT_TRUE(exists("shared"));
    EXPECT_TRUE(exists("fresh"));

    store().setQualitySnapshot(ToolWindowStore::QualitySnapshot{path["quality1"], std::nullopt, 48000, 0.0});
    store().setQualitySnapshot(ToolWindowStore::QualitySnapshot{path["quality1"], std::nullopt, 48000, 2.0});
    EXPECT_TRUE(exists("quality1"));
    store().setQualitySnapshot(ToolWindowStore::QualitySnapshot{path["quality2"], std::nullopt, 48000, 0.0});
    EXPECT_FALSE(exists("quality1"));
    store().setQualitySnapshot(std::nullopt);
    EXPECT_TRUE(exists("quality2"));
}

TEST_F(ToolWindowsTest, AnUndisturbedMoveOpensTheWindowAfterTheDelay) {
    launch();
    openSong();
    store().beginTransfer(ToolWindow::review, {}, ui::tools::ReviewPage::delivery);
    scheduler().advanceMs(299);
    EXPECT_TRUE(open().empty());
    scheduler().advanceMs(2);
    EXPECT_EQ(open(), std::set<ToolWindow>{ToolWindow::review});
    EXPECT_EQ(store().reviewPage(), ui::tools::ReviewPage::delivery);
}

TEST_F(ToolWindowsTest, AMovedWindowReturnsWhereItWasAfterARestart) {
    launch();
    openSong();
    store().show(ToolWindow::meters);
    QWidget* window = store().window(ToolWindow::meters);
    ASSERT_NE(window, nullptr);
    window->setGeometry(200, 150, 1000, 800);
    store().close(ToolWindow::meters);
    settle();
    delegate.reset();

    launch();
    openSong();
    store().show(ToolWindow::meters);
    ASSERT_NE(store().window(ToolWindow::meters), nullptr);
    EXPECT_EQ(store().window(ToolWindow::meters)->geometry(), QRect(200, 150, 1000, 800));
}

TEST_F(ToolWindowsTest, AFrameStoredFarOffOpensOnTheScreen) {
    prefs->setValue(QStringLiteral("VelmarTool.meters"), QStringLiteral("5000 5000 940 850"));
    prefs->setValue(QStringLiteral("VelmarTool.meters.screen"), QStringLiteral("gone"));
    launch();
    openSong();
    store().show(ToolWindow::meters);
    QWidget* window = store().window(ToolWindow::meters);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), QRect(1920 - 940, 1200 - 850, 940, 850));
}

// ---- The transport bar and the audition chip ---------------------------------------------------

TEST_F(ToolWindowsTest, TheTransportBarFollowsTheSongAndTheWork) {
    launch();
    ui::tools::SharedToolTransport bar(model(), false, true);
    EXPECT_EQ(bar.songText(), QStringLiteral("Load audio to listen"));
    EXPECT_EQ(bar.playButton()->title(), QStringLiteral("Play"));
    EXPECT_FALSE(bar.playButton()->isEnabled());
    EXPECT_EQ(bar.sourceSelector()->count(), 2);
    EXPECT_EQ(bar.sourceSelector()->pill(0)->label(), QStringLiteral("Original"));
    EXPECT_EQ(bar.sourceSelector()->pill(1)->label(), QStringLiteral("Mastered"));
    EXPECT_EQ(bar.sourceSelector()->width(), 210);

    openSong("/music/My Song.wav");
    EXPECT_EQ(bar.songText(), QStringLiteral("My Song.wav"));
    EXPECT_TRUE(bar.playButton()->isEnabled());
    model().setIsExporting(true);
    EXPECT_FALSE(bar.playButton()->isEnabled());
    model().setIsExporting(false);
    model().setIsWorking(true);
    EXPECT_FALSE(bar.playButton()->isEnabled());
    model().setIsWorking(false);
    EXPECT_TRUE(bar.playButton()->isEnabled());
    EXPECT_TRUE(bar.monitoringLabel()->isHidden());
}

TEST(ToolTransportSources, TheReferenceIsOfferedWhenIncludedAndLoadedOrWhilePlaying) {
    using ui::tools::PlaybackSource;
    const std::vector<PlaybackSource> two{PlaybackSource::original, PlaybackSource::mastered};
    const std::vector<PlaybackSource> three{PlaybackSource::original, PlaybackSource::mastered,
                                            PlaybackSource::reference};
    EXPECT_EQ(ui::tools::offeredSources(false, false, false), two);
    EXPECT_EQ(ui::tools::offeredSources(false, true, false), two);  // the meters and Stem EQ windows
    EXPECT_EQ(ui::tools::offeredSources(true, false, false), two);
    EXPECT_EQ(ui::tools::offeredSources(true, true, false), three);
    EXPECT_EQ(ui::tools::offeredSources(false, true, true), three);
}

TEST(ToolAuditionChip, TheLabelFollowsTheFirstRuleThatApplies) {
    using playback::TranslationPerspective;
    using model::StereoStemTarget;
    const struct {
        std::optional<TranslationPerspective> perspective;
        std::optional<StereoStemTarget> solo;
        bool delta;
        std::optional<Owner> owner;
        std::optional<QString> expected;
    } cases[] = {
        {TranslationPerspective::car, StereoStemTarget::vocals, true, Owner::album, QStringLiteral("Translation: Car")},
        {TranslationPerspective::nearfield, std::nullopt, false, std::nullopt, QStringLiteral("Translation: Nearfield")},
        {TranslationPerspective::mono, std::nullopt, false, std::nullopt, QStringLiteral("Translation: Mono")},
        {TranslationPerspective::normal, StereoStemTarget::vocals, false, Owner::repair, QStringLiteral("Solo Vocals")},
        {std::nullopt, StereoStemTarget::bass, true, Owner::codec, QStringLiteral("Solo Bass")},
        {std::nullopt, std::nullopt, true, Owner::codec, QStringLiteral("Stem EQ Changes")},
        {std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, false, Owner::transport, std::nullopt},
        {TranslationPerspective::normal, std::nullopt, false, Owner::transport, std::nullopt},
        {std::nullopt, std::nullopt, false, Owner::repair, QStringLiteral("Repair audition")},
        {std::nullopt, std::nullopt, false, Owner::stemRepair, QStringLiteral("Stem repair audition")},
        {std::nullopt, std::nullopt, false, Owner::album, QStringLiteral("Album audition")},
        {std::nullopt, std::nullopt, false, Owner::qualityPreview, QStringLiteral("Export audition")},
        {std::nullopt, std::nullopt, false, Owner::deliveryReview, QStringLiteral("Delivery audition")},
        {std::nullopt, std::nullopt, false, Owner::smartCompare, QStringLiteral("Comparison audition")},
        {std::nullopt, std::nullopt, false, Owner::fullSongReview, QStringLiteral("Review audition")},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(ui::tools::auditionStatusLabel(c.perspective, c.solo, c.delta, c.owner), c.expected) << "case " << i;
    }
}

TEST_F(ToolWindowsTest, TheChipsStopEndsTheSoloTheDeltaAndTheOwnersAudition) {
    launch();
    openSong();
    auto& coordinator = playback::PlaybackCoordinator::shared();
    int stops = 0;
    coordinator.stops[Owner::album] = [&stops] { ++stops; };
    coordinator.claim(Owner::album);
    ui::tools::AuditionStatusChip chip(model(), coordinator);
    EXPECT_EQ(chip.title(), QStringLiteral("Album audition · Stop"));
    model().setStereoStemEQSolo(model::StereoStemTarget::vocals);
    model().setStereoStemEQDelta(true);
    EXPECT_EQ(chip.title(), QStringLiteral("Solo Vocals · Stop"));
    ASSERT_NE(chip.chip(), nullptr);
    EXPECT_EQ(chip.chip()->accessibleName(), QStringLiteral("Stop Solo Vocals"));
    chip.chip()->click();
    EXPECT_EQ(model().stereoStemEQSolo(), std::nullopt);
    EXPECT_FALSE(model().stereoStemEQDelta());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(coordinator.owner(), std::nullopt);
    EXPECT_EQ(chip.title(), QString());
    EXPECT_TRUE(chip.isHidden());
}

// ---- The Tools menu ------------------------------------------------------------------------------

TEST_F(ToolWindowsTest, TheToolsMenuListsThreeSectionsAndFollowsTheRegistry) {
    launch();
    ui::tools::WorkspaceToolsMenu button(&store());
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Open a tool window"));
    // Each row: a section header (separator) or an entry's text, with whether it is enabled.
    const auto rows = [&] {
        ui::tools::fillWorkspaceToolMenu(*button.menu(), store());
        std::vector<std::pair<QString, bool>> out;
        for (QAction* action : button.menu()->actions()) {
            EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
            // As shown: "&&" is a plain ampersand, a single "&" would mark a mnemonic.
            const QString shown = QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("\x01"));
            EXPECT_FALSE(shown.contains(QLatin1Char('&'))) << action->text().toStdString();
            const QString text = QString(shown).replace(QStringLiteral("\x01"), QStringLiteral("&"));
            out.emplace_back(action->isSeparator() ? QStringLiteral("# ") + text : text, action->isEnabled());
        }
        return out;
    };
    const std::vector<std::pair<QString, bool>> noSong = {
        {"# Listening", true},           {"Meters & Analyzers", false}, {"Headphone Monitoring", true},
        {"Translation Check", false},    {"Listening Notes", false},    {"Reference & Versions", false},
        {"# Editing", true},             {"Repair Workbench", false},   {"Stem EQ", false},
        {"Change History", false},       {"# Finishing", true},         {"Review your master", false},
        {"Compare strengths", false},    {"Album / Batch Master", true},
    };
    EXPECT_EQ(rows(), noSong);

    openSong();
    model().setIsAuditioningMastered(false);
    auto withSong = rows();
    for (const auto& [text, enabled] : withSong) {
        EXPECT_EQ(enabled, text != QStringLiteral("Repair Workbench")) << text.toStdString();
    }
    model().setIsAuditioningMastered(true);
    store().show(ToolWindow::meters);
    withSong = rows();
    EXPECT_EQ(withSong[1].first, QStringLiteral("Meters & Analyzers · Open"));
    EXPECT_EQ(withSong[7], std::make_pair(QStringLiteral("Repair Workbench"), true));
    // Choosing the open tool raises its window instead of opening a second.
    QWidget* meters = store().window(ToolWindow::meters);
    button.menu()->actions()[1]->trigger();
    EXPECT_EQ(store().window(ToolWindow::meters), meters);
    EXPECT_EQ(open(), std::set<ToolWindow>{ToolWindow::meters});
    button.menu()->actions()[3]->trigger();  // Translation Check
    EXPECT_EQ(open(), (std::set<ToolWindow>{ToolWindow::meters, ToolWindow::translation}));
}

TEST_F(ToolWindowsTest, TheMainWindowShowsOneToolsButtonThatOpensATool) {
    // The Tools button sits in the Studio listening console.
    prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
    launch();
    openSong();
    MainWindow* window = delegate->window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->contentView()->flush();
    QCoreApplication::processEvents();
    // One Tools button on screen, at the trailing end of the listening strip.
    QList<ui::tools::WorkspaceToolsMenu*> buttons;
    for (auto* button : window->findChildren<ui::tools::WorkspaceToolsMenu*>()) {
        if (button->isVisibleTo(window)) buttons.push_back(button);
    }
    ASSERT_EQ(buttons.size(), 1);
    ui::tools::WorkspaceToolsMenu& tools = *buttons.front();
    const QRect toolsFrame(tools.mapTo(window, QPoint(0, 0)), tools.size());
    EXPECT_TRUE(window->rect().contains(toolsFrame));
    EXPECT_LE(toolsFrame.right(), window->width() - 20);
    // A click opens the menu; its entry opens the tool's window.
    QTest::mouseClick(&tools, Qt::LeftButton);
    QAction* meters = nullptr;
    for (QAction* action : tools.menu()->actions()) {
        if (action->text() == QStringLiteral("Meters && Analyzers")) meters = action;
    }
    ASSERT_NE(meters, nullptr);
    meters->trigger();
    tools.menu()->hide();
    EXPECT_EQ(open(), std::set<ToolWindow>{ToolWindow::meters});
}

TEST_F(ToolWindowsTest, TheMetersWindowLaysOutItsSectionsAndTheFrequencyScale) {
    launch();
    openSong();
    store().show(ToolWindow::meters);
    auto* window = static_cast<ToolWindowController*>(store().window(ToolWindow::meters));
    ASSERT_NE(window, nullptr);
    auto* meters = qobject_cast<ui::tools::DetachedMetersView*>(window->content()->toolView());
    ASSERT_NE(meters, nullptr);
    EXPECT_EQ(meters->spectrumLabel(), QStringLiteral("SPECTRUM · AFTER TONE EQ"));
    for (const char* name : {"loudnessMeter", "spectrumAnalyzer", "stereoField"}) {
        EXPECT_NE(meters->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    }
    // 20 Hz at 36, each decade a third of the width less 54.
    EXPECT_DOUBLE_EQ(ui::tools::MetersFrequencyScale::position(20, 354), 36.0);
    EXPECT_DOUBLE_EQ(ui::tools::MetersFrequencyScale::position(200, 354), 136.0);
    EXPECT_DOUBLE_EQ(ui::tools::MetersFrequencyScale::position(20000, 354), 336.0);
    EXPECT_DOUBLE_EQ(ui::tools::MetersFrequencyScale::position(20000, 10), 37.0);
}

// The share of the pixels of `area` in which two pictures of a window differ more than faintly.
double toolWindowsChangedShare(const QImage& before, const QImage& after, const QRect& area) {
    if (before.size() != after.size() || area.isEmpty()) return 0.0;
    qint64 changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor a = before.pixelColor(x, y), b = after.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24) {
                ++changed;
            }
        }
    }
    return double(changed) / double(qint64(area.width()) * area.height());
}

TEST_F(ToolWindowsTest, WhileASongPlaysTheMetersWindowDrawsItsSpectrumTraceAndItsLoudnessMeter) {
    launch();
    // Three tones over two seconds, played on the null backend.
    constexpr int RATE = 48000;
    std::vector<float> samples(size_t(2 * RATE) * 2);
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        const double t = double(i) / RATE;
        const float v = float(0.2 * (std::sin(2 * std::numbers::pi * 110 * t) + std::sin(2 * std::numbers::pi * 1000 * t) +
                                     std::sin(2 * std::numbers::pi * 6000 * t)));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    const std::string song = dir.filePath("tones.wav").toStdString();
    {
        SF_INFO info{};
        info.samplerate = RATE;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(song.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_writef_float(file, samples.data(), sf_count_t(samples.size() / 2));
        sf_close(file);
    }
    openSong(song);
    store().show(ToolWindow::meters);
    auto* window = static_cast<ToolWindowController*>(store().window(ToolWindow::meters));
    ASSERT_NE(window, nullptr);
    auto* meters = qobject_cast<ui::tools::DetachedMetersView*>(window->content()->toolView());
    ASSERT_NE(meters, nullptr);
    ASSERT_NE(meters->spectrumAnalyzer(), nullptr);
    ASSERT_NE(meters->loudnessMeter(), nullptr);
    // Shown and exposed (read on the next turn): the window's analyzer is live.
    QCoreApplication::processEvents();
    scheduler().advanceMs(0);
    EXPECT_TRUE(meters->spectrumAnalyzer()->trace().active());
    const auto areaOf = [window](QWidget* view) { return QRect(view->mapTo(window, QPoint(0, 0)), view->size()); };
    const QImage stopped = window->grab().toImage();

    playback::RealtimeEngine& engine = model().realtimePlayer();
    bool loaded = false;
    engine.loadAudioIntoEngine(song, std::nullopt, false, [&loaded](bool) { loaded = true; });
    QElapsedTimer clock;
    clock.start();
    while (!loaded && clock.elapsed() < 20000) velmar::test::processEventsOrWait();
    ASSERT_TRUE(loaded);
    engine.play();
    // Played until both pictures have moved (the display clock and the engine's ticks run on their
    // own time; the window's scheduler is advanced with it), at most while the song lasts.
    double spectrumShare = 0.0, meterShare = 0.0;
    clock.restart();
    while (clock.elapsed() < 20000 && engine.isPlaying() && (spectrumShare < 0.05 || meterShare < 0.03)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        scheduler().advanceMs(16);
        const QImage playing = window->grab().toImage();
        spectrumShare = std::max(spectrumShare, toolWindowsChangedShare(stopped, playing, areaOf(meters->spectrumAnalyzer())));
        meterShare = std::max(meterShare, toolWindowsChangedShare(stopped, playing, areaOf(meters->loudnessMeter())));
    }
    engine.pause();
    EXPECT_GE(spectrumShare, 0.05) << "the spectrum shows no trace";
    EXPECT_GE(meterShare, 0.03) << "the loudness meter shows nothing";
    EXPECT_GT(meters->spectrumAnalyzer()->framesDrawn(), 0);
}

TEST_F(ToolWindowsTest, TheDetachControlHidesInItsOwnWindowOnly) {
    launch();
    openSong();
    ui::tools::DetachToolButton none(nullptr, std::nullopt, ToolWindow::help);
    ui::tools::DetachToolButton own(&store(), ToolWindow::help, ToolWindow::help);
    ui::tools::DetachToolButton inMain(&store(), std::nullopt, ToolWindow::help);
    ui::tools::DetachToolButton inOther(&store(), ToolWindow::meters, ToolWindow::help);
    EXPECT_TRUE(none.isHidden());
    EXPECT_TRUE(own.isHidden());
    EXPECT_FALSE(inMain.isHidden());
    EXPECT_FALSE(inOther.isHidden());
    int prepared = 0;
    ui::tools::DetachToolButton guide(&store(), std::nullopt, ToolWindow::help, [&prepared] { ++prepared; });
    guide.detach();
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(open().empty());
    scheduler().advanceMs(300);
    EXPECT_EQ(open(), std::set<ToolWindow>{ToolWindow::help});
}

// ---- The guide ----------------------------------------------------------------------------

namespace {

ui::help::HelpGuideView* guideIn(QWidget* host) {
    return host ? host->findChild<ui::help::HelpGuideView*>() : nullptr;
}

}  // namespace

TEST_F(ToolWindowsTest, TheHelpMenuOpensTheGuideSheetOnStartEachTimeAndAnswersF1) {
    launch();
    QAction* help = delegate->findAction(QStringLiteral("Help"), QStringLiteral("Velmar Help"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->shortcuts().contains(QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(help->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+?"))));
    ui::main::SheetHost* sheets = delegate->window()->contentView()->sheets();
    for (int round = 0; round < 2; ++round) {
        help->trigger();
        QCoreApplication::processEvents();
        ASSERT_EQ(sheets->current(), ui::main::RootSheet::helpGuide) << round;
        ui::help::HelpGuideView* guide = guideIn(sheets->dialog());
        ASSERT_NE(guide, nullptr);
        EXPECT_EQ(guide->section(), ui::help::HelpSection::start) << round;
        EXPECT_TRUE(guide->detachButton()->isVisibleTo(guide));
        guide->selectSection(ui::help::HelpSection::restore);
        guide->closeButton()->click();
        settle();
        EXPECT_EQ(sheets->current(), std::nullopt);
    }
}

TEST_F(ToolWindowsTest, WithTheGuidesWindowOpenTheHelpMenuRaisesItInsteadOfASheet) {
    launch();
    store().show(ToolWindow::help);
    QWidget* window = store().window(ToolWindow::help);
    ASSERT_NE(window, nullptr);
    window->showMinimized();
    QCoreApplication::processEvents();
    delegate->findAction(QStringLiteral("Help"), QStringLiteral("Velmar Help"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->window()->contentView()->sheets()->current(), std::nullopt);
    EXPECT_FALSE(delegate->window()->contentView()->state().showingHelpGuide());
    EXPECT_FALSE(window->isMinimized());
    // The window shows the guide alone: only its close button, which closes the window.
    ui::help::HelpGuideView* guide = guideIn(window);
    ASSERT_NE(guide, nullptr);
    EXPECT_FALSE(guide->detachButton()->isVisibleTo(guide));
    guide->closeButton()->click();
    settle();
    EXPECT_EQ(open().count(ToolWindow::help), 0u);
}

TEST_F(ToolWindowsTest, DetachingTheGuideOnExportOpensItsWindowOnExportOnce) {
    launch();
    delegate->findAction(QStringLiteral("Help"), QStringLiteral("Velmar Help"))->trigger();
    QCoreApplication::processEvents();
    ui::main::SheetHost* sheets = delegate->window()->contentView()->sheets();
    ui::help::HelpGuideView* sheetGuide = guideIn(sheets->dialog());
    ASSERT_NE(sheetGuide, nullptr);
    sheetGuide->selectSection(ui::help::HelpSection::export_);
    sheetGuide->detachButton()->detach();
    EXPECT_EQ(store().helpSectionSnapshot, std::optional<std::string>("export"));
    settle();
    EXPECT_EQ(sheets->current(), std::nullopt);
    scheduler().advanceMs(301);
    QCoreApplication::processEvents();
    QWidget* window = store().window(ToolWindow::help);
    ASSERT_NE(window, nullptr);
    ui::help::HelpGuideView* windowGuide = guideIn(window);
    ASSERT_NE(windowGuide, nullptr);
    EXPECT_EQ(windowGuide->section(), ui::help::HelpSection::export_);
    EXPECT_EQ(store().helpSectionSnapshot, std::nullopt);
    // Closed and opened again later, the window starts on Start.
    store().close(ToolWindow::help);
    settle();
    store().show(ToolWindow::help);
    QCoreApplication::processEvents();
    ASSERT_NE(guideIn(store().window(ToolWindow::help)), nullptr);
    EXPECT_EQ(guideIn(store().window(ToolWindow::help))->section(), ui::help::HelpSection::start);
}

TEST_F(ToolWindowsTest, AHandOverThatNamesNoSectionLeavesTheGuidesWindowOnStart) {
    launch();
    for (const char* snapshot : {"settings", "Export", ""}) {
        store().helpSectionSnapshot = std::string(snapshot);
        store().show(ToolWindow::help);
        QCoreApplication::processEvents();
        ui::help::HelpGuideView* guide = guideIn(store().window(ToolWindow::help));
        ASSERT_NE(guide, nullptr);
        EXPECT_EQ(guide->section(), ui::help::HelpSection::start) << snapshot;
        store().close(ToolWindow::help);
        settle();
    }
}

}  // namespace tool_windows_test
}  // namespace velmar::shell
