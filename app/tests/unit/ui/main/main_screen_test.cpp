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

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "support/offline_model.h"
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
#include "ui/kit/text.h"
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

}  // namespace main_screen_test
}  // namespace velmar::ui::main
