// The band field and its particle scopes offscreen: a scope joins the display clock only while
// active and draws its particles from the feed hub; the tiles' readouts follow the meters and the
// gates, and a band with no meter reads "WIDTH —".
#include "ui/viz/stereo_band_field_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QOpenGLWidget>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include "scheduling/manual_scheduler.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/view_transition.h"
#include "scrolled_placement.h"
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
    // Not yet shown: it waits off the clock.
    EXPECT_FALSE(view.clockRegistered());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.clockRegistered());
    const std::vector<playback::StereoScopeSample> frame(900, {0.3f, 0.1f});
    const std::vector<std::vector<playback::StereoScopeSample>> frames{{}, frame, {}, {}};
    hub.publish(frames, 1.0);
    EXPECT_EQ(view.model().count(), 900);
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

// `image` added onto `ground` at each of `places` by the scope's own loop and by the painter's Plus
// mode, at each opacity: the two must agree to the bit.
void expectThePaintersPlusMode(const QImage& ground, const QImage& image, const std::vector<QPointF>& places,
                               std::initializer_list<double> opacities, const char* name) {
    const ParticleScopeSprite sprite(image);
    for (const double opacity : opacities) {
        QImage painted = ground.copy();
        QImage added = ground.copy();
        {
            QPainter painter(&painted);
            painter.setCompositionMode(QPainter::CompositionMode_Plus);
            painter.setOpacity(opacity);
            for (const QPointF& at : places) painter.drawImage(at, image);
        }
        for (const QPointF& at : places) particleScopeAddSprite(added, sprite, at, opacity);
        EXPECT_EQ(added, painted) << name << " at opacity " << opacity;
    }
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
    expectThePaintersPlusMode(ground, sprite, places, {1.0, 0.999, 0.72, 0.6, 0.5, 0.31, 0.1, 0.002, 0.0}, "soft dot");
}

// A sprite added by its coloured parts alone (clear rows and clear groups of four at the ends of
// its rows skipped) is the painter's Plus mode to the bit: soft dots, a ring with clear rows above
// and below and a clear middle, a single pixel, odd widths and a wholly clear sprite, wherever
// they land (half a pixel before the edges too) and at any opacity.
TEST(ParticleScopeView, SpritesAddedByTheirColouredPartsMatchThePaintersPlusMode) {
    QImage ground(52, 44, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, qRgb(5 * x % 256, 210 - 4 * y, 20 + x + 2 * y));
    const auto dot = [](int width, int height, int radius) {
        QImage sprite(width, height, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int d = std::abs(2 * x + 1 - width) + std::abs(2 * y + 1 - height);
                if (d > 2 * radius) continue;
                const int a = std::max(1, 255 - 120 * d / std::max(radius, 1));
                sprite.setPixel(x, y, qRgba(a * 9 / 10, a, a / 3, a));
            }
        return sprite;
    };
    QImage ring(12, 10, QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    for (int x = 3; x < 10; ++x) ring.setPixel(x, 2, qRgba(40, 90, 60, 100));
    for (int y = 3; y < 8; ++y) {
        ring.setPixel(2, y, qRgba(200, 30, 10, 230));
        ring.setPixel(9, y, qRgba(10, 200, 250, 255));
    }
    QImage pixel(8, 8, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    pixel.setPixel(5, 6, qRgba(250, 250, 250, 255));
    QImage clear(8, 6, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    const std::pair<const char*, QImage> sprites[] = {
        {"dot 8 x 8", dot(8, 8, 3)}, {"dot 7 x 9", dot(7, 9, 3)}, {"dot 12 x 12, two clear rows", dot(12, 12, 4)},
        {"ring", ring},         {"one pixel", pixel},     {"clear", clear},
    };
    const std::vector<QPointF> places{{10, 10}, {10.5, 12.49}, {20.51, 3.5}, {-4.3, 6.2}, {46.7, 38.5}, {-9.6, -7.6},
                                      {51.5, 20}, {24, -5.5}, {-3.5, 17.5}, {3, 43.2}};
    for (const auto& [name, image] : sprites)
        expectThePaintersPlusMode(ground, image, places, {1.0, 0.999, 0.72, 0.5, 0.1, 0.002, 0.0}, name);
    // What is skipped: the ring's rows 0, 1, 8 and 9, and its row 2 from column 0 to 12 (its
    // colour runs from 3 to 9: the groups 0…3 and 4…7 and 8…11).
    const ParticleScopeSprite ringSprite(ring);
    EXPECT_EQ(ringSprite.firstRow, 2);
    EXPECT_EQ(ringSprite.endRow, 8);
    EXPECT_EQ(ringSprite.rows[2].first, 0);
    EXPECT_EQ(ringSprite.rows[2].end, 12);
    const ParticleScopeSprite pixelSprite(pixel);
    EXPECT_EQ(pixelSprite.firstRow, 6);
    EXPECT_EQ(pixelSprite.endRow, 7);
    EXPECT_EQ(pixelSprite.rows[6].first, 4);
    EXPECT_EQ(pixelSprite.rows[6].end, 8);
    EXPECT_EQ(ParticleScopeSprite(clear).endRow, 0);
}

// A frame's sprites added together are the painter's Plus mode drawing them one after another in
// the list's order, to the bit: a dense walk of overlapping points through several bands of rows,
// some half off the edges, bright enough to saturate; once all at full opacity (added in an order
// of their own) and once with faded points among them (added in the list's order).
TEST(ParticleScopeView, AFramesSpritesAddedTogetherMatchThePaintersPlusModeInOrder) {
    QImage ground(64, 72, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, qRgb(3 * x % 256, 150 - 2 * y, 20 + x + y));
    // Soft dots of the composed sprites' form: eight pixels wide (seven coloured and a clear one).
    std::vector<QImage> images;
    for (int strength : {20, 50, 255}) {
        QImage sprite(8, 7, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                const int a = std::max(0, strength - 40 * (std::abs(x - 3) + std::abs(y - 3)));
                sprite.setPixel(x, y, qRgba(a, a * 3 / 4, a / 2, a));
            }
        images.push_back(sprite);
    }
    std::vector<ParticleScopeSprite> sprites(images.begin(), images.end());
    std::vector<ParticleScopeSplat> splats;
    for (int i = 0; i < 400; ++i) {
        // Successive points a pixel or two apart, the walk crossing the image and its edges.
        const double t = i * 0.021;
        const QPointF at(28 + 36 * std::sin(3 * t) + 0.37 * (i % 3), 32 + 40 * std::sin(2 * t + 0.5) - 0.29 * (i % 5));
        splats.push_back({&sprites[size_t(i % 2)], at, 1.0});
    }
    const auto painted = [&] {
        QImage image = ground.copy();
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        for (const ParticleScopeSplat& splat : splats) {
            painter.setOpacity(splat.opacity);
            painter.drawImage(splat.at, images[size_t(splat.sprite - sprites.data())]);
        }
        return image;
    };
    QImage added = ground.copy();
    particleScopeAddSprites(added, splats);
    EXPECT_EQ(added, painted()) << "all at full opacity";
    for (const size_t faded : {7u, 150u, 151u, 390u}) splats[faded].opacity = 0.8;
    // A faded bright point over an earlier one: its mix takes what that one left (added the other
    // way round, the pixels that saturate differ).
    splats[61] = {&sprites[2], splats[1].at, 0.5};
    splats[1].sprite = &sprites[2];
    added = ground.copy();
    particleScopeAddSprites(added, splats);
    EXPECT_EQ(added, painted()) << "some faded";
    // Rows of twelve pixels (a processor adding eight at a time has four left over) and of five,
    // at full opacity, over the same walk.
    for (const int width : {12, 5}) {
        QImage wide(width, 6, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < width; ++x) {
                const int a = std::max(0, 250 - 30 * std::abs(2 * x + 1 - width) / 2 - 25 * std::abs(y - 3));
                wide.setPixel(x, y, qRgba(a, a / 2, a * 7 / 8, a));
            }
        images.assign(1, wide);
        sprites.assign(1, ParticleScopeSprite(wide));
        for (ParticleScopeSplat& splat : splats) splat = {sprites.data(), splat.at, 1.0};
        added = ground.copy();
        particleScopeAddSprites(added, splats);
        EXPECT_EQ(added, painted()) << "rows of " << width;
    }
}

// A cloud of `count` points around (mid, side), spread a little.
std::vector<playback::StereoScopeSample> cloudAt(float mid, float side, int count) {
    std::vector<playback::StereoScopeSample> samples;
    for (int i = 0; i < count; ++i) {
        const float t = float(i % 25) / 25.0f - 0.5f;
        samples.push_back({mid + 0.04f * t, side + 0.03f * float((i * 7) % 11) / 11.0f});
    }
    return samples;
}

// Each frame repaints only where the last frame's points were and the new ones go: what is on
// screen after a run of frames that move the cloud about, shrink it and zoom is what a full
// repaint draws.
TEST(ParticleScopeView, FramesRepaintingWhereThePointsWentMatchAFullRepaint) {
    const PainterOnly painterOnly;
    auto clock = std::make_shared<FakeClock>();
    ParticleScopeView view(nullptr, clock);
    view.resize(180, 180);
    playback::StereoScopeFeedHub hub;
    view.bind(hub, playback::StereoImageBand::highMid);
    view.setPresentation(true, true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    const std::vector<std::vector<playback::StereoScopeSample>> clouds{
        cloudAt(0.4f, 0.3f, 900), cloudAt(0.4f, -0.3f, 900), cloudAt(-0.2f, 0.0f, 700),
        cloudAt(0.02f, 0.01f, 800) /* quiet: zooms in over the frames */, cloudAt(0.5f, 0.45f, 1000)};
    double at = 1.0;
    int frame = 0;
    for (const auto& cloud : clouds) {
        for (int repeat = 0; repeat < 3; ++repeat) {
            const std::vector<std::vector<playback::StereoScopeSample>> frames{{}, {}, cloud, {}};
            hub.publish(frames, at);
            const int before = view.framesDrawn();
            clock->tick(at);
            QApplication::processEvents();
            EXPECT_EQ(view.framesDrawn(), before + 1) << "frame " << frame;
            EXPECT_TRUE(testing::screenMatchesFullRepaint(view)) << "frame " << frame;
            at += 0.05;
            ++frame;
        }
    }
}

// A composed frame after others is the frame a scope composes from the guides alone: the points
// of the frames before it are gone wherever they lay, also where the new points do not reach. Every
// cloud peaks above the zoom's threshold, so both scopes place the last one alike.
TEST(ParticleScopeView, AFrameAfterOthersIsTheFrameComposedAfresh) {
    const PainterOnly painterOnly;
    auto clock = std::make_shared<FakeClock>();
    const auto shownScope = [&](playback::StereoScopeFeedHub& hub) {
        auto view = std::make_unique<ParticleScopeView>(nullptr, clock);
        view->resize(180, 180);
        view->bind(hub, playback::StereoImageBand::low);
        view->setPresentation(true, true);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QApplication::processEvents();
        return view;
    };
    playback::StereoScopeFeedHub hub, freshHub;
    const auto view = shownScope(hub);
    // Wide, then up the middle, then small to one side: each leaves pixels the next does not cover.
    const std::vector<std::vector<playback::StereoScopeSample>> clouds{
        cloudAt(0.5f, 0.45f, 1000), cloudAt(0.6f, -0.4f, 900), cloudAt(0.7f, 0.0f, 800), cloudAt(0.3f, 0.2f, 700)};
    double at = 1.0;
    for (const auto& cloud : clouds) {
        hub.publish(std::vector<std::vector<playback::StereoScopeSample>>{cloud}, at);
        clock->tick(at);
        QApplication::processEvents();
        at += 0.05;
    }
    const auto fresh = shownScope(freshHub);
    freshHub.publish(std::vector<std::vector<playback::StereoScopeSample>>{clouds.back()}, at);
    clock->tick(at);
    QApplication::processEvents();
    ASSERT_EQ(view->model().zoom(), fresh->model().zoom());
    EXPECT_EQ(view->grab().toImage(), fresh->grab().toImage());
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
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        const std::vector<std::vector<playback::StereoScopeSample>> frames{frame, {}, {}, {}};
        hub.publish(frames, 1.0);
        view.repaint();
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
    // The repaint waits for the clock's next beat of the scopes' pace.
    clock->tick(1.0);
    QApplication::processEvents();
    EXPECT_TRUE(testing::screenMatchesFullRepaint(field));
    EXPECT_EQ(field.tile(0).widthText(), stereoWidthText(other.metrics, true));
}

// Counts the paint events a widget gets.
struct PaintCount final : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// The host gives the field its quality on every refresh of its card: the same quality again
// repaints no scope, another one repaints them.
TEST(StereoBandFieldScopePaints, OnlyANewQualityRepaintsTheScopes) {
    const PainterOnly painterOnly;
    auto scheduler = std::make_shared<scheduling::ManualScheduler>();
    auto clock = std::make_shared<FakeClock>();
    StereoBandFieldScope field{nullptr, scheduler, clock};
    field.resize(1200, 260);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    QApplication::processEvents();
    using model::VisualQualityMode;
    ASSERT_NE(particleSettings(VisualQualityMode::eco).particleBudget, particleSettings(VisualQualityMode::standard).particleBudget);
    PaintCount scopePaints;
    field.tile(2).scope().installEventFilter(&scopePaints);
    const struct {
        VisualQualityMode quality;
        bool repaints;
    } steps[] = {{VisualQualityMode::standard, false}, {VisualQualityMode::eco, true}, {VisualQualityMode::eco, false},
                 {VisualQualityMode::standard, true}};
    for (const auto& step : steps) {
        const int before = scopePaints.count;
        field.setQuality(step.quality);
        QApplication::processEvents();
        EXPECT_EQ(scopePaints.count > before, step.repaints) << int(step.quality);
    }
    field.tile(2).scope().removeEventFilter(&scopePaints);
}

// The scopes draw 30 frames a second on a 60 Hz clock, every second tick; new readings wait for
// the next of those beats (not the clock's next tick, between two of them), so the tiles' texts
// and rails are repainted in the scopes' pass, and what is then on screen is a full repaint's.
TEST(StereoBandFieldScopePacing, NewReadingsRepaintOnTheScopesBeats) {
    const PainterOnly painterOnly;
    auto scheduler = std::make_shared<scheduling::ManualScheduler>();
    auto clock = std::make_shared<FakeClock>();
    StereoBandFieldScope field{nullptr, scheduler, clock};
    playback::StereoScopeFeedHub hub;
    for (int i = 0; i < 4; ++i) field.tile(i).scope().bind(hub, field.tile(i).band());
    field.resize(1200, 260);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.setPlaying(true);
    field.setMeters({loudMeter(), loudMeter(), loudMeter(), loudMeter()});
    const std::vector<std::vector<playback::StereoScopeSample>> clouds{
        cloudAt(0.4f, 0.3f, 600), cloudAt(0.3f, -0.2f, 600), cloudAt(-0.2f, 0.1f, 600), cloudAt(0.1f, 0.05f, 600)};
    constexpr double tick = 1.0 / 60.0;
    double at = 1.0;
    const auto step = [&] {
        hub.publish(clouds, at);
        clock->tick(at);
        QApplication::processEvents();
        at += tick;
    };
    step();  // a beat: the scopes draw
    step();  // between beats
    const StereoBandMeter other = StereoBandMeter::measure(std::vector<playback::StereoScopeSample>(64, {0.3f, -0.2f}));
    PaintCount tilePaints;
    field.tile(0).installEventFilter(&tilePaints);
    for (int beat = 0; beat < 3; ++beat) {
        field.setMeters({beat % 2 ? loudMeter() : other, loudMeter(), other, StereoBandMeter{}});
        int paints = tilePaints.count;
        int frames = field.tile(0).scope().framesDrawn();
        step();  // a beat: readings and frames in one pass
        EXPECT_EQ(tilePaints.count - paints, 1) << "beat " << beat;
        EXPECT_EQ(field.tile(0).scope().framesDrawn() - frames, 1) << "beat " << beat;
        EXPECT_TRUE(testing::screenMatchesFullRepaint(field)) << "beat " << beat;
        field.setMeters({beat % 2 ? other : loudMeter(), other, loudMeter(), StereoBandMeter{}});
        paints = tilePaints.count;
        frames = field.tile(0).scope().framesDrawn();
        step();  // between beats: nothing is drawn, the readings wait
        EXPECT_EQ(tilePaints.count - paints, 0) << "between beats " << beat;
        EXPECT_EQ(field.tile(0).scope().framesDrawn() - frames, 0) << "between beats " << beat;
    }
    field.tile(0).removeEventFilter(&tilePaints);
}

// Where the field sits in a card: inside the card's fill, or on its edge (over the border and the
// rounded corners).
struct CardPlacement {
    const char* name;
    int inset;  // from the card's shape
    bool opaque;
};

// Inside a card's fill the tiles paint opaquely, the card's fill under their own ground: new
// readings repaint the tiles and not the card under them. On the card's edge they stay
// see-through. Either way the screen then shows what a full repaint draws, and an opaque tile
// looks as it does see-through over the card.
TEST(StereoBandFieldScopeOnACard, NewReadingsRepaintTheCardUnderTheTilesOnlyOnItsEdge) {
    const PainterOnly painterOnly;
    const StereoBandMeter other = StereoBandMeter::measure(std::vector<playback::StereoScopeSample>(64, {0.3f, -0.2f}));
    for (const CardPlacement& place : {CardPlacement{"inside the fill", 20, true}, CardPlacement{"on the edge", 0, false}}) {
        SCOPED_TRACE(place.name);
        auto scheduler = std::make_shared<scheduling::ManualScheduler>();
        auto clock = std::make_shared<FakeClock>();
        kit::CardSurface card(16.0, false);
        card.resize(1240, 320);
        auto* field = new StereoBandFieldScope(&card, scheduler, clock);
        field->setGeometry(card.shapeRect().toAlignedRect().adjusted(place.inset, place.inset, -place.inset, -place.inset));
        field->setPlaying(true);
        field->setMeters({loudMeter(), loudMeter(), loudMeter(), loudMeter()});
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        clock->tick(1.0);
        QApplication::processEvents();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(field->tile(i).testAttribute(Qt::WA_OpaquePaintEvent), place.opaque) << i;

        PaintCount cardPaints, tilePaints;
        card.installEventFilter(&cardPaints);
        field->tile(0).installEventFilter(&tilePaints);
        field->setMeters({other, loudMeter(), other, StereoBandMeter{}});
        clock->tick(1.0 + 2.0 / 60.0);  // the scopes' next beat
        QApplication::processEvents();
        card.removeEventFilter(&cardPaints);
        field->tile(0).removeEventFilter(&tilePaints);
        EXPECT_EQ(tilePaints.count, 1);
        EXPECT_EQ(cardPaints.count > 0, !place.opaque);
        EXPECT_TRUE(testing::screenMatchesFullRepaint(card));

        const QImage drawn = card.grab().toImage();
        for (int i = 0; i < 4; ++i) field->tile(i).setAttribute(Qt::WA_OpaquePaintEvent, false);
        const QImage seeThrough = card.grab().toImage();
        EXPECT_EQ(drawn, seeThrough);
    }
}

// Where the field sits in a scroll view of 400 points (its content top `top`), or hidden.
struct FieldPlacement {
    const char* name;
    int top;
    bool hidden;
    bool onScreen;
    bool scopesOnScreen;  // the plots start 34 points down the tiles and are 196 high
};

// Out of sight the field takes no readings and its scopes no samples and no clock ticks; back in
// sight the field shows its source's latest readings and the scopes take the next frames.
TEST(StereoBandFieldScopeOnScreen, AFieldOutOfSightTakesNoReadingsAndItsScopesNoSamples) {
    const PainterOnly painterOnly;
    constexpr int VIEW = 400, FIELD = 260;
    const FieldPlacement placements[] = {
        {"in the view", 60, false, true, true},
        {"one row showing at the bottom", VIEW - 1, false, true, false},
        {"the tiles' headers showing at the bottom", VIEW - 34, false, true, false},
        {"the plots' first row showing at the bottom", VIEW - 35, false, true, true},
        {"scrolled below the view", VIEW, false, false, false},
        {"scrolled above the view", -FIELD, false, false, false},
        {"one row showing at the top", -FIELD + 1, false, true, false},
        {"the plots' last row showing at the top", -229, false, true, true},
        {"hidden", 60, true, false, false},
    };
    const std::vector<playback::StereoScopeSample> samples(900, {0.3f, 0.1f});
    const std::vector<std::vector<playback::StereoScopeSample>> frames{samples, samples, samples, samples};
    for (const FieldPlacement& place : placements) {
        SCOPED_TRACE(place.name);
        auto scheduler = std::make_shared<scheduling::ManualScheduler>();
        auto clock = std::make_shared<FakeClock>();
        testing::ScrolledPlacement page(1300, VIEW, place.top);
        QWidget& window = page.window;
        auto* field = new StereoBandFieldScope(page.content(), scheduler, clock);
        page.place(field, 1200, FIELD);
        std::vector<StereoBandMeter> latest{loudMeter(), loudMeter(), loudMeter(), loudMeter()};
        field->setMeterSource([&latest] { return latest; });
        playback::StereoScopeFeedHub hub;
        for (int i = 0; i < 4; ++i) field->tile(i).scope().bind(hub, field->tile(i).band());
        field->setPlaying(true);
        if (place.hidden) field->hide();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        if (!place.hidden) {
            ASSERT_EQ(field->tile(0).scope().geometry().top(), 34);
            ASSERT_EQ(field->tile(0).scope().height(), 196);
        }

        EXPECT_EQ(field->onScreen(), place.onScreen);
        hub.publish(frames, 1.0);
        field->setMeters(latest);
        for (int i = 0; i < 4; ++i) {
            ParticleScopeView& scope = field->tile(i).scope();
            EXPECT_EQ(scope.model().count(), place.scopesOnScreen ? 900 : 0) << "band " << i;
            EXPECT_EQ(scope.clockRegistered(), place.scopesOnScreen) << "band " << i;
            EXPECT_EQ(field->tile(i).widthText(), place.onScreen ? QStringLiteral("WIDTH 50%") : QStringLiteral("WIDTH —"))
                << "band " << i;
        }
        if (place.scopesOnScreen) continue;
        // Readings that came while it was away are not taken; back in sight it shows the latest.
        const StereoBandMeter other = StereoBandMeter::measure(std::vector<playback::StereoScopeSample>(64, {0.3f, -0.2f}));
        latest = {other, other, other, other};
        field->setMeters(latest);
        EXPECT_EQ(field->tile(0).widthText(), place.onScreen ? stereoWidthText(other.metrics, true) : QStringLiteral("WIDTH —"));
        page.scrollTo(60);
        field->show();
        QApplication::processEvents();
        EXPECT_TRUE(field->onScreen());
        EXPECT_EQ(field->tile(0).widthText(), stereoWidthText(other.metrics, true));
        hub.publish(frames, 2.0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(field->tile(i).scope().model().count(), 900) << "band " << i;
            EXPECT_TRUE(field->tile(i).scope().clockRegistered()) << "band " << i;
        }
    }
}

// One scope scrolled out of sight leaves the feed while the others in sight keep taking it.
TEST(StereoBandFieldScopeOnScreen, ATileScrolledAwayAloneLeavesTheFeed) {
    const PainterOnly painterOnly;
    auto scheduler = std::make_shared<scheduling::ManualScheduler>();
    auto clock = std::make_shared<FakeClock>();
    QScrollArea area;
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.resize(700, 340);
    auto* field = new StereoBandFieldScope(nullptr, scheduler, clock);
    field->resize(1600, 260);
    area.setWidget(field);
    playback::StereoScopeFeedHub hub;
    for (int i = 0; i < 4; ++i) field->tile(i).scope().bind(hub, field->tile(i).band());
    field->setPlaying(true);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QApplication::processEvents();
    const std::vector<playback::StereoScopeSample> samples(800, {0.2f, 0.1f});
    hub.publish(std::vector<std::vector<playback::StereoScopeSample>>{samples, samples, samples, samples}, 1.0);
    // The first tiles show; the last lies right of the 700-point view.
    EXPECT_EQ(field->tile(0).scope().model().count(), 800);
    EXPECT_EQ(field->tile(3).scope().model().count(), 0);
    EXPECT_FALSE(field->tile(3).scope().clockRegistered());
    area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum());
    QApplication::processEvents();
    hub.publish(std::vector<std::vector<playback::StereoScopeSample>>{samples, samples, {}, samples}, 2.0);
    EXPECT_EQ(field->tile(3).scope().model().count(), 800);
    EXPECT_TRUE(field->tile(3).scope().clockRegistered());
    EXPECT_FALSE(field->tile(0).scope().clockRegistered());
    // Tile 0 is away: it kept the frame it took before.
    EXPECT_EQ(field->tile(0).scope().model().updatedAt(), 1.0);
}

}  // namespace stereo_band_field_scope_test
}  // namespace velmar::ui::viz
