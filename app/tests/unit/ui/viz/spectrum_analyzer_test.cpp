// The spectrum analyzer: trace points from hand-worked levels (reference rescale, silent ends,
// the first frame's 36 dB reference), identical frames skipped, the measured frame interval and
// its clamps, which display ticks draw, and the view's binding to the engine's sinks, its clock
// registration and its pixels.
#include "ui/viz/spectrum_analyzer_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>
#include <QOpenGLWidget>
#include <QScreen>
#include <QTest>

#include "ui/kit/theme_state.h"
#include "ui/viz/gl_programs.h"
#include "view_test.h"

namespace velmar::ui::viz {
namespace spectrum_analyzer_test {

using playback::EQAnalyzerMode;

void expectPoint(const SpectrumPoint& p, double x, double y, const char* what) {
    EXPECT_NEAR(p.x, x, 1e-6) << what;
    EXPECT_NEAR(p.y, y, 1e-6) << what;
}

TEST(SpectrumTraceSlotsTest, PointsFromLevelsAgainstTheReference) {
    SpectrumTraceSlots slots;
    // Reference 0 dB: floor −95. Bands 0 and 1 audible; bands 2 and 3 collapse onto band 1's base.
    slots.write({0, -48, -96, -200}, 0);
    ASSERT_EQ(slots.count(), 5);
    const auto& line = slots.line(slots.currentSlot());
    expectPoint(line[0], 0, 0, "band 0 at the reference: the top");
    expectPoint(line[1], 1.0 / 3, 0.5, "48 dB down: half way");
    expectPoint(line[2], 1.0 / 3, 1, "silent end");
    expectPoint(line[3], 1.0 / 3, 1, "silent end");
    expectPoint(line[4], 1.0 / 3, 1, "closing point");
    const auto& fill = slots.fill(slots.currentSlot());
    ASSERT_EQ(fill.size(), 10u);
    expectPoint(fill[2], 1.0 / 3, 0.5, "fill top");
    expectPoint(fill[3], 1.0 / 3, 1, "fill base");
    expectPoint(fill[9], 1.0 / 3, 1, "fill end");

    // Silent at both ends: everything on the one audible band's x.
    slots.write({-200, -10, -200}, 0);
    const auto& middle = slots.line(slots.currentSlot());
    expectPoint(middle[0], 0.5, 1, "leading silence");
    expectPoint(middle[1], 0.5, 10.0 / 96, "audible band");
    expectPoint(middle[2], 0.5, 1, "trailing silence");

    // Nothing audible: band 0 at its own level, the rest on the baseline at x 0.
    slots.write({-95.5f, -100}, 0);
    const auto& silent = slots.line(slots.currentSlot());
    expectPoint(silent[0], 0, 95.5 / 96, "band 0");
    expectPoint(silent[1], 0, 1, "band 1");

    // Above the reference clamps to the top.
    slots.write({12, 6}, 0);
    expectPoint(slots.line(slots.currentSlot())[0], 0, 0, "clamped");

    for (const std::vector<float>& few : {std::vector<float>{}, std::vector<float>{-10}}) {
        slots.write(few, 0);
        EXPECT_EQ(slots.count(), 0);
        EXPECT_TRUE(slots.line(0).empty());
    }
}

TEST(SpectrumTraceSlotsTest, SlotsRotateAndTheFirstFrameEasesFromItself) {
    SpectrumTraceSlots slots;
    slots.write({0, 0}, 0);
    EXPECT_EQ(slots.currentSlot(), 0);
    EXPECT_EQ(slots.previousSlot(), 0);
    expectPoint(slots.blendedLine(0.0f)[0], 0, 0, "first frame");
    slots.write({-96, -96}, 0);  // all silent: band 0 at y 1
    EXPECT_EQ(slots.currentSlot(), 1);
    EXPECT_EQ(slots.previousSlot(), 0);
    expectPoint(slots.blendedLine(0.5f)[0], 0, 0.5, "half way");
    slots.write({0, 0}, 0);
    slots.write({0, 0}, 0);
    EXPECT_EQ(slots.currentSlot(), 0);
    EXPECT_EQ(slots.previousSlot(), 2);
    EXPECT_FLOAT_EQ(SpectrumTrace::ease(0.25f), 0.15625f);  // 0.0625 × 2.5
    EXPECT_FLOAT_EQ(SpectrumTrace::ease(1.0f), 1.0f);
}

TEST(SpectrumTraceTest, FirstFrameAt36DecibelsThenRescaledAndRepeatsSkipped) {
    SpectrumTrace trace;
    // −58 is 94 dB under the first frame's 36 dB reference (just above its −59 floor).
    EXPECT_TRUE(trace.update({}, {36, -58}, 1.0));
    expectPoint(trace.post().line(trace.post().currentSlot())[1], 1, 94.0 / 96, "94 dB under 36");
    // Before a reference is known, the same frame still goes through.
    EXPECT_TRUE(trace.update({}, {36, -58}, 1.01));
    EXPECT_TRUE(trace.updatePresentation(EQAnalyzerMode::post, 0.0f, true, 2.0));
    expectPoint(trace.post().line(trace.post().currentSlot())[1], 1, 58.0 / 96, "rescaled");
    EXPECT_DOUBLE_EQ(trace.updatedAt(), 2.0);
    EXPECT_FALSE(trace.update({}, {36, -58}, 2.5));
    EXPECT_DOUBLE_EQ(trace.updatedAt(), 2.0);
    EXPECT_FALSE(trace.updatePresentation(EQAnalyzerMode::post, 0.0f, true, 3.0));
    EXPECT_TRUE(trace.updatePresentation(EQAnalyzerMode::both, 0.0f, true, 3.0));
}

TEST(SpectrumTraceTest, FrameIntervalIsMeasuredAndClamped) {
    SpectrumTrace trace;
    struct Step {
        double at;
        double interval;
    };
    const Step steps[] = {{1.0, 1.0 / 24}, {1.005, 1.0 / 120}, {1.105, 1.0 / 24}, {1.125, 0.02}};
    float level = -10;
    for (const Step& s : steps) {
        ASSERT_TRUE(trace.update({}, {level, level}, s.at));
        level -= 1;
        EXPECT_NEAR(trace.frameInterval(), s.interval, 1e-12) << s.at;
    }
    // Half an interval after the last frame: half way, eased.
    EXPECT_NEAR(trace.interpolation(1.135), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(trace.interpolation(5.0), 1.0);
}

TEST(SpectrumTraceTest, TicksTenMillisecondsApartDrawEveryOther) {
    SpectrumTrace trace;
    trace.updatePresentation(EQAnalyzerMode::post, 0.0f, true, 1.0);
    std::vector<double> drawn;
    for (int i = 0; i < 6; ++i) {
        const double t = 1.0 + 0.01 * i;
        if (trace.acceptTick(t, t, true)) drawn.push_back(t);
    }
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_DOUBLE_EQ(drawn[1], 1.02);
    EXPECT_DOUBLE_EQ(drawn[2], 1.04);
    EXPECT_TRUE(trace.acceptTick(1.03, 1.045, true));  // earlier than the last drawn tick
    EXPECT_FALSE(trace.acceptTick(1.2, 1.2, true));     // 0.2 s after the last change: stale
    trace.restartAt(1.2);
    EXPECT_FALSE(trace.acceptTick(1.25, 1.25, false));  // not drawable
    EXPECT_TRUE(trace.acceptTick(1.25, 1.25, true));
    trace.updatePresentation(EQAnalyzerMode::post, 0.0f, false, 1.26);
    EXPECT_FALSE(trace.acceptTick(1.3, 1.26, true));  // inactive
}

// ---- The view ----

class FakeClock final : public playback::DisplayClockInterface {
public:
    void add(const std::shared_ptr<playback::DisplayClockClient>& client) override {
        clients.push_back(client);
        ++adds;
    }
    void remove(const playback::DisplayClockClient* client) override {
        std::erase_if(clients, [&](const auto& weak) { return weak.expired() || weak.lock().get() == client; });
        ++removes;
    }
    double mediaTime() const override { return now; }
    void tick(double at) {
        now = at;
        for (const auto& weak : clients)
            if (auto client = weak.lock()) client->displayClockTick(at);
    }
    std::vector<std::weak_ptr<playback::DisplayClockClient>> clients;
    double now = 10.0;
    int adds = 0, removes = 0;
};

class SpectrumAnalyzerViewTest : public testing::ViewTest {
protected:
    // 24 bands from `first` dB, each `step` dB from the one before.
    static std::vector<float> ramp(float first, float step) {
        std::vector<float> bands(24);
        for (size_t i = 0; i < bands.size(); ++i) bands[i] = first + step * float(i);
        return bands;
    }
    // Shows the view at 300 × 160 with the display clock at 11 s, a second after its first frame.
    bool shownAtEleven(SpectrumAnalyzerView& view, FakeClock& clock) {
        clock.now = 11.0;
        show(view, QSize(300, 160));
        if (!QTest::qWaitForWindowExposed(&view)) return false;
        QApplication::processEvents();
        return true;
    }
};

// Keeps views made in its lifetime on the QPainter path (also where a GL context exists).
struct PainterOnly {
    PainterOnly() { setGpuDrawingAllowed(false); }
    ~PainterOnly() { setGpuDrawingAllowed(true); }
};

TEST_F(SpectrumAnalyzerViewTest, StemBindingMovesItsSinkEntry) {
    playback::MonitoringControls engine(playback::MonitoringHost{});
    auto clock = std::make_shared<FakeClock>();
    auto view = std::make_unique<SpectrumAnalyzerView>(nullptr, clock);
    show(*view, QSize(300, 160));  // on screen, where a view reads its frames
    engine.stemSpectra()[2] = {-20, -30, -40};
    view->bind(engine, 2, false);
    EXPECT_EQ(engine.stemTraceSinkBox().count(2), 1u);
    EXPECT_EQ(view->trace().post().count(), 4);
    view->bind(engine, 3, false);
    EXPECT_EQ(engine.stemTraceSinkBox().count(2), 0u);
    EXPECT_EQ(engine.stemTraceSinkBox().count(3), 1u);
    view->bind(engine, std::nullopt, false);
    EXPECT_TRUE(engine.stemTraceSinkBox().empty());
    EXPECT_FALSE(view->boundStem());
    // The mix sink now receives the engine's frames (192 values each).
    engine.publishSpectrumTraceFrame();
    EXPECT_EQ(view->trace().pre().count(), playback::MonitoringControls::PRE_POST_SPECTRUM_VALUES + 1);
    // The engine holds the view only weakly.
    std::weak_ptr<playback::SpectrumTraceSink> weak = view->sink();
    view.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(SpectrumAnalyzerViewTest, ClockFollowsActivityAndSmallOrHiddenViewsAreNotDrawn) {
    auto clock = std::make_shared<FakeClock>();
    SpectrumAnalyzerView view(nullptr, clock);
    view.setPresentation(EQAnalyzerMode::post, 0.0f, true);
    // Active but never shown: no ticks.
    EXPECT_FALSE(view.clockRegistered());
    EXPECT_EQ(clock->adds, 0);
    show(view, QSize(300, 160));
    EXPECT_TRUE(view.clockRegistered());
    EXPECT_EQ(clock->adds, 1);
    EXPECT_TRUE(view.drawable());
    view.resize(7, 160);
    EXPECT_FALSE(view.drawable());
    view.resize(300, 7);
    EXPECT_FALSE(view.drawable());
    view.resize(300, 160);
    view.hide();
    EXPECT_FALSE(view.drawable());
    // Hidden, it leaves the clock at once; shown again, it comes back.
    EXPECT_FALSE(view.clockRegistered());
    EXPECT_EQ(clock->removes, 1);
    show(view, QSize(300, 160));
    EXPECT_TRUE(view.clockRegistered());
    EXPECT_EQ(clock->adds, 2);
    view.setPresentation(EQAnalyzerMode::post, 0.0f, false);
    EXPECT_FALSE(view.clockRegistered());
    EXPECT_EQ(clock->removes, 2);
}

TEST_F(SpectrumAnalyzerViewTest, AHiddenViewReadsNoFramesAndShowsTheLatestOnItsReturn) {
    auto clock = std::make_shared<FakeClock>();
    SpectrumAnalyzerView view(nullptr, clock);
    view.setPresentation(EQAnalyzerMode::post, 0.0f, true);
    show(view, QSize(300, 160));
    view.sink()->spectrumTraceDidUpdate({}, {-20, -30, -40}, 10.0);
    ASSERT_EQ(view.trace().post().count(), 4);
    view.hide();
    // Two frames while hidden: neither reaches the trace, and no tick is asked for.
    const int adds = clock->adds;
    view.sink()->spectrumTraceDidUpdate({}, {-10, -20, -30, -40, -50}, 10.1);
    view.sink()->spectrumTraceDidUpdate({}, {-10, -20, -30, -40, -50, -60}, 10.2);
    EXPECT_EQ(view.trace().post().count(), 4);
    EXPECT_FALSE(view.clockRegistered());
    EXPECT_EQ(clock->adds, adds);
    // Back on screen: the latest of them, and the clock again.
    show(view, QSize(300, 160));
    EXPECT_EQ(view.trace().post().count(), 7);
    EXPECT_TRUE(view.clockRegistered());
    EXPECT_EQ(clock->adds, adds + 1);
}

TEST_F(SpectrumAnalyzerViewTest, PainterFillsUnderTheTraceOnly) {
    const PainterOnly painterOnly;
    auto clock = std::make_shared<FakeClock>();
    SpectrumAnalyzerView view(nullptr, clock);
    view.setPresentation(EQAnalyzerMode::post, 0.0f, true);
    // A flat trace 48 dB down: the plot (36…282 × 18…130 at 300 × 160) is filled from y 74 down.
    view.sink()->spectrumTraceDidUpdate({}, std::vector<float>(16, -48.0f), 10.0);
    clock->now = 11.0;  // the ease has finished
    show(view, QSize(300, 160));
    const QImage image = grab(view, "flat").convertToFormat(QImage::Format_ARGB32);
    const testing::RegionStats above = testing::regionStats(image, QRect(60, 30, 200, 30));
    const testing::RegionStats below = testing::regionStats(image, QRect(60, 85, 200, 40));
    EXPECT_EQ(above.min[3], 255);  // opaque
    EXPECT_EQ(below.min[3], 255);
    EXPECT_LT(above.stddev[1], 1.0);  // plain background
    EXPECT_GT(below.mean[1] - above.mean[1], 20.0);  // green fill
    EXPECT_LT(below.stddev[1], 1.0);
}

// A new frame repaints only the plot; what is then on screen is what a full repaint of the view
// draws (margins included), while the trace is still easing between the frames.
TEST_F(SpectrumAnalyzerViewTest, PlotRepaintsOnScreenMatchAFullRepaint) {
    const PainterOnly painterOnly;
    auto clock = std::make_shared<FakeClock>();
    SpectrumAnalyzerView view(nullptr, clock);
    view.setPresentation(EQAnalyzerMode::both, 0.0f, true);
    const std::vector<float> falling = ramp(-12.0f, -2.0f), rising = ramp(-70.0f, 2.5f);
    view.sink()->spectrumTraceDidUpdate(falling, std::vector<float>(24, -30.0f), 10.0);
    ASSERT_TRUE(shownAtEleven(view, *clock));
    const QImage first = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    view.sink()->spectrumTraceDidUpdate(rising, falling, 11.05);
    clock->now = 11.07;  // part of the way to the new frame
    const int before = view.framesDrawn();
    view.requestFrame();
    QApplication::processEvents();
    ASSERT_GT(view.framesDrawn(), before);
    EXPECT_TRUE(testing::screenMatchesFullRepaint(view));
    EXPECT_FALSE(view.grab().toImage().convertToFormat(QImage::Format_ARGB32) == first);  // a new frame was drawn
}

// The paint regions a widget receives.
class PaintRegions final : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// A trace that moves only at its high end repaints only there, and after every frame of the
// ease (each drawn only where it differs from the one before) the screen holds what a full
// repaint draws.
TEST_F(SpectrumAnalyzerViewTest, AFrameRepaintsOnlyWhereTheTracesMoved) {
    const PainterOnly painterOnly;
    auto clock = std::make_shared<FakeClock>();
    SpectrumAnalyzerView view(nullptr, clock);
    view.setPresentation(EQAnalyzerMode::both, 0.0f, true);
    std::vector<float> pre(24), post(24, -30.0f);
    for (size_t i = 0; i < pre.size(); ++i) pre[i] = -12.0f - 2.0f * float(i);
    view.sink()->spectrumTraceDidUpdate(pre, post, 10.0);
    ASSERT_TRUE(shownAtEleven(view, *clock));
    // The upper half of both spectra rises 10 dB.
    std::vector<float> pre2 = pre, post2 = post;
    for (size_t i = 12; i < 24; ++i) {
        pre2[i] += 10.0f;
        post2[i] += 10.0f;
    }
    view.sink()->spectrumTraceDidUpdate(pre2, post2, 11.05);
    PaintRegions paints;
    view.installEventFilter(&paints);
    // The plot spans x 36…282; point j of 24 sits at 36 + 246 j / 23, so the points up to j = 11
    // (x 153.7) and the segments between them stay where they were; the repaint reaches at most
    // one strip of 24 columns (counted from the antialiased edge at x 34) to the left of the
    // first moving segment: x 130.
    const QRect unmoved(36, 0, 94, 160);
    // The second frame came 1.05 s after the first: its ease takes the longest frame interval,
    // 1/24 s, and ends at 11.0917. Ticks at 11.06, 11.09 and 11.12.
    for (int k = 0; k < 3; ++k) {
        const double t = 11.06 + 0.03 * k;
        clock->now = t;
        paints.regions.clear();
        view.requestFrame();
        QApplication::processEvents();
        ASSERT_EQ(paints.regions.size(), 1u) << t;
        EXPECT_FALSE(paints.regions[0].intersects(unmoved)) << t;
        EXPECT_TRUE(paints.regions[0].intersects(QRect(200, 18, 82, 112))) << t;
        EXPECT_TRUE(testing::screenMatchesFullRepaint(view)) << t;
    }
    // Once the ease is over nothing moves and nothing is repainted.
    paints.regions.clear();
    view.requestFrame();
    QApplication::processEvents();
    EXPECT_TRUE(paints.regions.empty());
}

// What the screen shows of the view now (a grab of the widget would paint it again).
QImage onScreen(QWidget& view) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(view.winId(), 0, 0, view.width(), view.height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// A widget over the plot that repaints (the EQ curve and its nodes above the trace, an outline)
// makes the view repaint under it between display ticks: that part is copied from the kept
// picture of the frame on screen, with no frame drawn, even once the next spectrum has arrived.
// The next tick then draws that spectrum as usual.
TEST_F(SpectrumAnalyzerViewTest, ARepaintBetweenTicksCopiesTheFrameOnScreenAndDrawsNone) {
    const PainterOnly painterOnly;
    auto clock = std::make_shared<FakeClock>();
    SpectrumAnalyzerView view(nullptr, clock);
    view.setPresentation(EQAnalyzerMode::both, 0.0f, true);
    const std::vector<float> falling = ramp(-12.0f, -2.0f), rising = ramp(-70.0f, 2.5f);
    view.sink()->spectrumTraceDidUpdate(falling, std::vector<float>(24, -30.0f), 10.0);
    ASSERT_TRUE(shownAtEleven(view, *clock));
    const QImage shown = onScreen(view);
    view.sink()->spectrumTraceDidUpdate(rising, falling, 11.05);
    clock->now = 11.07;
    PaintRegions paints;
    view.installEventFilter(&paints);
    const int frames = view.framesDrawn();
    // Across the traces, and across the plot's edge into the margin.
    for (const QRect& over : {QRect(120, 30, 60, 70), QRect(0, 100, 80, 60)}) {
        paints.regions.clear();
        view.update(over);
        QApplication::processEvents();
        ASSERT_EQ(paints.regions.size(), 1u);
        EXPECT_EQ(view.framesDrawn(), frames);
        EXPECT_TRUE(onScreen(view) == shown);
    }
    view.requestFrame();
    QApplication::processEvents();
    EXPECT_GT(view.framesDrawn(), frames);
    EXPECT_FALSE(onScreen(view) == shown);
    EXPECT_TRUE(testing::screenMatchesFullRepaint(view));
}

// The kept picture follows the theme: after a change of scheme a repaint of part of the plot
// shows the new scheme's ground and traces, as a full repaint does.
TEST_F(SpectrumAnalyzerViewTest, AfterASchemeChangeAPartialRepaintShowsTheNewScheme) {
    const PainterOnly painterOnly;
    auto clock = std::make_shared<FakeClock>();
    SpectrumAnalyzerView view(nullptr, clock);
    view.setPresentation(EQAnalyzerMode::post, 0.0f, true);
    view.sink()->spectrumTraceDidUpdate({}, std::vector<float>(16, -48.0f), 10.0);
    clock->now = 11.0;
    kit::ThemeState& theme = kit::ThemeState::instance();
    const kit::ColorScheme was = theme.scheme();
    const kit::ColorScheme other = was == kit::ColorScheme::dark ? kit::ColorScheme::light : kit::ColorScheme::dark;
    show(view, QSize(300, 160));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    const QImage before = onScreen(view);
    theme.setScheme(other);
    QApplication::processEvents();
    view.update(QRect(60, 30, 200, 90));
    QApplication::processEvents();
    const QImage after = onScreen(view);
    const bool matches = testing::screenMatchesFullRepaint(view);
    theme.setScheme(was);
    QApplication::processEvents();
    EXPECT_NE(testing::regionStats(before, QRect(60, 30, 200, 30)).mean[1],
              testing::regionStats(after, QRect(60, 30, 200, 30)).mean[1]);
    EXPECT_TRUE(matches);
}

// Bins below the floor at either end draw nothing: their points gather at the first and last
// audible bin. When those bins become audible the trace widens sideways over columns that the
// picture holds as plain ground, down to the baseline; every frame of that ease must reach it.
TEST_F(SpectrumAnalyzerViewTest, ATraceThatWidensSidewaysIsFilledDownToTheBaseline) {
    const PainterOnly painterOnly;
    auto clock = std::make_shared<FakeClock>();
    SpectrumAnalyzerView view(nullptr, clock);
    view.setPresentation(EQAnalyzerMode::post, 0.0f, true);
    // The floor is 95 dB below the 0 dB reference: the outer thirds are silent at first.
    std::vector<float> narrow(24, -120.0f), wide(24, -30.0f);
    for (size_t i = 8; i < 16; ++i) narrow[i] = -30.0f;
    view.sink()->spectrumTraceDidUpdate({}, narrow, 10.0);
    ASSERT_TRUE(shownAtEleven(view, *clock));
    view.sink()->spectrumTraceDidUpdate({}, wide, 11.05);
    for (int k = 0; k < 3; ++k) {
        const double t = 11.06 + 0.03 * k;
        clock->now = t;
        view.requestFrame();
        QApplication::processEvents();
        EXPECT_TRUE(testing::screenMatchesFullRepaint(view)) << t;
    }
}

TEST_F(SpectrumAnalyzerViewTest, GlAndPainterDrawTheSameTrace) {
    if (!gpuDrawingAvailable()) GTEST_SKIP() << "no GL context on this platform";
    // A falling trace (−12 dB at the low end to −60 dB at the high end) in both modes' colours.
    std::vector<float> levels(24);
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = -12.0f - 2.0f * float(i);
    const auto drawn = [&](bool gl, const char* name) {
        setGpuDrawingAllowed(gl);
        auto clock = std::make_shared<FakeClock>();
        SpectrumAnalyzerView view(nullptr, clock);
        EXPECT_EQ(view.drawsWithGl(), gl);
        view.setPresentation(EQAnalyzerMode::both, 0.0f, true);
        view.sink()->spectrumTraceDidUpdate(levels, std::vector<float>(24, -30.0f), 10.0);
        clock->now = 11.0;
        show(view, QSize(300, 160));
        QImage image = gl ? static_cast<QOpenGLWidget*>(view.glSurface())->grabFramebuffer() : grab(view, name);
        setGpuDrawingAllowed(true);
        return image.convertToFormat(QImage::Format_ARGB32);
    };
    const QImage painter = drawn(false, "painter");
    const QImage gl = drawn(true, "gl");
    ASSERT_EQ(gl.size() / gl.devicePixelRatio(), painter.size() / painter.devicePixelRatio());
    // Left, middle and right of the plot, above and below the flat −30 dB trace, and the margin.
    for (const QRect& region : {QRect(40, 20, 60, 40), QRect(120, 20, 60, 40), QRect(200, 20, 60, 40),
                                QRect(40, 80, 60, 40), QRect(120, 80, 60, 40), QRect(200, 80, 60, 40),
                                QRect(0, 135, 300, 20)}) {
        SCOPED_TRACE(testing::regionStats(painter, region).pixels);
        const testing::RegionStats a = testing::regionStats(painter, region);
        const testing::RegionStats b = testing::regionStats(gl, region);
        EXPECT_EQ(b.min[3], 255);  // opaque
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.mean[c], b.mean[c], 6.0) << "channel " << c;
    }
}

}  // namespace spectrum_analyzer_test
}  // namespace velmar::ui::viz
