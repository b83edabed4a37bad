// The main screen in the main window's root over a real model without an engine: the column
// widths by mode and tier, the Studio layer built on its first visit and kept, the Guided/Studio
// cross-fade on the manual clock (its timing, reduced motion, a quick switch back, no click
// through the cover), Quick Find's wait, scroll and highlight, the pinned Guided playback bar,
// the waveform card's drop outline and the chrome after a session opens.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "support/offline_model.h"
#include "ui/kit/activity_toast_strip.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/width_tier_reader.h"
#include "ui/main/content_view.h"
#include "ui/main/cover_fade.h"
#include "ui/main/listening_consoles.h"
#include "ui/main/main_screen.h"
#include "ui/main/status_bar.h"
#include "ui/main/sticky_scroll_area.h"
#include "ui/main/waveform_card.h"
#include "ui/main/window_header.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "playback/monitoring/visual_feed_pumps.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace main_screen_test {

using Tier = kit::Theme::Layout::WidthTier;

// A stereo 16-bit WAV of `seconds` of a quiet 220 Hz tone.
void writeTone(const QString& path, int seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(size_t(2 * 44100 * seconds));
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        const float v = 0.2f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 44100.0));
        frames[2 * i] = v;
        frames[2 * i + 1] = v;
    }
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / 2));
    sf_close(file);
}

class MainScreenTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
    }
    void TearDown() override {
        view.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    void makeView(const QString& mode, QSize size = QSize(1280, 880)) {
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), mode);
        view = std::make_unique<ContentView>(*model, nullptr, false);
        show(*view, size);
    }
    void loadSong() {
        const QString path = dir.filePath("Song.wav");
        writeTone(path, 3);
        model->load(path.toStdString(), std::nullopt, std::nullopt, false);
        settle();
    }
    void settle() {
        view->flush();
        screen()->flush();
        scheduler().runDue();
        QCoreApplication::processEvents();
        screen()->flush();
    }
    MainScreen* screen() const { return view->mainScreen(); }
    MainWindowState& state() const { return view->state(); }
    // Advances the clock in 5 ms steps, recording the displayed mode after each step.
    std::vector<std::optional<WorkspaceMode>> advanceRecording(double ms) {
        std::vector<std::optional<WorkspaceMode>> seen;
        for (double t = 0; t < ms; t += 5) {
            scheduler().advanceMs(5);
            seen.push_back(state().displayedWorkspaceMode());
        }
        return seen;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<ContentView> view;
};

TEST_F(MainScreenTest, ColumnWidthsFollowModeTierAndFocus) {
    struct Case {
        WorkspaceMode mode;
        Tier tier;
        bool focus;
        int width;
    };
    const Case cases[] = {
        {WorkspaceMode::studio, Tier::compact, false, 1080},  {WorkspaceMode::studio, Tier::standard, false, 1280},
        {WorkspaceMode::studio, Tier::wide, false, 1480},     {WorkspaceMode::studio, Tier::compact, true, 1600},
        {WorkspaceMode::studio, Tier::wide, true, 1600},      {WorkspaceMode::guided, Tier::compact, false, 1080},
        {WorkspaceMode::guided, Tier::standard, false, 1080}, {WorkspaceMode::guided, Tier::wide, false, 1080},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainScreen::columnWidth(c.mode, c.tier, c.focus), c.width)
            << int(c.mode) << " " << int(c.tier) << " " << c.focus;
    }
}

TEST_F(MainScreenTest, TheColumnOfAWideStudioWindowIs1480AndGuidedStays1080) {
    makeView(QStringLiteral("Studio"), QSize(1700, 900));
    loadSong();
    ASSERT_EQ(kit::EnvScope::widthTier(screen()), Tier::wide);
    EXPECT_EQ(screen()->column()->maximumWidth(), 1480);
    EXPECT_EQ(screen()->column()->width(), 1480);
    // Focus widens it; Escape-free ways out: the mode change clears Focus.
    state().setProcessorFocused(true);
    settle();
    EXPECT_EQ(screen()->column()->maximumWidth(), 1600);
    EXPECT_EQ(screen()->listeningConsole()->accessibleName(), QStringLiteral("Focus listening console"));
    EXPECT_TRUE(kit::EnvScope::processorFocus(screen()->listeningConsole()));
    state().setWorkspaceModeRaw(QStringLiteral("Guided"));
    scheduler().advanceMs(400);
    settle();
    EXPECT_FALSE(state().processorFocused());
    EXPECT_EQ(screen()->column()->maximumWidth(), 1080);
    EXPECT_EQ(screen()->listeningConsole()->accessibleName(), QStringLiteral("Studio listening console"));
}

TEST_F(MainScreenTest, AnyStoredModeOtherThanStudioShowsGuided) {
    for (const QString& word : {QStringLiteral("Guided"), QStringLiteral("studio"), QStringLiteral(""),
                                QStringLiteral("Studio "), QStringLiteral("Focus")}) {
        makeView(word);
        if (!model->inputURL()) loadSong();
        settle();
        EXPECT_EQ(state().displayedWorkspaceMode(), WorkspaceMode::guided) << word.toStdString();
        EXPECT_TRUE(screen()->guidedLayer()->isVisible()) << word.toStdString();
        EXPECT_EQ(screen()->studioLayer(), nullptr) << word.toStdString();
        EXPECT_FALSE(screen()->listeningConsole()->isVisible()) << word.toStdString();
    }
}

TEST_F(MainScreenTest, CompactStudioShowsOnlyThePinnedConsoleAndADragOutlinesTheCard) {
    makeView(QStringLiteral("Studio"), QSize(1280, 560));
    loadSong();
    ASSERT_TRUE(state().compactWaveformWorkspace());
    EXPECT_FALSE(screen()->waveformCard()->isVisible());
    EXPECT_TRUE(screen()->listeningConsole()->isVisible());
    EXPECT_TRUE(screen()->pinnedSection()->isAncestorOf(screen()->listeningConsole()));
    // The pinned section stays at the top of the view once the content scrolls under it.
    QScrollBar* bar = screen()->workspace()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(bar->maximum());
    settle();
    EXPECT_TRUE(screen()->workspace()->pinnedStuck());
    EXPECT_EQ(screen()->pinnedSection()->y(), 0);

    // Repair mode without the repair tool in its own window brings the full card back.
    model->settings().setRepairMode(true);
    settle();
    WaveformCard* card = screen()->waveformCard();
    ASSERT_TRUE(card->isVisible());
    // A drag over the window outlines the card in the accent, 1.5 wide, until it leaves.
    state().setDropTargeted(true);
    settle();
    EXPECT_TRUE(card->dropTargeted());
    const QImage targeted = card->grab().toImage();
    state().setDropTargeted(false);
    settle();
    EXPECT_FALSE(card->dropTargeted());
    const QImage plain = card->grab().toImage();
    // Across the top edge, in the middle: the accent in the outer 1.5 points only.
    const int x = targeted.width() / 2;
    const QColor accent = kit::Theme::accent.toQColor();
    const QColor edge = targeted.pixelColor(x, 0);
    EXPECT_GT(edge.redF(), 0.45) << edge.name().toStdString();
    EXPECT_GT(edge.redF() - edge.greenF(), 0.25) << edge.name().toStdString();
    const QColor inside = targeted.pixelColor(x, 3);
    EXPECT_LT(std::abs(inside.redF() - plain.pixelColor(x, 3).redF()), 0.02);
    EXPECT_LT(plain.pixelColor(x, 0).redF() - plain.pixelColor(x, 0).greenF(), 0.1);
    (void)accent;
}

TEST_F(MainScreenTest, TheStudioLayerIsBuiltOnFirstVisitThenKeptHidden) {
    makeView(QStringLiteral("Guided"));
    loadSong();
    EXPECT_EQ(screen()->studioLayer(), nullptr);
    EXPECT_FALSE(state().studioWorkspaceLoaded());
    state().setWorkspaceModeRaw(QStringLiteral("Studio"));
    scheduler().advanceMs(400);
    settle();
    QWidget* studio = screen()->studioLayer();
    ASSERT_NE(studio, nullptr);
    EXPECT_TRUE(studio->isVisible());
    EXPECT_FALSE(screen()->guidedLayer()->isVisible());
    EXPECT_FALSE(kit::EnvScope::tooltipsEnabled(screen()->guidedLayer()));
    state().setWorkspaceModeRaw(QStringLiteral("Guided"));
    scheduler().advanceMs(400);
    settle();
    EXPECT_EQ(screen()->studioLayer(), studio);
    // Hidden: no height, no tooltips, not reachable by accessibility.
    EXPECT_FALSE(studio->isVisible());
    EXPECT_FALSE(kit::EnvScope::tooltipsEnabled(studio));
    EXPECT_TRUE(kit::EnvScope::tooltipsEnabled(screen()->guidedLayer()));
    EXPECT_TRUE(screen()->guidedLayer()->isVisible());
    EXPECT_FALSE(studio->isVisibleTo(screen()));
    // Closing the song resets the switch: the next song starts opaque with a fresh Studio layer.
    model->returnToImportScreen();
    settle();
    EXPECT_FALSE(state().studioWorkspaceLoaded());
    EXPECT_EQ(state().displayedWorkspaceMode(), std::nullopt);
    EXPECT_EQ(state().workspaceOpacity(), 1.0);
    EXPECT_EQ(screen()->studioLayer(), nullptr);
    // The next song opened straight into Studio shows it at once, without a cross-fade.
    state().setWorkspaceModeRaw(QStringLiteral("Studio"));
    loadSong();
    EXPECT_EQ(state().displayedWorkspaceMode(), WorkspaceMode::studio);
    EXPECT_FALSE(state().workspaceTransitioning());
    ASSERT_NE(screen()->studioLayer(), nullptr);
    EXPECT_TRUE(screen()->studioLayer()->isVisible());
    EXPECT_TRUE(state().studioWorkspaceLoaded());
}

TEST_F(MainScreenTest, TheSwitchFadesOutFlipsAndFadesInOnTheClock) {
    for (const bool reduced : {false, true}) {
        makeView(QStringLiteral("Guided"));
        if (!model->inputURL()) loadSong();
        forceAnimations(true);
        forceReduceMotion(reduced);
        settle();
        ASSERT_EQ(state().displayedWorkspaceMode(), WorkspaceMode::guided);
        const double start = scheduler().nowMs();
        state().setWorkspaceModeRaw(QStringLiteral("Studio"));
        EXPECT_TRUE(state().workspaceTransitioning());
        const double flipMs = reduced ? 70 : 120;
        const double fadeOutMs = reduced ? 60 : 110;
        const double fadeInMs = reduced ? 80 : 200;
        const double doneMs = reduced ? flipMs + 25 + 90 : flipMs + 25 + 210;
        double outAt = -1, flipAt = -1, inAt = -1, doneAt = -1;
        for (int step = 0; step < 120; ++step) {
            scheduler().advanceMs(1);
            const double t = scheduler().nowMs() - start;
            if (outAt < 0 && state().workspaceOpacity() == 0.0) outAt = t;
            if (flipAt < 0 && state().displayedWorkspaceMode() == WorkspaceMode::studio) flipAt = t;
            if (flipAt >= 0 && inAt < 0 && state().workspaceOpacity() == 1.0) inAt = t;
            if (doneAt < 0 && !state().workspaceTransitioning()) doneAt = t;
            if (doneAt >= 0) break;
            for (int i = 0; i < 3 && doneAt < 0; ++i) {
                scheduler().advanceMs(1);
            }
        }
        const char* label = reduced ? "reduced" : "full";
        // Frames are 1/60 s: each fade ends within one frame after its duration.
        EXPECT_GE(outAt, fadeOutMs - 1) << label;
        EXPECT_LE(outAt, fadeOutMs + 18) << label;
        EXPECT_GE(flipAt, flipMs) << label;
        EXPECT_LE(flipAt, flipMs + 4) << label;
        EXPECT_GE(inAt, flipMs + 25 + fadeInMs - 1) << label;
        EXPECT_LE(inAt, flipMs + 25 + fadeInMs + 22) << label;
        EXPECT_GE(doneAt, doneMs) << label;
        EXPECT_LE(doneAt, doneMs + 5) << label;
        state().setWorkspaceModeRaw(QStringLiteral("Guided"));
        scheduler().advanceMs(500);
    }
}

TEST_F(MainScreenTest, GuidedToStudioAndBackWithin100MsNeverChangesTheDisplayedMode) {
    makeView(QStringLiteral("Guided"));
    loadSong();
    forceAnimations(true);
    state().setWorkspaceModeRaw(QStringLiteral("Studio"));
    auto seen = advanceRecording(60);
    state().setWorkspaceModeRaw(QStringLiteral("Guided"));
    const auto after = advanceRecording(600);
    seen.insert(seen.end(), after.begin(), after.end());
    for (const auto& mode : seen) EXPECT_EQ(mode, WorkspaceMode::guided);
    EXPECT_EQ(state().workspaceOpacity(), 1.0);
    EXPECT_FALSE(state().workspaceTransitioning());
    EXPECT_EQ(screen()->studioLayer(), nullptr);
}

TEST_F(MainScreenTest, NoClickReachesTheWorkspaceWhileItIsCovered) {
    makeView(QStringLiteral("Guided"));
    loadSong();
    // A button inside the Guided layer, as the Guided workspace's controls will be.
    auto* button = new QPushButton(QStringLiteral("Probe"), screen()->guidedLayer());
    static_cast<QVBoxLayout*>(screen()->guidedLayer()->layout())->insertWidget(0, button);
    settle();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    const auto clickAt = [&] {
        const QPoint inScreen = button->mapTo(screen(), button->rect().center());
        QWidget* hit = screen()->childAt(inScreen);
        ASSERT_NE(hit, nullptr);
        const QPoint local = hit->mapFrom(screen(), inScreen);
        QMouseEvent press(QEvent::MouseButtonPress, local, hit->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, local, hit->mapToGlobal(local), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(hit, &press);
        QApplication::sendEvent(hit, &release);
    };
    clickAt();
    EXPECT_EQ(clicks, 1);
    forceAnimations(true);
    state().setWorkspaceModeRaw(QStringLiteral("Studio"));
    scheduler().advanceMs(30);
    EXPECT_TRUE(screen()->cover()->isVisible());
    EXPECT_EQ(screen()->childAt(button->mapTo(screen(), button->rect().center())), screen()->cover());
    clickAt();
    EXPECT_EQ(clicks, 1);
    // The header stays usable during the switch.
    EXPECT_NE(screen()->childAt(screen()->header()->mapTo(screen(), screen()->header()->rect().center())),
              screen()->cover());
    scheduler().advanceMs(500);
    EXPECT_FALSE(screen()->cover()->isVisible());
}

TEST_F(MainScreenTest, AfterASessionNameChangeOnlyTheCardCarriesTheFileAndTheFormatShows) {
    prefs->setValue(QStringLiteral("velmar.compactWaveformWorkspace.v3"), false);
    makeView(QStringLiteral("Studio"));
    loadSong();
    model::Analysis analysis;
    analysis.sampleRate = 44100;
    analysis.channels = 2;
    analysis.durationSec = 3.4;
    model->settings().setAnalysis(analysis);
    // What a session's opening changes in the header: its place and name.
    model->setCurrentSessionURL(dir.filePath("Song.velmar").toStdString());
    model->setStatus("Opened session: Song.");
    settle();
    int badges = 0;
    for (FileBadge* badge : screen()->findChildren<FileBadge*>()) {
        if (!badge->isVisibleTo(screen())) continue;
        ++badges;
        EXPECT_TRUE(screen()->waveformCard()->isAncestorOf(badge));
        EXPECT_EQ(badge->text(), QStringLiteral("Song.wav"));
    }
    EXPECT_EQ(badges, 1);
    EXPECT_EQ(screen()->statusBar()->formatLabel()->text(), QStringLiteral("44100 Hz \u00b7 2ch \u00b7 3s"));
    EXPECT_TRUE(screen()->statusBar()->formatLabel()->isVisibleTo(screen()));
}

TEST_F(MainScreenTest, QuickFindFromGuidedWaitsForStudioScrollsToTheCentreAndHighlightsFor2s) {
    makeView(QStringLiteral("Guided"), QSize(1280, 740));
    loadSong();
    forceAnimations(true);
    const double start = scheduler().nowMs();
    view->controller().navigateQuickFind(QuickFindDestination::fixedCuts);
    EXPECT_EQ(state().selectedProcessingTab(), ProcessingTab::character);
    // Once the Studio layer exists, a control for the destination far down in it.
    scheduler().advanceMs(150);
    QWidget* studio = screen()->studioLayer();
    ASSERT_NE(studio, nullptr);
    auto* spacer = new QWidget(studio);
    spacer->setFixedHeight(1400);
    auto* target = new QWidget(studio);
    target->setFixedHeight(40);
    static_cast<QVBoxLayout*>(studio->layout())->addWidget(spacer);
    static_cast<QVBoxLayout*>(studio->layout())->addWidget(target);
    auto* below = new QWidget(studio);
    below->setFixedHeight(1400);
    static_cast<QVBoxLayout*>(studio->layout())->addWidget(below);
    screen()->workspace()->anchors().set(QStringLiteral("quick-find-fixedCuts"), target);
    settle();
    // The switch ends about 355 ms after it began; the scroll comes 80 ms after the wait ends.
    while (scheduler().nowMs() - start < 430) {
        scheduler().advanceMs(5);
        ASSERT_EQ(state().quickFindHighlight(), std::nullopt) << scheduler().nowMs() - start;
    }
    for (int ms = 0; ms < 40 && !state().quickFindHighlight(); ++ms) scheduler().advanceMs(1);
    ASSERT_EQ(state().quickFindHighlight(), QStringLiteral("quick-find-fixedCuts"));
    const double highlightedAt = scheduler().nowMs();
    // The scroll glides there (0.18 s).
    scheduler().advanceMs(200);
    settle();
    const QRect place = screen()->workspace()->viewRect(target);
    const int viewCentre = screen()->workspace()->viewport()->height() / 2;
    EXPECT_LE(std::abs(place.center().y() - viewCentre), 2) << place.center().y() << " vs " << viewCentre;
    EXPECT_EQ(kit::EnvScope::quickFindHighlight(target), QStringLiteral("quick-find-fixedCuts"));
    scheduler().advanceMs(1990 - (scheduler().nowMs() - highlightedAt));
    EXPECT_EQ(state().quickFindHighlight(), QStringLiteral("quick-find-fixedCuts"));
    scheduler().advanceMs(20);
    EXPECT_EQ(state().quickFindHighlight(), std::nullopt);
}

TEST_F(MainScreenTest, QuickFindWithoutAStudioTabOrWithoutStudioScrollsNowhere) {
    makeView(QStringLiteral("Guided"), QSize(1280, 740));
    loadSong();
    QScrollBar* bar = screen()->workspace()->verticalScrollBar();
    bar->setValue(bar->maximum());
    const int value = bar->value();
    // A tool destination: no destination is kept, nothing scrolls.
    view->controller().navigateQuickFind(QuickFindDestination::history);
    scheduler().advanceMs(3000);
    EXPECT_EQ(state().quickFindHighlight(), std::nullopt);
    EXPECT_EQ(bar->value(), value);
    // A Studio destination asked for while Guided stays: the wait ends after 1 s and 80 ms.
    state().setSelectedProcessingTab(ProcessingTab::tone);
    state().setQuickFindDestination(QuickFindDestination::tone);
    state().setQuickFindRequest(model::Uuid::random());
    scheduler().advanceMs(1100);
    EXPECT_EQ(state().quickFindHighlight(), std::nullopt);
    EXPECT_EQ(state().displayedWorkspaceMode(), WorkspaceMode::guided);
    EXPECT_EQ(bar->value(), value);
}

TEST_F(MainScreenTest, ScrollingTheGuidedListeningAreaAwayPinsThePlaybackBar) {
    makeView(QStringLiteral("Guided"), QSize(1280, 740));
    loadSong();
    // The Guided workspace runs well below the window, as the real one does.
    auto* rest = new QWidget(screen()->guidedLayer());
    rest->setFixedHeight(1200);
    screen()->guidedLayer()->layout()->addWidget(rest);
    settle();
    EXPECT_FALSE(state().guidedPlaybackPinned());
    EXPECT_FALSE(screen()->guidedPlaybackBar()->isVisible());
    QScrollBar* bar = screen()->workspace()->verticalScrollBar();
    const QRect area = screen()->workspace()->viewRect(screen()->guidedListeningArea());
    // Just short of the bottom edge leaving the view: still unpinned; past it: pinned.
    bar->setValue(area.bottom());
    settle();
    EXPECT_FALSE(state().guidedPlaybackPinned());
    bar->setValue(area.bottom() + 2);
    settle();
    EXPECT_TRUE(state().guidedPlaybackPinned());
    EXPECT_TRUE(screen()->guidedPlaybackBar()->isVisible());
    EXPECT_EQ(screen()->guidedPlaybackBar()->width(), 1024);
    bar->setValue(0);
    settle();
    EXPECT_FALSE(state().guidedPlaybackPinned());
    // Switching to Studio unpins it.
    bar->setValue(bar->maximum());
    settle();
    ASSERT_TRUE(state().guidedPlaybackPinned());
    state().setWorkspaceModeRaw(QStringLiteral("Studio"));
    scheduler().advanceMs(400);
    settle();
    EXPECT_FALSE(state().guidedPlaybackPinned());
    EXPECT_FALSE(screen()->guidedPlaybackBar()->isVisible());
}

TEST_F(MainScreenTest, TheSessionSyncTellsTheEngineWhatIsOnScreen) {
    makeView(QStringLiteral("Guided"));
    playback::RealtimeEngine& engine = model->realtimePlayer();
    view->syncVisibleWork();
    EXPECT_FALSE(engine.monitoring().spectrumEnabled());
    EXPECT_FALSE(engine.visualFeeds().spectrumPumpActive());
    loadSong();
    // Guided with the analyzer setting on: the analysis runs, the pump waits for the Tone tab.
    EXPECT_TRUE(engine.monitoring().spectrumEnabled());
    EXPECT_FALSE(engine.visualFeeds().spectrumPumpActive());
    state().setSelectedProcessingTab(ProcessingTab::tone);
    state().setWorkspaceModeRaw(QStringLiteral("Studio"));
    scheduler().advanceMs(400);
    settle();
    EXPECT_TRUE(engine.visualFeeds().spectrumPumpActive());
    state().setToneAnalyzerEnabled(false);
    settle();
    EXPECT_FALSE(engine.monitoring().spectrumEnabled());
    EXPECT_FALSE(engine.visualFeeds().spectrumPumpActive());
    state().setToneAnalyzerEnabled(true);
    state().setSelectedProcessingTab(ProcessingTab::color);
    settle();
    EXPECT_TRUE(engine.monitoring().singleBandColorSpectrumEnabled());
    state().setSelectedProcessingTab(ProcessingTab::stereo);
    settle();
    EXPECT_FALSE(engine.monitoring().singleBandColorSpectrumEnabled());
}

TEST_F(MainScreenTest, RemovingTheLastStemOnTheStemsTabLandsOnDirection) {
    makeView(QStringLiteral("Studio"));
    loadSong();
    model::Stem stem;
    stem.id = model::Uuid::random();
    stem.name = "Drums";
    model->setStems({stem});
    state().setSelectedProcessingTab(ProcessingTab::stems);
    settle();
    EXPECT_EQ(state().selectedProcessingTab(), ProcessingTab::stems);
    model->setStems({});
    settle();
    EXPECT_EQ(state().selectedProcessingTab(), ProcessingTab::direction);
}

TEST_F(MainScreenTest, AnExportSuspendsTooltipsUntilItEndsAndANewSessionClosesQuickFind) {
    makeView(QStringLiteral("Guided"));
    loadSong();
    kit::TooltipCenter& tips = kit::TooltipCenter::shared();
    EXPECT_FALSE(tips.isSuspended());
    model->setIsExporting(true);
    EXPECT_TRUE(tips.isSuspended());
    model->setIsExporting(false);
    EXPECT_FALSE(tips.isSuspended());
    state().setShowingQuickFind(true);
    state().setQuickFindDestination(QuickFindDestination::tone);
    state().setQuickFindHighlight(QStringLiteral("quick-find-tone"));
    state().setGuidedPlaybackPinned(true);
    const model::Uuid request = state().quickFindRequest();
    loadSong();
    EXPECT_FALSE(state().showingQuickFind());
    EXPECT_EQ(state().quickFindDestination(), std::nullopt);
    EXPECT_EQ(state().quickFindHighlight(), std::nullopt);
    EXPECT_FALSE(state().guidedPlaybackPinned());
    EXPECT_NE(state().quickFindRequest(), request);
}

TEST_F(MainScreenTest, ScrollRequestsReachTheirPlacesAfterOneTurn) {
    makeView(QStringLiteral("Guided"), QSize(1280, 740));
    loadSong();
    auto* rest = new QWidget(screen()->guidedLayer());
    rest->setFixedHeight(1600);
    screen()->guidedLayer()->layout()->addWidget(rest);
    settle();
    StickyScrollArea* area = screen()->workspace();
    QScrollBar* bar = area->verticalScrollBar();
    // The Guided details request brings the details heading to the centre.
    bar->setValue(0);
    view->controller().openGuidedDetails();
    EXPECT_TRUE(state().guidedDetailsExpanded());
    scheduler().runDue();
    const QRect heading = area->viewRect(screen()->guidedDetailsHeading());
    EXPECT_LE(std::abs(heading.center().y() - area->viewport()->height() / 2), 2);
    // Coming back to Guided starts at the top of the Guided workspace.
    state().setWorkspaceModeRaw(QStringLiteral("Studio"));
    scheduler().advanceMs(400);
    settle();
    bar->setValue(bar->maximum());
    state().setWorkspaceModeRaw(QStringLiteral("Guided"));
    scheduler().advanceMs(400);
    settle();
    EXPECT_EQ(area->viewRect(screen()->guidedLayer()).top(), screen()->pinnedSection()->height());
    // In Studio, the full card coming back (repair mode without its own window) scrolls to it.
    state().setWorkspaceModeRaw(QStringLiteral("Studio"));
    scheduler().advanceMs(400);
    settle();
    bar->setValue(bar->maximum());
    model->settings().setRepairMode(true);
    settle();
    scheduler().runDue();
    ASSERT_TRUE(screen()->waveformCard()->isVisible());
    EXPECT_EQ(bar->value(), 0);
}

// Where the details request's scroll is `ms` after its first turn, with animations on.
struct GlideSample {
    double ms;
    int value;
};

TEST_F(MainScreenTest, ScrollRequestsGlideOnTheClockAndReduceMotionShortensThem) {
    makeView(QStringLiteral("Guided"), QSize(1280, 740));
    loadSong();
    auto* rest = new QWidget(screen()->guidedLayer());
    rest->setFixedHeight(1600);
    screen()->guidedLayer()->layout()->addWidget(rest);
    settle();
    forceAnimations(true);
    StickyScrollArea* area = screen()->workspace();
    QScrollBar* bar = area->verticalScrollBar();
    // One 60 Hz step every 16.7 ms. The ease-in-out of 0.18 s arrives on its 11th step (183 ms),
    // below half way before 90 ms and past it after; under reduce motion the ease-out of 0.12 s
    // arrives on its 8th step (133 ms), always ahead of a straight line (its 7th step is within
    // half a point of the end, so the last step to check is the 6th).
    for (const bool reduced : {false, true}) {
        kit::ThemeState::instance().setReduceMotion(reduced);
        bar->setValue(0);
        settle();
        view->controller().openGuidedDetails();
        scheduler().runDue();
        const double start = scheduler().nowMs();
        std::vector<GlideSample> seen;
        for (double ms : {60.0, 85.0, 105.0, 125.0, 140.0, 175.0, 190.0}) {
            scheduler().advanceMs(ms - (scheduler().nowMs() - start));
            seen.push_back({ms, bar->value()});
        }
        const int end = seen.back().value;
        const QRect heading = area->viewRect(screen()->guidedDetailsHeading());
        EXPECT_LE(std::abs(heading.center().y() - area->viewport()->height() / 2), 2) << reduced;
        ASSERT_GT(end, 100) << "the heading is far enough down to glide to";
        const auto at = [&](double ms) {
            for (const GlideSample& sample : seen) {
                if (sample.ms == ms) return sample.value;
            }
            return -1;
        };
        if (!reduced) {
            EXPECT_GT(at(60), 0);
            EXPECT_LT(at(85), end / 2);
            EXPECT_GT(at(105), end / 2);
            EXPECT_LT(at(175), end);
            EXPECT_EQ(at(190), end);
        } else {
            EXPECT_GT(at(60), int(end * 50.0 / 120.0));
            EXPECT_LT(at(105), end);
            EXPECT_EQ(at(140), end);
        }
    }
    kit::ThemeState::instance().setReduceMotion(false);

    // A wheel turn takes over from a running glide: the view stays where the user put it.
    bar->setValue(0);
    settle();
    view->controller().openGuidedDetails();
    scheduler().runDue();
    scheduler().advanceMs(50);
    ASSERT_GT(bar->value(), 0);
    QWheelEvent wheel(QPointF(100, 100), area->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area->viewport(), &wheel);
    const int byHand = bar->value();
    scheduler().advanceMs(300);
    EXPECT_EQ(bar->value(), byHand);

    // Coming back to Guided lands at the top at once, while the workspace is still covered.
    state().setWorkspaceModeRaw(QStringLiteral("Studio"));
    scheduler().advanceMs(400);
    settle();
    bar->setValue(bar->maximum());
    const double switchAt = scheduler().nowMs();
    state().setWorkspaceModeRaw(QStringLiteral("Guided"));
    while (state().displayedWorkspaceMode() != WorkspaceMode::guided && scheduler().nowMs() - switchAt < 200) {
        scheduler().advanceMs(1);
    }
    settle();
    scheduler().advanceMs(2);
    EXPECT_LT(scheduler().nowMs() - switchAt, 130);
    EXPECT_EQ(area->viewRect(screen()->guidedLayer()).top(), screen()->pinnedSection()->height());

    // The full card coming back in Studio springs to the top: still on its way 50 ms in, there by 1.5 s.
    state().setWorkspaceModeRaw(QStringLiteral("Studio"));
    scheduler().advanceMs(400);
    settle();
    auto* tall = new QWidget(screen()->studioLayer());
    tall->setFixedHeight(2400);
    screen()->studioLayer()->layout()->addWidget(tall);
    settle();
    bar->setValue(bar->maximum());
    const int from = bar->value();
    ASSERT_GT(from, 100);
    model->settings().setRepairMode(true);
    settle();
    scheduler().runDue();
    scheduler().advanceMs(50);
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), from);
    scheduler().advanceMs(1450);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(MainScreenTest, EditAudioFromGuidedOpensStudioWithTheFullCard) {
    makeView(QStringLiteral("Guided"));
    loadSong();
    ASSERT_TRUE(state().compactWaveformWorkspace());
    EXPECT_FALSE(screen()->header()->exportChip()->isVisibleTo(screen()));
    view->controller().editAudio();
    scheduler().advanceMs(400);
    settle();
    EXPECT_EQ(state().displayedWorkspaceMode(), WorkspaceMode::studio);
    // The header follows the workspace on show: Studio's Export… is there once the switch flips.
    EXPECT_TRUE(screen()->header()->exportChip()->isVisibleTo(screen()));
    EXPECT_FALSE(state().compactWaveformWorkspace());
    EXPECT_TRUE(screen()->waveformCard()->isVisible());
    // Open Studio on a tab; without a tool-window store the comparison opens as a sheet.
    state().setWorkspaceModeRaw(QStringLiteral("Guided"));
    scheduler().advanceMs(400);
    view->controller().openStudio(ProcessingTab::dynamics);
    EXPECT_EQ(state().selectedProcessingTab(), ProcessingTab::dynamics);
    EXPECT_EQ(state().workspaceModeRaw(), QStringLiteral("Studio"));
    view->controller().presentComparisons();
    EXPECT_TRUE(state().showingSmartComparison());
}

TEST_F(MainScreenTest, AnExportShowsTheToastStripWithItsCancel) {
    makeView(QStringLiteral("Guided"));
    loadSong();
    EXPECT_EQ(screen()->toastStrip(), nullptr);
    model->setIsExporting(true);
    settle();
    kit::ActivityToastStrip* strip = screen()->toastStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisibleTo(screen()));
    EXPECT_EQ(strip->toast().title, QStringLiteral("Exporting master\u2026"));
    ASSERT_NE(strip->cancelChip(), nullptr);
    // Between the workspace and the status bar.
    EXPECT_GE(strip->mapTo(screen(), QPoint()).y(), screen()->workspace()->geometry().bottom());
    EXPECT_LE(strip->mapTo(screen(), QPoint(0, strip->height())).y(), screen()->statusBar()->geometry().top());
    model->setIsExporting(false);
    settle();
    EXPECT_EQ(screen()->toastStrip(), nullptr);
}

}  // namespace main_screen_test
}  // namespace velmar::ui::main
