// The waveform view by probes and paint events: bars where the layout puts them, the played part
// in the accent up to the playhead only, no playhead at the start or outside the window, the halo
// held at 0 under reduce motion, the stereo lanes and badges, pointer and key seeks with the
// throttle, the timeline's hover readout and accessible slider, a playhead tick repainting
// only a narrow strip from cached pictures, and over a host's ground the strip alone with the
// host's own pixels.
#include "ui/viz/waveform_view.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <memory>
#include <utility>
#include <vector>

#include "ui/kit/frame_pace.h"
#include "ui/kit/theme.h"
#include "ui/viz/playhead_layer.h"
#include "ui/viz/timeline_seek_surface.h"
#include "manual_frame_source.h"
#include "view_test.h"

namespace velmar::ui::viz {
namespace waveform_view_test {

using model::OutputChannelMute;
using testing::probe;
using testing::PaintProbe;

class FakeReadings final : public PlayerReadings {
public:
    double progress() const override { return progress_; }
    double duration() const override { return duration_; }
    bool isPlaying() const override { return playing_; }
    float outputPeakDB() const override { return peak_; }
    void setProgress(double value) {
        progress_ = value;
        Q_EMIT progressChanged();
    }
    void setDuration(double value) {
        duration_ = value;
        Q_EMIT durationChanged();
    }
    void setPlaying(bool value) {
        playing_ = value;
        Q_EMIT isPlayingChanged();
    }
    void setPeak(float value) {
        peak_ = value;
        Q_EMIT outputPeakDBChanged();
    }

private:
    double progress_ = 0.0;
    double duration_ = 0.0;
    bool playing_ = false;
    float peak_ = -96.0f;
};

std::vector<float> fixture900(float value = 1.0f) { return std::vector<float>(900, value); }

WaveformSamples mono(std::vector<float> values) {
    WaveformSamples samples;
    samples.samples = std::move(values);
    return samples;
}

void click(QWidget* target, double x, double y = 20) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(x, y), target->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

void key(QWidget* target, Qt::Key k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Accent pixels are strongly red; the base ink is grey (equal channels).
bool accentish(const QColor& c) { return c.alpha() > 60 && c.red() - c.green() > 60; }

class WaveformViewTest : public testing::ViewTest {};

TEST_F(WaveformViewTest, BarsStandWhereTheLayoutPutsThem) {
    WaveformView view;
    view.setSamples(mono(fixture900()));
    show(view, QSize(300, 60));
    const std::vector<WaveformLaneBars> lanes = view.laneBars();
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0].count, 100);
    EXPECT_NEAR(lanes[0].barWidth, 1.92, 1e-9);
    // Bar 10 covers x 30.54…32.46 and bar 11 starts at 33.54, so pixel 31 is wholly inside and
    // pixels 32 and 33 are 0.46 covered. A full-height value fills 0.88 of the 60-point lane:
    // y 3.6…56.4. The base ink of the dark scheme is white at the unplayed opacity 0.34 (alpha 87).
    view.setUnplayedOpacity(0.34);
    const QImage picture = view.basePicture().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor inside = probe(picture, 31, 30);
    EXPECT_NEAR(inside.alpha(), 87, 2);
    EXPECT_EQ(inside.red(), 255);
    EXPECT_NEAR(probe(picture, 32, 30).alpha(), 0.46 * 87, 3);
    EXPECT_NEAR(probe(picture, 33, 30).alpha(), 0.46 * 87, 3);
    EXPECT_NEAR(probe(picture, 31, 6).alpha(), 87, 2);
    EXPECT_EQ(probe(picture, 31, 2).alpha(), 0);
    EXPECT_EQ(probe(picture, 31, 57).alpha(), 0);

    view.setWindow(WaveformWindow{0.0, 1.0});
    WaveformSamples detail = mono(fixture900());
    detail.detail = fixture900();
    view.setSamples(detail);
    EXPECT_EQ(view.laneBars()[0].count, 200);
}

TEST_F(WaveformViewTest, EmptyPeaksDrawNoBarsYetSeekingWorks) {
    WaveformView view;
    std::vector<double> seeks;
    view.setOnSeek([&](double f) { seeks.push_back(f); });
    show(view, QSize(400, 60));
    EXPECT_TRUE(view.laneBars().empty());
    EXPECT_EQ(testing::regionStats(view.basePicture().toImage(), QRect(0, 0, 400, 60)).max[3], 0);
    click(view.barField(), 100);
    EXPECT_EQ(seeks, std::vector<double>{0.25});
}

TEST_F(WaveformViewTest, PlayedBarsReachThePlayheadOnly) {
    WaveformView view;
    view.setSamples(mono(fixture900()));
    view.setProgress(0.5);
    show(view, QSize(300, 60));
    const QImage image = grab(view, QStringLiteral("half"));
    // Bar 10 (x ≈ 31) is played, bar 90 (x ≈ 271) is not.
    EXPECT_TRUE(accentish(probe(image, 31, 30)));
    EXPECT_FALSE(accentish(probe(image, 271, 30)));
    EXPECT_GT(probe(image, 271, 30).alpha(), 40);
    ASSERT_TRUE(view.playheadLayer()->localPosition());
    EXPECT_DOUBLE_EQ(*view.playheadLayer()->localPosition(), 0.5);
}

TEST_F(WaveformViewTest, AtTheStartOnlyTheIlluminatedViewShowsAPlayhead) {
    WaveformView view;
    view.setSamples(mono(fixture900()));
    view.setProgress(0.0);
    show(view, QSize(300, 60));
    EXPECT_FALSE(view.playheadLayer()->localPosition());
    QImage image = grab(view, QStringLiteral("plain"));
    EXPECT_FALSE(accentish(probe(image, 1, 30)));
    view.setIlluminated(true);
    ASSERT_TRUE(view.playheadLayer()->localPosition());
    EXPECT_EQ(*view.playheadLayer()->localPosition(), 0.0);
    image = grab(view, QStringLiteral("lit"));
    // The top mark (accent, centred at y = 4) stands at x = 0; no bar is played.
    EXPECT_TRUE(accentish(probe(image, 1, 4)));
    EXPECT_FALSE(accentish(probe(image, 31, 30)));
}

TEST_F(WaveformViewTest, APlayheadOutsideTheWindowLeavesEverythingInTheBaseStyle) {
    for (double progress : {0.1, 0.7}) {
        WaveformView view;
        view.setSamples(mono(fixture900()));
        view.setWindow(WaveformWindow{0.25, 0.5});
        view.setProgress(progress);
        show(view, QSize(300, 60));
        EXPECT_FALSE(view.playheadLayer()->localPosition()) << progress;
        const QImage image = grab(view, QStringLiteral("outside"));
        int accent = 0;
        for (int x = 0; x < 300; ++x) accent += accentish(probe(image, x, 30)) ? 1 : 0;
        EXPECT_EQ(accent, 0) << progress;
    }
}

TEST_F(WaveformViewTest, ReduceMotionHoldsTheHaloAtZero) {
    FakeReadings readings;
    readings.setDuration(180);
    readings.setProgress(0.5);
    readings.setPlaying(true);
    readings.setPeak(0.0f);
    WaveformView view;
    view.setSamples(mono(fixture900()));
    view.setIlluminated(true);
    view.setPlayer(&readings);
    show(view, QSize(300, 60));
    EXPECT_DOUBLE_EQ(view.playheadLayer()->haloOpacity(), 0.2);
    forceReduceMotion(true);
    readings.setPeak(-1.0f);
    EXPECT_DOUBLE_EQ(view.playheadLayer()->haloOpacity(), 0.0);
    // The line and the top mark stay.
    ASSERT_TRUE(view.playheadLayer()->localPosition());
    EXPECT_TRUE(accentish(probe(grab(view, QStringLiteral("reduced")), 150, 4)));
}

TEST_F(WaveformViewTest, StereoNeedsBothChannelsAndThenShowsTheBadges) {
    WaveformView view;
    WaveformSamples onlyLeft = mono(fixture900());
    onlyLeft.left = fixture900();
    view.setSamples(onlyLeft);
    view.setStereoLayout(true);
    show(view, QSize(340, 80));
    EXPECT_FALSE(view.showsStereoLanes());
    EXPECT_TRUE(view.badgeColumn()->isHidden());
    EXPECT_EQ(view.barField()->width(), 340);

    WaveformSamples mixed = onlyLeft;
    mixed.right = fixture900(0.5f);
    mixed.detailLeft = fixture900();
    view.setSamples(mixed);
    QApplication::processEvents();
    EXPECT_TRUE(view.showsStereoLanes());
    EXPECT_FALSE(view.badgeColumn()->isHidden());
    EXPECT_EQ(view.barField()->width(), 340 - 34 - 6);
    const std::vector<WaveformLaneBars> lanes = view.laneBars();
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_TRUE(lanes[0].detail);
    EXPECT_EQ(lanes[0].count, 200);  // 300 / 1.5
    EXPECT_FALSE(lanes[1].detail);
    EXPECT_EQ(lanes[1].count, 100);
}

TEST_F(WaveformViewTest, BadgesToggleTheirChannelAndSayWhetherItIsMuted) {
    WaveformView view;
    WaveformSamples stereo = mono(fixture900());
    stereo.left = fixture900();
    stereo.right = fixture900();
    view.setSamples(stereo);
    view.setStereoLayout(true);
    show(view, QSize(340, 80));
    WaveformChannelBadge* left = view.badge(OutputChannelMute::left);
    EXPECT_FALSE(left->isEnabled());  // no toggle given
    std::vector<OutputChannelMute> toggled;
    view.setOnToggleChannelMute([&](OutputChannelMute side) { toggled.push_back(side); });
    EXPECT_TRUE(left->isEnabled());
    left->click();
    view.badge(OutputChannelMute::right)->click();
    EXPECT_EQ(toggled, (std::vector<OutputChannelMute>{OutputChannelMute::left, OutputChannelMute::right}));
    EXPECT_EQ(left->accessibleName().toStdString(), "Mute L channel");
    view.setChannelMute(OutputChannelMute::left);
    EXPECT_TRUE(left->muted());
    EXPECT_EQ(left->accessibleName().toStdString(), "L channel muted, tap to unmute");
    EXPECT_EQ(WaveformChannelBadge::tipText(QStringLiteral("R"), false).toStdString(),
              "Mute R for listening. Exclusive (not both). Never applied to processing or export.");
    EXPECT_EQ(WaveformChannelBadge::helpText(QStringLiteral("R"), true).toStdString(),
              "Unmute right channel (listening only)");
    // The muted lane is shaded: the top half darker than the bottom over the same bars.
    const QImage image = grabOpaque(view, QStringLiteral("muted"));
    EXPECT_LT(probe(image, 31, 20).lightness(), probe(image, 31, 60).lightness());
}

TEST_F(WaveformViewTest, PointerSeeksAreThrottledAlsoAfterPlaybackMoved) {
    FakeReadings readings;
    readings.setDuration(180);
    WaveformView view;
    view.setSamples(mono(fixture900()));
    view.setWindow(WaveformWindow{0.25, 0.5});
    view.setPlayer(&readings);
    std::vector<double> seeks;
    view.setOnSeek([&](double f) { seeks.push_back(f); });
    show(view, QSize(400, 60));
    for (bool timeline : {false, true}) {
        SCOPED_TRACE(timeline ? "timeline surface" : "plain drag");
        seeks.clear();
        view.setTimeline(timeline);
        QWidget* input = timeline ? static_cast<QWidget*>(view.timelineSurface()) : view.barField();
        ASSERT_NE(input, nullptr);
        click(input, 200);
        EXPECT_EQ(seeks, std::vector<double>{0.375});
        readings.setProgress(0.6);  // playback moved on; the last target sent is what counts
        click(input, 200);
        click(input, 201);  // 0.000625 of the track further
        EXPECT_EQ(seeks.size(), 1u);
        click(input, 400);
        ASSERT_EQ(seeks.size(), 2u);
        EXPECT_DOUBLE_EQ(seeks[1], 0.5);
    }
    view.setSeekEnabled(false);
    EXPECT_EQ(view.timelineSurface(), nullptr);
    seeks.clear();
    click(view.barField(), 10);
    EXPECT_TRUE(seeks.empty());
}

TEST_F(WaveformViewTest, TimelineNeedsAPlayer) {
    WaveformView view;
    view.setTimeline(true);
    show(view, QSize(400, 60));
    EXPECT_EQ(view.timelineSurface(), nullptr);
    FakeReadings readings;
    view.setPlayer(&readings);
    EXPECT_NE(view.timelineSurface(), nullptr);
}

TEST_F(WaveformViewTest, KeysMoveFiveSecondsAndNothingLoadedSeeksToTheStart) {
    FakeReadings readings;
    readings.setDuration(180);
    readings.setProgress(3.0 / 180.0);
    std::vector<double> seeks;
    WaveformTimelineSeekSurface surface(&readings, WaveformWindow{0.25, 0.5}, [&](double f) { seeks.push_back(f); });
    show(surface, QSize(400, 60));
    key(&surface, Qt::Key_Left);
    readings.setProgress(0.5);
    key(&surface, Qt::Key_Right);
    key(&surface, Qt::Key_Right);  // keys are not throttled
    ASSERT_EQ(seeks.size(), 3u);
    EXPECT_EQ(seeks[0], 0.0);
    EXPECT_NEAR(seeks[1], 0.5 + 5.0 / 180.0, 1e-12);  // the whole track, not the window
    EXPECT_EQ(seeks[1], seeks[2]);
    readings.setDuration(0);
    key(&surface, Qt::Key_Right);
    EXPECT_EQ(seeks.back(), 0.0);
}

TEST_F(WaveformViewTest, HoverShowsTheTimeUnderThePointerOnlyWithALength) {
    FakeReadings readings;
    readings.setDuration(150);
    WaveformTimelineSeekSurface surface(&readings, WaveformWindow{0, 1}, {});
    show(surface, QSize(400, 60));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 30), surface.mapToGlobal(QPointF(200, 30)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&surface, &move);
    ASSERT_TRUE(surface.hoverText());
    EXPECT_EQ(surface.hoverText()->toStdString(), "1:15");
    EXPECT_EQ(*surface.hoverLabelRect(), QRectF(166, 0, 68, 20));
    QMouseEvent edge(QEvent::MouseMove, QPointF(398, 30), surface.mapToGlobal(QPointF(398, 30)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&surface, &edge);
    EXPECT_EQ(surface.hoverLabelRect()->right(), 400.0);
    readings.setDuration(0);
    EXPECT_FALSE(surface.hoverText());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&surface, &leave);
    EXPECT_FALSE(surface.hoverX());
}

TEST_F(WaveformViewTest, TheSurfaceIsAnAccessibleSlider) {
    FakeReadings readings;
    readings.setDuration(150);
    readings.setProgress(0.5);
    std::vector<double> seeks;
    WaveformTimelineSeekSurface surface(&readings, WaveformWindow{0, 1}, [&](double f) { seeks.push_back(f); });
    show(surface, QSize(400, 60));
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(&surface);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(slider->text(QAccessible::Name).toStdString(), "Playback timeline");
    EXPECT_EQ(slider->text(QAccessible::Value).toStdString(), "1:15");
    QAccessibleActionInterface* actions = slider->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_NEAR(seeks[0], 80.0 / 150.0, 1e-12);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_NEAR(seeks[1], 70.0 / 150.0, 1e-12);
    ASSERT_NE(slider->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(slider->valueInterface()->currentValue().toDouble(), 0.5);
    readings.setDuration(0);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(seeks.back(), 0.0);
}

// The layer draws the playhead's marks in bands of rows; over any ground, at any fraction of a
// pixel and in both looks (halo included), the bands put down exactly what one whole drawing does.
TEST_F(WaveformViewTest, PlayheadMarksDrawnInBandsMatchOneWholeDrawing) {
    QImage ground(90, 123, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x)
            ground.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    const auto drawn = [&](double x, bool illuminated, double halo, int bandRows) {
        QImage image = ground;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int top = 0; top < image.height(); top += bandRows) {
            painter.save();
            painter.setClipRect(QRect(0, top, image.width(), bandRows));
            PlayheadLayer::paintMarks(painter, x, image.height(), illuminated, halo);
            painter.restore();
        }
        return image;
    };
    for (const double x : {45.0, 45.37, 12.5, 0.8, 88.91})
        for (const bool illuminated : {false, true})
            for (const double halo : {0.0, 0.13}) {
                const QImage whole = drawn(x, illuminated, halo, ground.height());
                EXPECT_FALSE(whole == ground) << "the marks were drawn";
                for (const int rows : {16, 7})
                    EXPECT_TRUE(drawn(x, illuminated, halo, rows) == whole)
                        << "x " << x << (illuminated ? " illuminated" : " plain") << " halo " << halo << " bands of " << rows;
            }
}

// The layer keeps its marks as pictures at sixteenths of a pixel: on screen they stand where a
// direct drawing of them puts them (the copy's rounding aside), plain and illuminated with halo.
TEST_F(WaveformViewTest, ThePlayheadsKeptMarksStandWhereTheyAreDrawn) {
    const QColor ground(30, 36, 60);
    for (const double x : {100.0, 63.4375, 0.75, 137.25})
        for (const bool illuminated : {false, true}) {
            PlayheadLayer layer([] { return QPixmap(); });
            layer.resize(200, 110);
            layer.setIlluminated(illuminated);
            layer.setProgress(x / 200.0);
            QImage shown(layer.size(), QImage::Format_ARGB32_Premultiplied);
            shown.fill(ground);
            layer.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
            QImage expected(layer.size(), QImage::Format_ARGB32_Premultiplied);
            expected.fill(ground);
            {
                QPainter painter(&expected);
                painter.setRenderHint(QPainter::Antialiasing);
                PlayheadLayer::paintMarks(painter, x, layer.height(), illuminated, layer.haloOpacity());
            }
            ASSERT_TRUE(layer.localPosition());
            EXPECT_FALSE(expected.pixel(int(x), 50) == QColor(ground).rgb()) << "the line is drawn at " << x;
            int worst = 0;
            for (int py = 0; py < expected.height(); ++py)
                for (int px = 0; px < expected.width(); ++px) {
                    const QColor a = shown.pixelColor(px, py), b = expected.pixelColor(px, py);
                    worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
                }
            EXPECT_LE(worst, 2) << "x " << x << (illuminated ? " illuminated" : " plain");
        }
}

// The illuminated halo follows the output's peak on every tick while playing: it is laid from a
// kept picture at the halo's opacity, where a direct drawing of the marks puts it, and its easing
// never draws the marks' pictures again.
TEST_F(WaveformViewTest, TheHaloFollowsThePeakFromKeptPictures) {
    const QColor ground(30, 36, 60);
    FakeReadings readings;
    readings.setDuration(100);
    readings.setProgress(0.5);
    readings.setPlaying(true);
    PlayheadLayer layer([] { return QPixmap(); });
    layer.resize(200, 110);
    layer.setIlluminated(true);
    layer.setReadings(&readings);
    // On screen: a layer out of sight leaves the peak.
    show(layer, QSize(200, 110));
    std::set<double> opacities;
    int rendersAfterFirst = -1;
    for (const float peak : {0.0f, -2.0f, -5.0f, -9.0f, -14.0f, -1.0f}) {
        readings.setPeak(peak);
        QImage shown(layer.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(ground);
        layer.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        if (rendersAfterFirst < 0) rendersAfterFirst = layer.markRenders();
        QImage expected(layer.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(ground);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            PlayheadLayer::paintMarks(painter, 100.0, layer.height(), true, layer.haloOpacity());
        }
        opacities.insert(layer.haloOpacity());
        int worst = 0;
        for (int py = 0; py < expected.height(); ++py)
            for (int px = 0; px < expected.width(); ++px) {
                const QColor a = shown.pixelColor(px, py), b = expected.pixelColor(px, py);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            }
        EXPECT_LE(worst, 3) << "peak " << peak << " halo " << layer.haloOpacity();
        // The halo shows beside the line (its glow reaches a few pixels only).
        if (layer.haloOpacity() > 0.1) {
            EXPECT_NE(shown.pixel(80, 55), QColor(ground).rgb()) << peak;
        }
    }
    EXPECT_GE(opacities.size(), 3u) << "the peaks gave the halo different opacities";
    EXPECT_EQ(rendersAfterFirst, 2);  // the line's picture and the halo's
    EXPECT_EQ(layer.markRenders(), 2);
}

// Hand-worked: the plain line reaches 0.75 + 4 (its glow) + 1 (antialiasing) = 5.75 px either
// side of it, the illuminated one 0.75 + 5 + 1 = 6.75, and 64 + 1 = 65 while its halo shows.
TEST(PlayheadLayerRepaint, AMoveDirtiesTheStripsItLeavesAndEntersAndTheEdgeBetween) {
    struct Case {
        const char* what;
        std::optional<double> from, to;
        bool illuminated;
        double halo;
        QRect dirty;
    };
    const QSize size(1000, 48);
    const Case cases[] = {
        // x 500 -> 500.5: [494.25, 505.75] and [494.75, 506.25], widened to whole pixels.
        {"half a pixel, plain", 0.5, 0.5005, false, 0.0, QRect(494, 0, 13, 48)},
        {"half a pixel, lit", 0.5, 0.5005, true, 0.0, QRect(493, 0, 15, 48)},
        {"half a pixel, with the halo", 0.5, 0.5005, true, 0.2, QRect(435, 0, 131, 48)},
        {"the halo's opacity alone does not widen a plain line", 0.5, 0.5005, false, 0.2, QRect(494, 0, 13, 48)},
        // A seek: both strips and every bar whose style changes between x 100 and x 800.
        {"a seek forward", 0.1, 0.8, false, 0.0, QRect(94, 0, 712, 48)},
        {"a seek back", 0.8, 0.1, false, 0.0, QRect(94, 0, 712, 48)},
        {"a playhead appearing draws the played part from the left", std::nullopt, 0.3, false, 0.0, QRect(0, 0, 306, 48)},
        {"a playhead leaving clears it", 0.3, std::nullopt, false, 0.0, QRect(0, 0, 306, 48)},
        // x 10 -> 10.5 with the halo: [-55, 75.5] kept inside the layer.
        {"the halo at the left edge", 0.01, 0.0105, true, 0.2, QRect(0, 0, 76, 48)},
        {"the halo at the right edge", 0.995, 1.0, true, 0.2, QRect(930, 0, 70, 48)},
        {"no playhead before or after", std::nullopt, std::nullopt, false, 0.0, QRect()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayheadLayer::moveDirtyRect(size, c.from, c.to, c.illuminated, c.halo), c.dirty) << c.what;
}

// The halo eases on frames of its own: while playing, its repaint joins the position's next tick
// (one pass for both) instead of asking the window for passes between the ticks; paused, no tick
// comes and each step asks at once.
TEST_F(WaveformViewTest, WhilePlayingTheHalosStepsWaitForThePositionsTick) {
    forceAnimations(true);
    FakeReadings readings;
    readings.setDuration(100);
    readings.setProgress(0.5);
    readings.setPlaying(true);
    readings.setPeak(-40.0f);
    QWidget window;
    auto* layer = new PlayheadLayer([] { return QPixmap(); }, &window);
    layer->setGeometry(0, 0, 300, 60);
    layer->setIlluminated(true);
    layer->setReadings(&readings);
    show(window, QSize(300, 60));
    struct Passes : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::UpdateRequest) ++count;
            return false;
        }
    } passes;
    window.installEventFilter(&passes);
    const auto frames = [&](int count) {
        passes.count = 0;
        for (int i = 0; i < count; ++i) {
            scheduler().advanceMs(1000.0 / 60.0);
            QApplication::sendPostedEvents();
        }
        return passes.count;
    };
    frames(30);  // settled
    readings.setPeak(0.0f);  // the halo rises over 0.18 s
    QApplication::sendPostedEvents();
    const double start = layer->haloOpacity();
    EXPECT_EQ(frames(4), 0);
    EXPECT_GT(layer->haloOpacity(), start);  // it eased all the same
    readings.setProgress(0.5);  // the tick (the place unchanged): the waiting strip is repainted
    passes.count = 0;
    QApplication::sendPostedEvents();
    EXPECT_EQ(passes.count, 1);
    readings.setPlaying(false);
    readings.setPeak(-40.0f);  // falls over 0.18 s with no tick to wait for
    QApplication::sendPostedEvents();
    EXPECT_GE(frames(4), 3);
}

// While playing, the halo's easing steps on the display's frames (the ones that paint the
// meters), never on a timer between them; paused, when no frames may come, on its timers.
TEST_F(WaveformViewTest, WhilePlayingTheHaloEasesOnTheDisplaysFrames) {
    forceAnimations(true);
    test::ManualFrameSource frames;
    const test::ManualFrameSourceScope scope(&frames);
    FakeReadings readings;
    readings.setDuration(100);
    readings.setProgress(0.5);
    readings.setPlaying(true);
    readings.setPeak(-40.0f);
    QWidget window;
    auto* layer = new PlayheadLayer([] { return QPixmap(); }, &window);
    layer->setGeometry(0, 0, 300, 60);
    layer->setIlluminated(true);
    layer->setReadings(&readings);
    show(window, QSize(300, 60));
    const auto frame = [&] {
        scheduler().advanceMs(1000.0 / 60.0);
        frames.frame();
        QApplication::sendPostedEvents();
    };
    for (int i = 0; i < 30; ++i) frame();  // settled
    readings.setPeak(0.0f);                // the halo rises over 0.18 s
    QApplication::sendPostedEvents();
    const double start = layer->haloOpacity();
    ASSERT_EQ(frames.asked.size(), 1u);
    scheduler().advanceMs(100.0);  // time alone: no step
    EXPECT_EQ(layer->haloOpacity(), start);
    frame();
    const double first = layer->haloOpacity();
    EXPECT_GT(first, start);
    frame();
    EXPECT_GT(layer->haloOpacity(), first);

    readings.setPlaying(false);
    readings.setPeak(-40.0f);  // falls, on timers
    QApplication::sendPostedEvents();
    EXPECT_TRUE(frames.asked.empty());
    const double paused = layer->haloOpacity();
    scheduler().advanceMs(1000.0 / 60.0);
    EXPECT_LT(layer->haloOpacity(), paused);
}

TEST_F(WaveformViewTest, APlayheadTickRepaintsANarrowStripFromCachedPictures) {
    FakeReadings readings;
    readings.setDuration(180);
    readings.setProgress(0.5);
    readings.setPlaying(true);
    readings.setPeak(-12.0f);
    WaveformView view;
    view.setSamples(mono(fixture900(0.8f)));
    view.setPlayer(&readings);
    show(view, QSize(1280, 80));
    const int renders = view.pictureRenders();
    EXPECT_EQ(renders, 2);  // base and played
    PaintProbe field(view.barField());
    PaintProbe layer(view.playheadLayer());
    for (int tick = 1; tick <= 30; ++tick) {
        readings.setProgress(0.5 + tick / (30.0 * 180.0));  // one second of ticks
        QApplication::processEvents();
    }
    ASSERT_FALSE(layer.rects.empty());
    for (const std::vector<QRect>* rects : {&field.rects, &layer.rects})
        for (const QRect& r : *rects) {
            EXPECT_LE(r.width(), 24) << r.x();
            EXPECT_GE(r.x(), 620);
            EXPECT_LE(r.right(), 670);
        }
    EXPECT_EQ(view.pictureRenders(), renders);
    // A scheme change draws both pictures anew, once.
    forceScheme(kit::ColorScheme::light);
    grab(view, QStringLiteral("light"));
    EXPECT_EQ(view.pictureRenders(), renders + 2);
    grab(view, QStringLiteral("light again"));
    EXPECT_EQ(view.pictureRenders(), renders + 2);
}

TEST_F(WaveformViewTest, APlayheadMoveInsideOneSixteenthOfAPixelRepaintsNothing) {
    // A 7-minute song over the layer: a 30-a-second tick moves the playhead about a tenth of a
    // pixel, and the marks are drawn at sixteenths of a pixel.
    FakeReadings readings;
    readings.setDuration(420);
    readings.setPlaying(true);
    WaveformView view;
    view.setSamples(mono(fixture900(0.8f)));
    view.setPlayer(&readings);
    show(view, QSize(480, 80));
    QWidget* layer = view.playheadLayer();
    const double width = layer->width();
    ASSERT_GT(width, 300.0);
    // 1/128 of a pixel past pixel 240, then 3/128 past it (both nearest to its sixteenth 0),
    // then 5/64 past it (nearest to sixteenth 1), then 2 pixels on.
    const auto at = [&](double x) {
        readings.setProgress(x / width);
        QApplication::processEvents();
    };
    at(240.0 + 1.0 / 128.0);
    PaintProbe probe(layer);
    at(240.0 + 3.0 / 128.0);
    EXPECT_TRUE(probe.rects.empty()) << probe.rects.front().x();
    at(240.0 + 5.0 / 64.0);
    ASSERT_EQ(probe.rects.size(), 1u);
    EXPECT_LE(probe.rects[0].left(), 236);
    EXPECT_GE(probe.rects[0].right(), 244);
    probe.rects.clear();
    at(242.0 + 5.0 / 64.0);
    ASSERT_EQ(probe.rects.size(), 1u);
    // The repainted strip spans from the place last drawn to the new one.
    EXPECT_LE(probe.rects[0].left(), 236);
    EXPECT_GE(probe.rects[0].right(), 246);
}

// A host painting a plain fill of its own under a view inset in it.
class FilledHost final : public QWidget {
public:
    explicit FilledHost(QColor fill) : fill_(fill) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), fill_); }

private:
    QColor fill_;
};

// A waveform on a host filled with `fill`, readied by `setUp`, to be shown at 524 x 100. Grounded,
// it is given that fill as the picture of its ground; otherwise it paints over the host's painting.
std::pair<std::unique_ptr<FilledHost>, WaveformView*> waveformOnHost(QColor fill, bool grounded,
                                                                     const std::function<void(WaveformView&)>& setUp) {
    auto host = std::make_unique<FilledHost>(fill);
    auto* view = new WaveformView(host.get());
    view->setGeometry(12, 10, 500, 80);
    setUp(*view);
    if (grounded) {
        view->setGround([view, fill, kept = QImage()]() mutable {
            if (kept.size() != view->barField()->size()) {
                kept = QImage(view->barField()->size(), QImage::Format_RGB32);
                kept.fill(fill);
            }
            return kept;
        });
    }
    return {std::move(host), view};
}

TEST_F(WaveformViewTest, OverItsHostsGroundThePlayheadRepaintsItsStripAloneWithTheHostsPixels) {
    FakeReadings readings;
    readings.setDuration(180);
    readings.setProgress(0.25);
    readings.setPlaying(true);
    readings.setPeak(-12.0f);  // the halo glows
    const QColor fill(24, 30, 46);
    WaveformSamples stereo = mono(fixture900(0.8f));
    stereo.left = fixture900(0.7f);
    stereo.right = fixture900(0.4f);
    // The same view twice: over a ground the host gives, and over the host's painting.
    const auto make = [&](bool grounded) {
        auto made = waveformOnHost(fill, grounded, [&](WaveformView& view) {
            view.setSamples(stereo);
            view.setStereoLayout(true);
            view.setChannelMute(OutputChannelMute::left);  // the divider and the muted lane's shade
            view.setIlluminated(true);
            view.setPlayer(&readings);
        });
        show(*made.first, QSize(524, 100));
        return made;
    };
    auto [groundedHost, grounded] = make(true);
    auto [plainHost, plain] = make(false);
    EXPECT_TRUE(grounded->playheadLayer()->paintsOpaquely());
    EXPECT_FALSE(plain->playheadLayer()->paintsOpaquely());
    PaintProbe host(groundedHost.get());
    PaintProbe field(grounded->barField());
    PaintProbe layer(grounded->playheadLayer());
    for (int tick = 1; tick <= 10; ++tick) {
        readings.setProgress(0.25 + tick / 200.0);
        QApplication::processEvents();
    }
    ASSERT_FALSE(layer.rects.empty());
    EXPECT_TRUE(host.rects.empty()) << host.rects.front().x();
    EXPECT_TRUE(field.rects.empty()) << field.rects.front().x();
    // What the strips left on screen is what a whole repaint draws, and that is what the plain
    // view draws over its host's painting.
    EXPECT_TRUE(testing::screenMatchesFullRepaint(*groundedHost));
    EXPECT_EQ(groundedHost->grab().toImage(), plainHost->grab().toImage());
}

// Over its host's ground the layer lays the played bars from a picture of them over that ground;
// new bars, a muted lane or another scheme show there as the same view over its host's painting
// shows them.
TEST_F(WaveformViewTest, OverItsHostsGroundThePlayedBarsFollowEveryNewPicture) {
    FakeReadings readings;
    readings.setDuration(180);
    readings.setProgress(0.6);
    const QColor fill(24, 30, 46);
    const auto make = [&](bool grounded) {
        auto made = waveformOnHost(fill, grounded, [&](WaveformView& view) {
            view.setSamples(mono(fixture900(0.8f)));
            view.setPlayer(&readings);
        });
        show(*made.first, QSize(524, 100));
        return made;
    };
    auto [groundedHost, grounded] = make(true);
    auto [plainHost, plain] = make(false);
    const auto same = [&, &groundedHost = groundedHost, &plainHost = plainHost](const char* what) {
        QApplication::processEvents();
        EXPECT_TRUE(testing::screenMatchesFullRepaint(*groundedHost)) << what;
        EXPECT_EQ(groundedHost->grab().toImage(), plainHost->grab().toImage()) << what;
    };
    same("first");
    for (WaveformView* view : {grounded, plain}) {
        WaveformSamples stereo = mono(fixture900(0.5f));
        stereo.left = fixture900(0.9f);
        stereo.right = fixture900(0.3f);
        view->setSamples(stereo);
        view->setStereoLayout(true);
    }
    same("new bars");
    for (WaveformView* view : {grounded, plain}) view->setChannelMute(OutputChannelMute::right);
    same("a muted lane");
    forceScheme(kit::ColorScheme::light);
    same("light");
}

// The timeline surface over the playhead draws only its hover readout and its focus ring. With
// neither, the playhead's frames repaint under it without a paint event for it (also when it was
// made in a window built with updates off); the readout and the ring still show, and once they go
// the pixels under them are back.
TEST_F(WaveformViewTest, WithNothingToDrawTheTimelineSurfaceIsLeftOutOfThePlayheadsFrames) {
    FakeReadings readings;
    readings.setDuration(180);
    readings.setProgress(0.5);
    readings.setPlaying(true);
    QWidget window;
    window.setUpdatesEnabled(false);
    auto* built = new WaveformView(&window);
    built->setGeometry(0, 0, 640, 80);
    built->setSamples(mono(fixture900(0.8f)));
    built->setPlayer(&readings);
    built->setTimeline(true);
    // The keyboard focus waits elsewhere: shown, the window would hand it (and the ring) to the
    // surface as its first stop.
    auto* elsewhere = new QWidget(&window);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    elsewhere->setGeometry(0, 80, 4, 4);
    elsewhere->setFocus();
    window.setUpdatesEnabled(true);
    show(window, QSize(640, 84));
    QWidget& view = window;
    WaveformTimelineSeekSurface* surface = built->timelineSurface();
    ASSERT_NE(surface, nullptr);
    ASSERT_FALSE(surface->showsFocusRing());
    const auto ticks = [&](double from) {
        for (int tick = 1; tick <= 10; ++tick) {
            readings.setProgress(from + tick / 900.0);
            QApplication::processEvents();
        }
    };
    // Inside the readout at x 200 (its label spans 166 to 234, rows 0 to 19), away from the line.
    const QPoint inLabel(180, 10);
    const QColor plain = probe(grab(view, QStringLiteral("plain")), inLabel.x(), inLabel.y());
    PaintProbe layer(built->playheadLayer());
    PaintProbe painted(surface);
    ticks(0.5);
    ASSERT_FALSE(layer.rects.empty());
    EXPECT_TRUE(painted.rects.empty()) << painted.rects.front().x();

    QMouseEvent move(QEvent::MouseMove, QPointF(200, 30), surface->mapToGlobal(QPointF(200, 30)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QApplication::processEvents();
    EXPECT_FALSE(painted.rects.empty());
    EXPECT_NE(probe(grab(view, QStringLiteral("hover")), inLabel.x(), inLabel.y()), plain);
    painted.rects.clear();
    ticks(0.6);  // the readout stays over the moving playhead
    EXPECT_FALSE(painted.rects.empty());
    EXPECT_TRUE(testing::screenMatchesFullRepaint(view));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(surface, &leave);
    QApplication::processEvents();
    EXPECT_TRUE(testing::screenMatchesFullRepaint(view));
    EXPECT_EQ(probe(grab(view, QStringLiteral("left")), inLabel.x(), inLabel.y()), plain);
    painted.rects.clear();
    ticks(0.7);
    EXPECT_TRUE(painted.rects.empty()) << painted.rects.front().x();

    // The focus ring runs along the edges.
    QApplication::setActiveWindow(&view);
    surface->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(surface->showsFocusRing());
    const QColor corner = probe(grab(view, QStringLiteral("focused")), 20, 0);
    EXPECT_TRUE(accentish(corner)) << corner.name().toStdString();
    surface->clearFocus();
    QApplication::processEvents();
    EXPECT_TRUE(testing::screenMatchesFullRepaint(view));
    EXPECT_FALSE(accentish(probe(grab(view, QStringLiteral("unfocused")), 20, 0)));
}

}  // namespace waveform_view_test
}  // namespace velmar::ui::viz
