// The live loudness meter: readings as numbers or dashes, the over-ceiling warning, the peak hold
// on a fake clock, the bar's geometry from hand-worked scale positions, the bar's pixels (fill,
// amber and red zones, marker, hold mark), and the meter's layouts, status line and reset against
// fake readings.
#include "ui/viz/loudness_meter.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "scrolled_placement.h"
#include "view_test.h"

namespace velmar::ui::viz {
namespace loudness_meter_test {

using testing::probe;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const QString DASH = QStringLiteral("\u2014");

class FakeLoudness final : public LoudnessReadings {
public:
    float shortTermLUFS() const override { return shortTerm; }
    float integratedLUFS() const override { return integrated; }
    float truePeakDB() const override { return truePeak; }
    bool playbackLoudnessAvailable() const override { return available; }
    bool playingReference() const override { return reference; }
    bool playingMastered() const override { return mastered; }
    void resetPlaybackLoudness() override { ++resets; }

    void play(bool on) {
        available = on;
        Q_EMIT playbackLoudnessAvailableChanged();
    }
    void peak(float value) {
        truePeak = value;
        Q_EMIT truePeakDBChanged();
    }
    void source(bool ref, bool master) {
        reference = ref;
        mastered = master;
        Q_EMIT sourceChanged();
    }
    void loudness(float st, float in) {
        shortTerm = st;
        integrated = in;
        Q_EMIT shortTermLUFSChanged();
        Q_EMIT integratedLUFSChanged();
    }

    float shortTerm = -96, integrated = -96, truePeak = -96;
    bool available = false, reference = false, mastered = true;
    int resets = 0;
};

// ---- Pure scales ----

TEST(LoudnessMeterScale, ReadingsShowANumberOnlyWhenMeasured) {
    struct Case {
        bool available;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {true, -90.0f, "\u2014"},  {true, -89.9f, "-89.9"},  {true, NaN, "\u2014"},
        {true, INFINITY, "\u2014"}, {false, -14.0f, "\u2014"}, {true, -14.04f, "-14.0"},
        {true, -0.04f, "0.0"},      {true, -0.0f, "0.0"},      {true, 2.26f, "2.3"},
        // Halfway between two tenths (exact in binary): away from zero, either sign.
        {true, -14.25f, "-14.3"},   {true, 0.25f, "0.3"},      {true, -27.75f, "-27.8"},
        {true, 17.75f, "17.8"},     {true, -0.25f, "-0.3"},
        // The float's own value decides: 1.45f is 1.4500000477, -14.05f is -14.0500001907.
        {true, 1.45f, "1.5"},       {true, -14.05f, "-14.1"},  {true, 123456.7f, "123456.7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatLoudnessReading(c.available, c.value), QString::fromUtf8(c.text)) << c.value;
    EXPECT_EQ(shownLoudnessValue(true, NaN), -96.0);
    EXPECT_EQ(shownLoudnessValue(false, -10.0f), -96.0);
    EXPECT_EQ(shownLoudnessValue(true, -10.5f), -10.5);
}

TEST(LoudnessMeterScale, TruePeakWarnsOnlyBeyondCeilingPlusAHalfTenth) {
    EXPECT_FALSE(truePeakOverCeiling(true, -0.95f, -1.0));  // exactly ceiling + 0.05
    EXPECT_TRUE(truePeakOverCeiling(true, -0.94f, -1.0));
    EXPECT_FALSE(truePeakOverCeiling(true, 0.05f, 0.0));
    EXPECT_TRUE(truePeakOverCeiling(true, 0.06f, 0.0));
    EXPECT_FALSE(truePeakOverCeiling(false, 3.0f, -1.0));
    EXPECT_FALSE(truePeakOverCeiling(true, NaN, -1.0));
}

TEST(LoudnessMeterScale, TrackGeometryFollowsTheDecibelScale) {
    // Width 540 with upper +6 spans 54 dB: 10 points per dB, x = 10 × (value + 48).
    LoudnessTrackFields peak;
    peak.upper = 6;
    peak.marker = -1;
    peak.peak = true;
    peak.ticks = {-48, -24, 0, 6};
    struct Case {
        double value;
        double fill;
    };
    for (const Case c : {Case{-96, 0}, Case{-48, 0}, Case{-60, 0}, Case{-24, 240}, Case{6, 540}, Case{12, 540}}) {
        peak.value = c.value;
        EXPECT_DOUBLE_EQ(loudnessTrackGeometry(peak, 540).fill, c.fill) << c.value;
    }
    peak.value = NaN;
    EXPECT_EQ(loudnessTrackGeometry(peak, 540).fill, 0.0);

    LoudnessTrackGeometry g = loudnessTrackGeometry(peak, 540);
    EXPECT_DOUBLE_EQ(g.markerX, 470);
    EXPECT_DOUBLE_EQ(g.amberFrom, 470);
    EXPECT_DOUBLE_EQ(g.redFrom, 480);
    ASSERT_EQ(g.ticks.size(), 4u);
    const QString labels[] = {"-48", "-24", "0", "+6"};
    const double xs[] = {0, 240, 480, 539};
    const Qt::AlignmentFlag anchors[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.ticks[size_t(i)].label, labels[i]);
        EXPECT_DOUBLE_EQ(g.ticks[size_t(i)].x, xs[i]);
        EXPECT_EQ(g.ticks[size_t(i)].anchor, anchors[i]);
    }
    EXPECT_DOUBLE_EQ(g.ticks[3].labelX, 540);

    // Markers at either end stay 3 points inside.
    peak.marker = -60;
    EXPECT_DOUBLE_EQ(loudnessTrackGeometry(peak, 540).markerX, 3);
    peak.marker = 20;
    EXPECT_DOUBLE_EQ(loudnessTrackGeometry(peak, 540).markerX, 537);

    // Hold marks: none at −48 or for a short-term bar; the warning colour only beyond marker + 0.05.
    peak.marker = -1;
    peak.held = -48;
    EXPECT_FALSE(loudnessTrackGeometry(peak, 540).holdX);
    peak.held = -12;
    ASSERT_TRUE(loudnessTrackGeometry(peak, 540).holdX);
    EXPECT_DOUBLE_EQ(*loudnessTrackGeometry(peak, 540).holdX, 360);
    EXPECT_FALSE(loudnessTrackGeometry(peak, 540).holdWarns);
    peak.held = -0.95;
    EXPECT_FALSE(loudnessTrackGeometry(peak, 540).holdWarns);
    peak.held = -0.9;
    EXPECT_TRUE(loudnessTrackGeometry(peak, 540).holdWarns);
    peak.held = 30;
    EXPECT_DOUBLE_EQ(*loudnessTrackGeometry(peak, 540).holdX, 539);
    LoudnessTrackFields shortTerm = peak;
    shortTerm.peak = false;
    EXPECT_FALSE(loudnessTrackGeometry(shortTerm, 540).holdX);

    EXPECT_EQ(loudnessTrackHeight(true), 31.0);
    EXPECT_EQ(loudnessTrackHeight(false), 14.0);
}

TEST(LoudnessHoldTest, FlatForASecondThenTwelveDecibelsASecond) {
    LoudnessHold hold;
    hold.observe(true, -3.0f, 10.0);
    EXPECT_DOUBLE_EQ(hold.displayed(10.0, true, -60.0f), -3.0);
    EXPECT_DOUBLE_EQ(hold.displayed(11.0, true, -60.0f), -3.0);
    EXPECT_DOUBLE_EQ(hold.displayed(11.5, true, -60.0f), -9.0);
    EXPECT_DOUBLE_EQ(hold.displayed(12.0, true, -60.0f), -15.0);
    // The current reading shows through a hold that fell below it.
    EXPECT_DOUBLE_EQ(hold.displayed(12.0, true, -10.0f), -10.0);
    // Nothing measured: no mark.
    EXPECT_DOUBLE_EQ(hold.displayed(10.5, false, -3.0f), -96.0);
}

TEST(LoudnessHoldTest, EqualPeakRestartsLowerPeakLeavesItFalling) {
    LoudnessHold equal;
    equal.observe(true, -3.0f, 10.0);
    equal.observe(true, -9.0f, 11.5);  // the decayed hold is exactly −9 here
    EXPECT_DOUBLE_EQ(equal.heldAt(), 11.5);
    EXPECT_DOUBLE_EQ(equal.displayed(12.4, true, -60.0f), -9.0);

    LoudnessHold lower;
    lower.observe(true, -3.0f, 10.0);
    lower.observe(true, -10.0f, 11.5);
    EXPECT_DOUBLE_EQ(lower.heldAt(), 10.0);
    EXPECT_DOUBLE_EQ(lower.displayed(12.0, true, -60.0f), -15.0);

    for (float cleared : {-90.0f, NaN}) {
        LoudnessHold hold;
        hold.observe(true, -3.0f, 10.0);
        hold.observe(true, cleared, 10.2);
        EXPECT_DOUBLE_EQ(hold.heldPeak(), -96.0);
    }
    LoudnessHold stopped;
    stopped.observe(true, -3.0f, 10.0);
    stopped.observe(false, -2.0f, 10.2);
    EXPECT_DOUBLE_EQ(stopped.heldPeak(), -96.0);
}

TEST(LoudnessBarEaseTest, GlidesLinearlyFromWhereTheBarIs) {
    // Short term: 0.12 s. From −30 to −18 started at 10: a quarter of the way at 10.03 (−27),
    // half at 10.06 (−24), there at 10.12 and exactly there after it.
    LoudnessBarEase ease(LoudnessBarEase::SHORT_TERM_SECONDS);
    ease.setTarget(-30.0, 9.0, false);  // the first value jumps
    EXPECT_DOUBLE_EQ(ease.valueAt(9.0), -30.0);
    EXPECT_FALSE(ease.moving(9.0));
    ease.setTarget(-18.0, 10.0, false);
    EXPECT_NEAR(ease.valueAt(10.03), -27.0, 1e-9);
    EXPECT_NEAR(ease.valueAt(10.06), -24.0, 1e-9);
    EXPECT_TRUE(ease.moving(10.06));
    EXPECT_NEAR(ease.valueAt(10.12), -18.0, 1e-9);
    EXPECT_DOUBLE_EQ(ease.valueAt(10.121), -18.0);
    EXPECT_DOUBLE_EQ(ease.valueAt(11.0), -18.0);
    EXPECT_FALSE(ease.moving(10.121));

    // A new value mid-glide turns from the drawn −24 with no jump: −24 → −36 over 0.12 s from
    // 10.06, a third of the way (−28) at 10.10.
    LoudnessBarEase turn(LoudnessBarEase::SHORT_TERM_SECONDS);
    turn.setTarget(-30.0, 9.0, false);
    turn.setTarget(-18.0, 10.0, false);
    turn.setTarget(-36.0, 10.06, false);
    EXPECT_NEAR(turn.valueAt(10.06), -24.0, 1e-9);
    EXPECT_NEAR(turn.valueAt(10.10), -28.0, 1e-9);
    // The same target again does not restart the glide.
    turn.setTarget(-36.0, 10.10, false);
    EXPECT_NEAR(turn.valueAt(10.12), -30.0, 1e-9);

    // True peak: 0.1 s. −96 → −6 half way at 0.05 s (−51).
    LoudnessBarEase peak(LoudnessBarEase::TRUE_PEAK_SECONDS);
    peak.setTarget(-96.0, 0.0, false);
    peak.setTarget(-6.0, 1.0, false);
    EXPECT_NEAR(peak.valueAt(1.05), -51.0, 1e-9);
    EXPECT_DOUBLE_EQ(peak.valueAt(1.1), -6.0);
}

TEST(LoudnessBarEaseTest, ReducedMotionAndValuesThatAreNotFiniteJump) {
    struct Case {
        const char* name;
        double from, to;
        bool reduceMotion;
        double expectedAtStart;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{"reduced motion", -30.0, -18.0, true, -18.0},
                          Case{"to NaN", -30.0, nan, false, nan},
                          Case{"from NaN", nan, -18.0, false, -18.0}}) {
        SCOPED_TRACE(c.name);
        LoudnessBarEase ease(LoudnessBarEase::SHORT_TERM_SECONDS);
        ease.setTarget(c.from, 1.0, false);
        ease.setTarget(c.to, 2.0, c.reduceMotion);
        const double v = ease.valueAt(2.0);
        if (std::isnan(c.expectedAtStart)) {
            EXPECT_TRUE(std::isnan(v));
        } else {
            EXPECT_DOUBLE_EQ(v, c.expectedAtStart);
        }
        EXPECT_FALSE(ease.moving(2.0));
    }
}

// ---- The bar's pixels ----

class LoudnessMeterTrackTest : public testing::ViewTest {};

QColor rgb(const kit::Rgba& c) { return c.toQColor(); }

// A new reading repaints the number alone; what is then on screen is what a full repaint of the
// readout draws, in both layouts, also when the reading outgrows its frame or starts to warn.
TEST_F(LoudnessMeterTrackTest, ANewReadingOnScreenMatchesAFullRepaint) {
    for (const bool large : {false, true}) {
        QWidget window;
        auto* readout = new LoudnessReadout(QStringLiteral("Short-term"), QStringLiteral("LUFS"), false, large, &window);
        readout->move(4, 4);
        readout->resize(readout->sizeHint());
        show(window, readout->sizeHint() + QSize(8, 8));
        readout->setValue(QStringLiteral("-14.2"), false);
        QApplication::processEvents();
        for (const auto& [text, warns] : std::vector<std::pair<QString, bool>>{
                 {QStringLiteral("-9.8"), false}, {QStringLiteral("-23.6"), false}, {QStringLiteral("-123456.7"), false},
                 {QStringLiteral("-1.0"), true}, {QStringLiteral("-2.5"), true}}) {
            readout->setValue(text, warns);
            QApplication::processEvents();
            EXPECT_TRUE(testing::screenMatchesFullRepaint(window)) << text.toStdString() << (large ? " large" : " inline");
        }
    }
}

TEST_F(LoudnessMeterTrackTest, ZonesMarkerAndHoldAsProbed) {
    LoudnessMeterTrack track;
    LoudnessTrackFields f;
    f.upper = 6;
    f.marker = -1;  // marker at x 470, 0 dB at 480
    f.peak = true;
    f.ticks = {-48, -24, 0, 6};
    track.setFields(f);
    show(track, QSize(540, 31));
    EXPECT_EQ(track.height(), 31);

    // Nothing measured: the track's own light tint only, the marker line still drawn.
    const QImage empty = grab(track, "empty").convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(testing::near(probe(empty, 100, 8), QColor(255, 255, 255, 31), 3));
    EXPECT_GT(probe(empty, 470, 8).alpha(), 60);  // the marker line over the track
    EXPECT_GT(probe(empty, 470, 1).alpha(), 100);  // triangle
    // No fill anywhere: the track stays grey (equal channels) left of the marker.
    const testing::RegionStats track0 = testing::regionStats(empty, QRect(0, 5, 460, 6));
    EXPECT_EQ(track0.min[0], track0.min[1]);
    EXPECT_EQ(track0.min[1], track0.min[2]);

    // Between the ceiling and 0 dB: green up to the marker, amber beyond it.
    f.value = -0.5;  // fill to x 475
    track.setFields(f);
    const QImage amber = grab(track, "amber").convertToFormat(QImage::Format_ARGB32);
    const QColor green = probe(amber, 400, 8);
    EXPECT_GT(green.green(), green.red() + 60);
    EXPECT_TRUE(testing::near(probe(amber, 473, 8), rgb(kit::Theme::meterWarn), 3));
    EXPECT_TRUE(testing::near(probe(amber, 478, 8), QColor(255, 255, 255, 31), 3));  // beyond the fill

    // Above 0 dB: amber between the ceiling and 0 dB, red beyond 0 dB.
    f.value = 3;  // fill to x 510
    track.setFields(f);
    const QImage red = grab(track, "red").convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(testing::near(probe(red, 475, 8), rgb(kit::Theme::meterWarn), 3));
    EXPECT_TRUE(testing::near(probe(red, 495, 8), QColor(255, 59, 48), 4));
    EXPECT_TRUE(testing::near(probe(red, 520, 8), QColor(255, 255, 255, 31), 3));

    // A hold at −12 draws a 2-point mark at x 359…361, above and below the track.
    f.value = -30;
    f.held = -12;
    track.setFields(f);
    const QImage held = grab(track, "held").convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(probe(held, 360, 3).alpha(), 150);
    EXPECT_EQ(probe(held, 355, 3).alpha(), 0);
    f.held = -48;
    track.setFields(f);
    EXPECT_EQ(testing::regionStats(grab(track, "held48"), QRect(0, 3, 540, 1)).max[3], 0);

    // Without ticks: 14 high.
    f.ticks.clear();
    track.setFields(f);
    EXPECT_EQ(track.height(), 14);
}

// What a new value or hold repaints, in a bar 540 wide up to +6 (10 points a dB from −48): the
// filled span to the longer fill's end and a pixel, the hold mark 2 points either side of its
// centre, both in rows 3 to 12; nothing when neither moved.
TEST_F(LoudnessMeterTrackTest, AValueChangeRepaintsTheFilledSpanAndTheHoldMark) {
    const auto fields = [](double value, double held, bool peak) {
        LoudnessTrackFields f;
        f.value = value;
        f.held = held;
        f.upper = 6;
        f.marker = -1;
        f.peak = peak;
        return f;
    };
    struct Case {
        const char* what;
        LoudnessTrackFields from, to;
        QRect dirty;
    };
    const Case cases[] = {
        {"rising from x 180 to 280", fields(-30, -96, false), fields(-20, -96, false), QRect(0, 3, 281, 10)},
        {"falling from x 280 to 180", fields(-20, -96, false), fields(-30, -96, false), QRect(0, 3, 281, 10)},
        {"a fill ending inside a pixel", fields(-30.05, -96, false), fields(-30, -96, false), QRect(0, 3, 181, 10)},
        {"below the floor both times", fields(-60, -96, false), fields(-70, -96, false), QRect()},
        {"beyond the top both times", fields(7, -96, false), fields(9, -96, false), QRect()},
        {"a hold alone, x 360 to 380", fields(-30, -12, true), fields(-30, -10, true), QRect(358, 3, 24, 10)},
        {"a hold appearing at x 360", fields(-30, -96, true), fields(-30, -12, true), QRect(358, 3, 4, 10)},
        {"a hold at the right end, kept inside", fields(-30, -96, true), fields(-30, 6, true), QRect(537, 3, 3, 10)},
        {"a short-term bar draws no hold", fields(-30, -96, false), fields(-30, -12, false), QRect()},
        {"value and hold", fields(-30, -12, true), fields(-29, -11, true), QRect(0, 3, 372, 10)},
    };
    for (const Case& c : cases) EXPECT_EQ(LoudnessMeterTrack::valueChange(c.from, c.to, 540), c.dirty) << c.what;
}

// A grounded bar repaints only what a new value or hold changes: what is then on screen is what
// a full repaint draws, rising, falling, with the hold moving and the fill beyond the ceiling.
TEST_F(LoudnessMeterTrackTest, ANewValueOnScreenMatchesAFullRepaint) {
    QWidget window;
    auto* track = new LoudnessMeterTrack(&window);
    const auto ground = [](QPainter& painter, const QRegion& region) {
        QLinearGradient across(0, 0, 540, 0);
        across.setColorAt(0, QColor(20, 30, 60));
        across.setColorAt(1, QColor(90, 40, 20));
        for (const QRect& rect : region) painter.fillRect(rect, across);
    };
    track->setGround(ground);
    LoudnessTrackFields f;
    f.upper = 6;
    f.marker = -1;
    f.peak = true;
    track->setFields(f);
    track->setGeometry(0, 0, 540, 14);
    show(window, QSize(540, 14));
    const std::pair<double, double> steps[] = {{-30, -30}, {-12.3, -12.3}, {-25.7, -12.3}, {-0.4, -0.4},
                                               {2.5, 2.5},   {-40, 2.5},     {-60, -1.5},    {-33.3, -20}};
    for (const auto& [value, held] : steps) {
        f.value = value;
        f.held = held;
        track->setFields(f);
        QApplication::processEvents();
        EXPECT_TRUE(testing::screenMatchesFullRepaint(window)) << "value " << value << " hold " << held;
    }
}

// A bar keeping its empty track over a keyed ground shows, frame after frame, what a bar without
// a ground draws over a host that paints that ground; a new key lays the new ground under it, and
// a repaint reaching below the bar's rows takes the ground there from the host.
TEST_F(LoudnessMeterTrackTest, AKeptEmptyTrackShowsTheHostsGroundUnderTheTrack) {
    struct Ground {
        QColor from{20, 30, 60}, to{90, 40, 20};
        void paint(QPainter& painter, const QRegion& region) const {
            // Across and down, so that a row or column out of place shows.
            QLinearGradient diagonal(0, 0, 540, 31);
            diagonal.setColorAt(0, from);
            diagonal.setColorAt(1, to);
            for (const QRect& rect : region) painter.fillRect(rect, diagonal);
        }
    };
    struct Host final : QWidget {
        const Ground* ground = nullptr;
        void paintEvent(QPaintEvent* event) override {
            QPainter painter(this);
            ground->paint(painter, event->region());
        }
    };
    Ground ground;
    qint64 version = 1;
    QWidget window;
    auto* kept = new LoudnessMeterTrack(&window);
    kept->setGround([&ground](QPainter& painter, const QRegion& region) { ground.paint(painter, region); },
                    [&version] { return LoudnessGroundKey{version, QPoint()}; });
    Host host;
    host.ground = &ground;
    auto* plain = new LoudnessMeterTrack(&host);
    LoudnessTrackFields f;
    f.upper = 6;
    f.marker = -1;
    f.peak = true;
    f.ticks = {-48, -24, 0, 6};
    for (LoudnessMeterTrack* track : {kept, plain}) {
        track->setFields(f);
        track->setGeometry(0, 0, 540, 31);
    }
    show(window, QSize(540, 31));
    host.resize(540, 31);
    const auto onScreen = [&window] {
        return QGuiApplication::primaryScreen()->grabWindow(window.winId(), 0, 0, 540, 31).toImage().convertToFormat(
            QImage::Format_ARGB32);
    };
    const auto reference = [&host] { return host.grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    QApplication::processEvents();
    EXPECT_TRUE(onScreen() == reference()) << "first frame";
    const std::pair<double, double> steps[] = {{-30, -30}, {-12.3, -12.3}, {-25.7, -12.3}, {-0.4, -0.4},
                                               {2.5, 2.5},   {-40, 2.5},     {-60, -1.5},    {-33.3, -20}};
    for (const auto& [value, held] : steps) {
        f.value = value;
        f.held = held;
        kept->setFields(f);
        plain->setFields(f);
        QApplication::processEvents();
        EXPECT_TRUE(onScreen() == reference()) << "value " << value << " hold " << held;
    }
    ground.from = QColor(200, 190, 170);
    ground.to = QColor(10, 120, 140);
    ++version;
    kept->update();
    QApplication::processEvents();
    EXPECT_TRUE(onScreen() == reference()) << "a new ground";
    EXPECT_TRUE(testing::screenMatchesFullRepaint(window)) << "a new ground";
}

// A readout keeping the frames of its last numbers over a keyed ground shows, reading after
// reading (numbers new, shown again, warning, back), what a readout without a ground draws over a
// host that paints that ground; a new key lays the new ground under a number shown before.
TEST_F(LoudnessMeterTrackTest, KeptNumbersShowTheHostsGroundUnderTheReading) {
    // A kept picture, as a console lays under its meter: the same pixels wherever it is copied.
    struct Ground {
        QImage picture;
        void paintPicture(QColor from, QColor to) {
            picture = QImage(200, 60, QImage::Format_RGB32);
            QPainter painter(&picture);
            QLinearGradient diagonal(0, 0, 200, 60);
            diagonal.setColorAt(0, from);
            diagonal.setColorAt(1, to);
            painter.fillRect(picture.rect(), diagonal);
        }
        void paint(QPainter& painter, const QRegion& region) const {
            for (const QRect& rect : region) painter.drawImage(rect, picture, rect);
        }
    };
    struct Host final : QWidget {
        const Ground* ground = nullptr;
        void paintEvent(QPaintEvent* event) override {
            QPainter painter(this);
            ground->paint(painter, event->region());
        }
    };
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "inline");
        Ground ground;
        ground.paintPicture(QColor(20, 30, 60), QColor(90, 40, 20));
        qint64 version = 1;
        QWidget window;
        auto* kept = new LoudnessReadout(QStringLiteral("Short term"), QStringLiteral("LUFS"), false, large, &window);
        kept->setGround([&ground](QPainter& painter, const QRegion& region) { ground.paint(painter, region); },
                        [&version] { return LoudnessGroundKey{version, QPoint()}; });
        Host host;
        host.ground = &ground;
        auto* plain = new LoudnessReadout(QStringLiteral("Short term"), QStringLiteral("LUFS"), false, large, &host);
        const QSize size = kept->sizeHint();
        kept->setGeometry(QRect(QPoint(), size));
        plain->setGeometry(QRect(QPoint(), size));
        show(window, size);
        host.resize(size);
        const auto onScreen = [&window, size] {
            return QGuiApplication::primaryScreen()
                ->grabWindow(window.winId(), 0, 0, size.width(), size.height())
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        };
        const auto reference = [&host] { return host.grab().toImage().convertToFormat(QImage::Format_ARGB32); };
        const auto show = [&](const char* text, bool warns) {
            kept->setValue(QString::fromLatin1(text), warns);
            plain->setValue(QString::fromLatin1(text), warns);
            QApplication::processEvents();
            EXPECT_TRUE(onScreen() == reference()) << text << (warns ? " warning" : "");
        };
        for (const auto& [text, warns] : std::vector<std::pair<const char*, bool>>{{"-14.2", false},
                                                                                   {"-9.8", false},
                                                                                   {"-14.2", false},
                                                                                   {"-23.6", false},
                                                                                   {"-9.8", false},
                                                                                   {"-1.0", true},
                                                                                   {"-9.8", true},
                                                                                   {"-9.8", false},
                                                                                   {"-123456.7", false},
                                                                                   {"-14.2", false}})
            show(text, warns);
        ground.paintPicture(QColor(200, 190, 170), QColor(10, 120, 140));
        ++version;
        kept->update();
        plain->update();
        QApplication::processEvents();
        show("-23.6", false);
        EXPECT_TRUE(testing::screenMatchesFullRepaint(window));
    }
}

// A readout is one accessible element named by its title; its description is the number with
// the unit and, over the ceiling, the warning, as shown now.
TEST_F(LoudnessMeterTrackTest, AReadoutDescribesTheNumberItShows) {
    LoudnessReadout readout(QStringLiteral("True peak"), QStringLiteral("dBTP"), false, false);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&readout);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name).toStdString(), "True peak");
    EXPECT_EQ(element->text(QAccessible::Description), QStringLiteral("\u2014 dBTP"));
    readout.setValue(QStringLiteral("-3.2"), false);
    EXPECT_EQ(element->text(QAccessible::Description).toStdString(), "-3.2 dBTP");
    readout.setValue(QStringLiteral("0.4"), true);
    EXPECT_EQ(element->text(QAccessible::Description).toStdString(), "0.4 dBTP, over the ceiling");
    readout.setValue(QStringLiteral("0.4"), false);
    EXPECT_EQ(element->text(QAccessible::Description).toStdString(), "0.4 dBTP");
}

// ---- The meter ----

class WaveformLoudnessMeterTest : public testing::ViewTest {
protected:
    double clock = 100.0;
    std::function<double()> fakeClock() {
        return [this] { return clock; };
    }
};

TEST(WaveformLoudnessMeterLayout, PlacementChoosesTheLayout) {
    using L = WaveformLoudnessMeter::Layout;
    struct Case {
        bool compact, console, details;
        L layout;
    };
    for (const Case c : {Case{true, false, true, L::compact}, Case{true, true, false, L::essential},
                         Case{true, true, true, L::compact}, Case{false, false, true, L::expanded},
                         Case{false, true, false, L::essential}})
        EXPECT_EQ(WaveformLoudnessMeter::chooseLayout(c.compact, c.console, c.details), c.layout);
}

TEST_F(WaveformLoudnessMeterTest, NothingPlayingShowsDashesEmptyBarsAndMarkers) {
    FakeLoudness readings;
    readings.shortTerm = -12;
    readings.integrated = -13;
    readings.truePeak = -2;  // stale values the engine still holds
    WaveformLoudnessMeter meter(nullptr, fakeClock());
    meter.setPlacement(false, false, true);
    meter.setTarget(-14);
    meter.setCeiling(-1);
    meter.setReadings(&readings);
    show(meter, QSize(900, 120));
    EXPECT_EQ(meter.shortTermReadout()->text(), DASH);
    EXPECT_EQ(meter.integratedReadout()->text(), DASH);
    EXPECT_EQ(meter.truePeakReadout()->text(), DASH);
    EXPECT_EQ(meter.shortTermTrack()->fields().value, -96.0);
    EXPECT_EQ(meter.truePeakTrack()->fields().value, -96.0);
    EXPECT_FALSE(meter.truePeakTrack()->geometry().holdX);
    EXPECT_EQ(meter.shortTermTrack()->fields().marker, -14.0);
    EXPECT_EQ(meter.truePeakTrack()->fields().marker, -1.0);
    EXPECT_EQ(meter.statusLabel()->text(), QStringLiteral("Mastered \u00b7 Play to measure"));
    EXPECT_TRUE(meter.captionTexts().contains(QStringLiteral("1 s peak hold")));
    EXPECT_TRUE(meter.captionTexts().contains(QStringLiteral("Target -14.0 LUFS")));
    EXPECT_TRUE(meter.captionTexts().contains(QStringLiteral("Ceiling -1.0 dBTP")));
    EXPECT_FALSE(meter.truePeakFramesRunning());
    EXPECT_TRUE(meter.expandedInRow());

    readings.source(true, false);
    EXPECT_EQ(meter.statusLabel()->text(), QStringLiteral("Reference \u00b7 Unavailable"));
    EXPECT_EQ(meter.accessibleName(), QStringLiteral("Reference playback loudness"));
    readings.source(false, false);
    EXPECT_EQ(meter.statusLabel()->text(), QStringLiteral("Original \u00b7 Play to measure"));

    readings.play(true);
    EXPECT_EQ(meter.statusLabel()->text(), QStringLiteral("Original"));
    EXPECT_EQ(meter.shortTermReadout()->text(), QStringLiteral("-12.0"));
    EXPECT_EQ(meter.integratedReadout()->text(), QStringLiteral("-13.0"));
    EXPECT_TRUE(meter.truePeakFramesRunning());
    readings.play(false);
    EXPECT_FALSE(meter.truePeakFramesRunning());

    meter.resize(600, 200);
    EXPECT_FALSE(meter.expandedInRow());
}

TEST_F(WaveformLoudnessMeterTest, OnlyTheTruePeakWarnsAndOnlyBeyondTheMargin) {
    FakeLoudness readings;
    readings.available = true;
    WaveformLoudnessMeter meter(nullptr, fakeClock());
    meter.setCeiling(-1);
    meter.setReadings(&readings);
    show(meter, QSize(700, 60));
    readings.loudness(2.0f, 1.0f);  // loud, but loudness readouts never warn
    readings.peak(-0.95f);
    EXPECT_FALSE(meter.truePeakReadout()->warns());
    EXPECT_FALSE(meter.shortTermReadout()->warns());
    EXPECT_FALSE(meter.integratedReadout()->warns());
    readings.peak(-0.9f);
    EXPECT_TRUE(meter.truePeakReadout()->warns());
    EXPECT_EQ(meter.truePeakReadout()->text(), QStringLiteral("-0.9"));
    const QImage image = grab(meter, "warning");
    // The number is drawn in the warning ink somewhere in its readout.
    const QRect box(meter.truePeakReadout()->mapTo(&meter, QPoint(0, 0)), meter.truePeakReadout()->size());
    bool amberFound = false;
    for (int y = box.top(); y <= box.bottom() && !amberFound; ++y)
        for (int x = box.left(); x <= box.right() && !amberFound; ++x)
            amberFound = testing::near(probe(image, x, y), kit::Theme::Semantic::warningInk.resolve(kit::ColorScheme::dark), 12) &&
                         probe(image, x, y).alpha() > 200;
    EXPECT_TRUE(amberFound);
}

TEST_F(WaveformLoudnessMeterTest, HoldFollowsTheClockAndASourceSwitchClearsIt) {
    FakeLoudness readings;
    readings.available = true;
    WaveformLoudnessMeter meter(nullptr, fakeClock());
    meter.setReadings(&readings);
    show(meter, QSize(900, 120));
    readings.peak(-3.0f);
    readings.truePeak = -40.0f;  // the reading falls without a change signal yet
    clock = 100.9;
    meter.truePeakFrame();
    EXPECT_DOUBLE_EQ(meter.truePeakTrack()->fields().held, -3.0);
    clock = 101.5;
    meter.truePeakFrame();
    EXPECT_DOUBLE_EQ(meter.truePeakTrack()->fields().held, -9.0);

    readings.source(false, false);  // mastered → original
    EXPECT_DOUBLE_EQ(meter.hold().heldPeak(), -96.0);
    EXPECT_DOUBLE_EQ(meter.truePeakTrack()->fields().held, -40.0);  // the current reading only
}

TEST_F(WaveformLoudnessMeterTest, BarsGlideWhileNumbersJumpAndFramesStopOnceSettled) {
    FakeLoudness readings;
    readings.available = true;
    readings.shortTerm = -30;
    readings.truePeak = -20;
    WaveformLoudnessMeter meter(nullptr, fakeClock());
    meter.setReadings(&readings);
    show(meter, QSize(900, 120));
    EXPECT_DOUBLE_EQ(meter.shortTermTrack()->fields().value, -30.0);

    readings.loudness(-18, -20);  // at 100: the bar starts gliding, the number is already there
    EXPECT_EQ(meter.shortTermReadout()->text(), QStringLiteral("-18.0"));
    EXPECT_DOUBLE_EQ(meter.shortTermTrack()->fields().value, -30.0);
    clock = 100.06;
    meter.truePeakFrame();
    EXPECT_NEAR(meter.shortTermTrack()->fields().value, -24.0, 1e-9);
    readings.peak(-10);  // at 100.06: true peak −20 → −10 over 0.1 s
    clock = 100.11;
    meter.truePeakFrame();
    EXPECT_NEAR(meter.truePeakTrack()->fields().value, -15.0, 1e-9);

    // Stopping: both bars glide down to empty, the frames end once they are there.
    clock = 101.0;
    readings.play(false);
    EXPECT_TRUE(meter.truePeakFramesRunning());
    clock = 101.2;
    meter.truePeakFrame();
    EXPECT_DOUBLE_EQ(meter.shortTermTrack()->fields().value, -96.0);
    EXPECT_DOUBLE_EQ(meter.truePeakTrack()->fields().value, -96.0);
    EXPECT_FALSE(meter.truePeakFramesRunning());

    // Reduced motion: the bar jumps.
    kit::ThemeState::instance().setReduceMotion(true);
    readings.play(true);
    readings.loudness(-12, -14);
    EXPECT_DOUBLE_EQ(meter.shortTermTrack()->fields().value, -12.0);
    kit::ThemeState::instance().setReduceMotion(false);
}

TEST_F(WaveformLoudnessMeterTest, LayoutsCarryTheirParts) {
    FakeLoudness readings;
    WaveformLoudnessMeter meter(nullptr, fakeClock());
    meter.setReadings(&readings);
    meter.setPlacement(true, true, false);
    EXPECT_EQ(meter.layoutChoice(), WaveformLoudnessMeter::Layout::essential);
    EXPECT_EQ(meter.integratedReadout(), nullptr);
    EXPECT_EQ(meter.resetButton(), nullptr);
    EXPECT_TRUE(meter.truePeakTrack()->fields().ticks.empty());
    EXPECT_EQ(meter.truePeakTrack()->height(), 14);

    meter.setPlacement(true, true, true);
    EXPECT_EQ(meter.layoutChoice(), WaveformLoudnessMeter::Layout::compact);
    ASSERT_NE(meter.integratedReadout(), nullptr);
    EXPECT_EQ(meter.shortTermReadout()->title(), QStringLiteral("Live \u00b7 Short term"));

    meter.setPlacement(true, false, true);
    EXPECT_EQ(meter.truePeakTrack()->fields().ticks, (std::vector<double>{-48, -24, 0, 6}));
    EXPECT_EQ(meter.shortTermTrack()->fields().ticks, (std::vector<double>{-48, -24, -12, 0}));
    EXPECT_EQ(meter.truePeakTrack()->height(), 31);
}

TEST_F(WaveformLoudnessMeterTest, ResetAsksTheEngineOnceAndDropsTheHold) {
    FakeLoudness readings;
    readings.available = true;
    WaveformLoudnessMeter meter(nullptr, fakeClock());
    meter.setReadings(&readings);
    readings.peak(-3.0f);
    ASSERT_NE(meter.resetButton(), nullptr);
    EXPECT_EQ(meter.resetButton()->accessibleName(), QStringLiteral("Reset playback loudness measurements"));
    meter.resetButton()->click();
    EXPECT_EQ(readings.resets, 1);
    EXPECT_DOUBLE_EQ(meter.hold().heldPeak(), -96.0);
}

// Out of sight the meter takes no readings but its peak hold, so that the hold it shows when back
// is the one a meter in sight all along would show; back in sight, the bars stand at once at the
// readings of that moment. Each placement is taken on each side of an edge of sight.
TEST_F(WaveformLoudnessMeterTest, OutOfSightOnlyTheHoldObservesAndBackTheBarsStandAtTheReadings) {
    constexpr int VIEWPORT = 300, HEIGHT = 60;
    for (const testing::Placement& place : testing::placementsAroundTheEdges(VIEWPORT, HEIGHT)) {
        SCOPED_TRACE(place.name);
        clock = 100.0;
        FakeLoudness readings;
        readings.available = true;
        readings.shortTerm = -30;
        readings.truePeak = -20;
        testing::ScrolledPlacement page(900, VIEWPORT, place.top, place.band);
        auto* meter = new WaveformLoudnessMeter(page.content(), fakeClock());
        meter->setReadings(&readings);
        page.place(meter, 900, HEIGHT);
        show(page.window, page.window.size());
        if (place.hidden) meter->hide();
        QApplication::processEvents();

        readings.loudness(-18, -20);
        readings.peak(-3);
        EXPECT_DOUBLE_EQ(meter->hold().heldPeak(), -3.0);
        EXPECT_EQ(meter->shortTermReadout()->text(), place.onScreen ? QStringLiteral("-18.0") : QStringLiteral("-30.0"));
        EXPECT_EQ(meter->truePeakReadout()->text(), place.onScreen ? QStringLiteral("-3.0") : QStringLiteral("-20.0"));
        EXPECT_EQ(meter->truePeakFramesRunning(), place.onScreen);
        if (place.onScreen) continue;

        clock = 100.5;
        readings.truePeak = -25.0f;  // lower than the hold: the hold still stands at half a second
        page.scrollTo(100);
        page.uncover();
        meter->show();
        QApplication::processEvents();
        EXPECT_EQ(meter->shortTermReadout()->text(), QStringLiteral("-18.0"));
        EXPECT_DOUBLE_EQ(meter->shortTermTrack()->fields().value, -18.0);
        EXPECT_DOUBLE_EQ(meter->truePeakTrack()->fields().value, -25.0);
        EXPECT_DOUBLE_EQ(meter->truePeakTrack()->fields().held, -3.0);
        EXPECT_TRUE(meter->truePeakFramesRunning());

        // Hidden again, its frames stop in the same turn.
        meter->hide();
        EXPECT_FALSE(meter->truePeakFramesRunning());
    }
}

}  // namespace loudness_meter_test
}  // namespace velmar::ui::viz
