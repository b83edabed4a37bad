// The band field and its particle scopes offscreen: a scope joins the display clock only while
// active and draws its particles from the feed hub; the tiles' readouts follow the meters and the
// gates, and a band with no meter reads "WIDTH —".
#include "ui/viz/stereo_band_field_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QOpenGLWidget>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "scheduling/manual_scheduler.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/view_transition.h"
#include "ui/viz/gl_programs.h"
#include "view_test.h"

namespace velmar::ui::viz {
namespace stereo_band_field_scope_test {

class FakeClock final : public playback::DisplayClockInterface {
public:
    void add(const std::shared_ptr<playback::DisplayClockClient>& client) override { clients.push_back(client); }
    void remove(const playback::DisplayClockClient* client) override {
        std::erase_if(clients, [&](const auto& weak) { return weak.expired() || weak.lock().get() == client; });
    }
    double mediaTime() const override { return now; }
    void tick(double at) {
        now = at;
        for (const auto& weak : std::vector(clients)) {
            if (auto client = weak.lock()) client->displayClockTick(at);
        }
    }
    std::vector<std::weak_ptr<playback::DisplayClockClient>> clients;
    double now = 0.0;
};

// Keeps views made in its lifetime on the QPainter path (also where a GL context exists).
struct PainterOnly {
    PainterOnly() { setGpuDrawingAllowed(false); }
    ~PainterOnly() { setGpuDrawingAllowed(true); }
};

StereoBandMeter loudMeter() {
    return StereoBandMeter::measure(std::vector<playback::StereoScopeSample>(64, {0.5f, 0.25f}));
}

TEST(ParticleScopeView, JoinsTheClockWhileActiveAndDrawsHubFrames) {
    const PainterOnly painterOnly;
    auto clock = std::make_shared<FakeClock>();
    ParticleScopeView view(nullptr, clock);
    view.resize(120, 120);
    playback::StereoScopeFeedHub hub;
    view.bind(hub, playback::StereoImageBand::lowMid);
    view.setPresentation(true, true);
    EXPECT_TRUE(view.clockRegistered());
    const std::vector<playback::StereoScopeSample> frame(900, {0.3f, 0.1f});
    const std::vector<std::vector<playback::StereoScopeSample>> frames{{}, frame, {}, {}};
    hub.publish(frames, 1.0);
    EXPECT_EQ(view.model().count(), 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const int exposed = view.framesDrawn();
    // Each tick's frame is painted in the same turn of the event loop.
    for (const double at : {1.0, 1.0167 /* within the painter's 30-a-second cap */, 1.034}) {
        clock->tick(at);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view.framesDrawn() - exposed, 2);
    view.setPresentation(false, true);
    EXPECT_FALSE(view.clockRegistered());
}

// The dark look's frames add the points' sprites without the painter: the result must be the
// painter's own, to the bit, wherever a sprite lands (fractions of a pixel, half off an edge) and
// at any opacity.
TEST(ParticleScopeView, AddedSpritesMatchThePaintersPlusMode) {
    QImage ground(48, 40, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, qRgb(6 * x % 256, 200 - 4 * y, 30 + x + y));
    // A soft dot with every channel at or under its alpha (premultiplied), bright enough to
    // saturate the brighter parts of the ground.
    QImage sprite(9, 9, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const int a = std::max(0, 255 - 28 * (std::abs(x - 4) + std::abs(y - 4)));
            sprite.setPixel(x, y, qRgba(a * 9 / 10, a, a / 3, a));
        }
    const std::vector<QPointF> places{{10, 10}, {10.5, 12.49}, {20.51, 3.5}, {-4.3, 6.2}, {43.7, 35.5}, {-8.6, -8.6}, {47.5, 20}};
    for (const double opacity : {1.0, 0.999, 0.72, 0.6, 0.5, 0.31, 0.1, 0.002, 0.0}) {
        QImage painted = ground.copy();
        QImage added = ground.copy();
        {
            QPainter painter(&painted);
            painter.setCompositionMode(QPainter::CompositionMode_Plus);
            painter.setOpacity(opacity);
            for (const QPointF& at : places) painter.drawImage(at, sprite);
        }
        for (const QPointF& at : places) particleScopeAddSprite(added, sprite, at, opacity);
        EXPECT_EQ(added, painted) << "opacity " << opacity;
    }
}

// The mean colour of a region of an image, per channel.
std::array<double, 3> meanColor(const QImage& image, const QRect& region) {
    std::array<double, 3> sum{};
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum[0] += c.red();
            sum[1] += c.green();
            sum[2] += c.blue();
        }
    }
    for (double& v : sum) v /= double(region.width() * region.height());
    return sum;
}

TEST(ParticleScopeView, GlAndPainterDrawTheSamePicture) {
    if (!gpuDrawingAvailable()) GTEST_SKIP() << "no GL context on this platform";
    // A cloud of points spread along the mid axis and slightly to one side.
    std::vector<playback::StereoScopeSample> frame;
    for (int i = 0; i < 900; ++i) {
        const float t = float(i % 30) / 30.0f;
        frame.push_back({0.1f + 0.4f * t, 0.05f + 0.35f * t});
    }
    const auto drawn = [&](bool gl) {
        setGpuDrawingAllowed(gl);
        auto clock = std::make_shared<FakeClock>();
        ParticleScopeView view(nullptr, clock);
        EXPECT_EQ(view.drawsWithGl(), gl);
        view.resize(160, 160);
        playback::StereoScopeFeedHub hub;
        view.bind(hub, playback::StereoImageBand::low);
        view.setPresentation(true, true);
        const std::vector<std::vector<playback::StereoScopeSample>> frames{frame, {}, {}, {}};
        hub.publish(frames, 1.0);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QImage image = gl ? static_cast<QOpenGLWidget*>(view.glSurface())->grabFramebuffer() : view.grab().toImage();
        setGpuDrawingAllowed(true);
        image.setDevicePixelRatio(1.0);
        return image.convertToFormat(QImage::Format_ARGB32);
    };
    const QImage painter = drawn(false);
    const QImage gl = drawn(true);
    ASSERT_EQ(gl.size(), painter.size());
    // The ground (a corner, clear of guides), the cloud (left of the mid axis, upper half), the
    // lower half and the whole plot.
    const QRect whole(0, 0, painter.width(), painter.height());
    const QRect cloud(40, 35, 40, 30);
    for (const QRect& region : {QRect(2, 2, 10, 10), cloud, QRect(0, painter.height() / 2, painter.width(), painter.height() / 2),
                                whole}) {
        const auto a = meanColor(painter, region);
        const auto b = meanColor(gl, region);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[size_t(c)], b[size_t(c)], 8.0) << "channel " << c << " at " << region.x() << "," << region.y();
    }
    // The cloud shows on both paths: its region is far brighter than the bare ground.
    const QColor ground = ParticleScopeView::tileColor(false);
    EXPECT_GT(meanColor(gl, cloud)[1] - ground.green(), 20.0);
    EXPECT_GT(meanColor(painter, cloud)[1] - ground.green(), 20.0);
    EXPECT_NEAR(gl.pixelColor(5, 5).green(), ground.green(), 1);
}

struct StereoBandFieldScopeTest : ::testing::Test {
    std::shared_ptr<scheduling::ManualScheduler> scheduler = std::make_shared<scheduling::ManualScheduler>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    StereoBandFieldScope field{nullptr, scheduler, clock};
    void SetUp() override {
        field.resize(1200, 260);
        field.show();
    }
};

TEST_F(StereoBandFieldScopeTest, TwoMetersLeaveTheUpperBandsUnmeasured) {
    field.setPlaying(true);
    field.setMeters({loudMeter(), loudMeter()});
    EXPECT_EQ(field.tile(0).widthText(), QStringLiteral("WIDTH 50%"));
    EXPECT_EQ(field.tile(1).correlationText(), QStringLiteral("CORR +0.60"));
    EXPECT_EQ(field.tile(2).widthText(), QStringLiteral("WIDTH —"));
    EXPECT_EQ(field.tile(3).correlationText(), QStringLiteral("CORR —"));
}

TEST_F(StereoBandFieldScopeTest, StoppingShowsPlayToAnalyzeOverTheReadouts) {
    field.setPlaying(true);
    field.setMeters({loudMeter(), loudMeter(), loudMeter(), loudMeter()});
    field.setPlaying(false);
    EXPECT_EQ(field.tile(0).widthText(), QStringLiteral("WIDTH —"));
    scheduler->advanceMs(600);
    EXPECT_TRUE(field.tile(0).gates().playToAnalyzeVisible());
    QImage image(field.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    field.render(&image);  // paints every tile with its overlay without complaint
    // The plot is square, fitted between the rails: 260 - 2 x 10 inset - 16 header - 12 readouts - 2 x 8.
    EXPECT_EQ(field.tile(3).scope().width(), field.tile(3).scope().height());
    EXPECT_EQ(field.tile(3).scope().height(), 196);
}

// The overlays are the kit's head-up state panels, centred on the plot face: the quiet band's
// "No signal yet" leaves when playback stops, and "Play to analyze" comes 0.6 s later.
TEST_F(StereoBandFieldScopeTest, TheOverlaysAreStatePanelsCentredOnThePlot) {
    field.setPlaying(true);
    // -63 dBFS in both channels: under the low-signal gate.
    const StereoBandMeter quiet = StereoBandMeter::measure(std::vector<playback::StereoScopeSample>(64, {0.001f, 0.0f}));
    field.setMeters({quiet, loudMeter(), loudMeter(), loudMeter()});
    scheduler->advanceMs(600);
    StereoBandScopeTile& tile = field.tile(0);
    ASSERT_TRUE(tile.gates().lowSignalVisible());
    kit::VelmarStatePanel* signal = tile.lowSignalOverlay();
    EXPECT_TRUE(signal->isVisible());
    EXPECT_EQ(signal->style(), kit::VelmarStatePanelStyle::overlay);
    EXPECT_EQ(signal->shownTitle(), QStringLiteral("No signal yet"));
    EXPECT_EQ(signal->leadingSymbol(), kit::icon(kit::VelmarWorkspaceState::noSignal));
    const QPoint plotCentre = tile.scope().geometry().center();
    EXPECT_LE((signal->geometry().center() - plotCentre).manhattanLength(), 1);
    EXPECT_FALSE(tile.playToAnalyzeOverlay()->isVisible());
    EXPECT_FALSE(field.tile(1).lowSignalOverlay()->isVisible());

    field.setPlaying(false);
    EXPECT_TRUE(!signal->isVisible() || signal->viewTransition().leaving());
    scheduler->advanceMs(600);
    kit::VelmarStatePanel* play = tile.playToAnalyzeOverlay();
    EXPECT_TRUE(play->isVisible());
    EXPECT_FALSE(play->viewTransition().leaving());
    EXPECT_EQ(play->shownTitle(), QStringLiteral("Play to analyze"));
    EXPECT_EQ(play->leadingSymbol(), kit::icon(kit::VelmarWorkspaceState::playToAnalyze));
    EXPECT_LE((play->geometry().center() - plotCentre).manhattanLength(), 1);
    EXPECT_TRUE(field.tile(3).playToAnalyzeOverlay()->isVisible());
}

// New readings repaint only what they move; what is then on screen is what a full repaint of the
// tiles draws.
TEST_F(StereoBandFieldScopeTest, NewReadingsOnScreenMatchAFullRepaint) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.setPlaying(true);
    field.setMeters({loudMeter(), loudMeter(), loudMeter(), loudMeter()});
    QApplication::processEvents();
    const StereoBandMeter other = StereoBandMeter::measure(std::vector<playback::StereoScopeSample>(64, {0.3f, -0.2f}));
    ASSERT_NE(other.metrics.correlation, loudMeter().metrics.correlation);
    field.setMeters({other, loudMeter(), other, StereoBandMeter{}});
    // While the application's display clock runs (other views of this program may have started
    // it), the repaint waits for its next tick.
    QTest::qWait(60);
    EXPECT_TRUE(testing::screenMatchesFullRepaint(field));
    EXPECT_EQ(field.tile(0).widthText(), stereoWidthText(other.metrics, true));
}

}  // namespace stereo_band_field_scope_test
}  // namespace velmar::ui::viz
