// The fade envelope overlay: what it draws (nothing for a song without length, shading and curves
// otherwise), where its six handles sit, the drag threshold, the limits of each drag, the curve
// handles' heights and the handles' tips and labels.
#include "ui/kit/fade_envelope_overlay.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

#include "ui/kit/tooltips.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace fade_envelope_overlay_test {

using Handle = FadeEnvelopeOverlay::Handle;
using testing::probe;
using testing::regionStats;

class FadeEnvelopeOverlayTest : public testing::ViewTest {};

constexpr QSize FADE_TEST_SIZE{600, 120};

// Sends a press at the handle's centre, moves by each step (overlay points, from the press) and
// releases.
void fade_test_drag(FadeEnvelopeOverlay& overlay, Handle which, const std::vector<QPointF>& steps) {
    QWidget* handle = overlay.handle(which);
    const QPointF local(handle->width() / 2.0, handle->height() / 2.0);
    const QPointF global = handle->mapToGlobal(local);
    const auto send = [&](QEvent::Type type, QPointF offset) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local + offset, global + offset, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, {0, 0});
    for (const QPointF& step : steps) send(QEvent::MouseMove, step);
    send(QEvent::MouseButtonRelease, steps.empty() ? QPointF() : steps.back());
}

struct FadeTestRecorder {
    int started = 0;
    std::vector<std::pair<Handle, double>> edits;
    explicit FadeTestRecorder(FadeEnvelopeOverlay& overlay) {
        QObject::connect(&overlay, &FadeEnvelopeOverlay::editStarted, [this] { ++started; });
        QObject::connect(&overlay, &FadeEnvelopeOverlay::valueEdited,
                         [this](Handle h, double v) { edits.emplace_back(h, v); });
    }
};

// The overlay's own drawing, without its handles.
QImage fade_test_drawing(FadeEnvelopeOverlay& overlay) {
    QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    overlay.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

TEST_F(FadeEnvelopeOverlayTest, ASongWithoutLengthDrawsNothingButPlacesTheHandles) {
    FadeEnvelopeOverlay overlay;
    overlay.setEnvelope({5, 5, 0, 0, 2, 2});
    show(overlay, FADE_TEST_SIZE);
    EXPECT_EQ(regionStats(fade_test_drawing(overlay), overlay.rect()).max[3], 0);
    for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(overlay.handle(static_cast<Handle>(i))->geometry().isValid());

    // Neither trimmed nor faded: the fade handles near the top corners, the trims near the bottom ones.
    overlay.setDuration(180);
    overlay.setEnvelope({});
    const double w = FADE_TEST_SIZE.width();
    const double h = FADE_TEST_SIZE.height();
    EXPECT_EQ(overlay.handleCentre(Handle::fadeIn), QPointF(5, 8));
    EXPECT_EQ(overlay.handleCentre(Handle::fadeOut), QPointF(w - 5, 8));
    EXPECT_EQ(overlay.handleCentre(Handle::trimStart), QPointF(7, h - 11));
    EXPECT_EQ(overlay.handleCentre(Handle::trimEnd), QPointF(w - 7, h - 11));
    EXPECT_FALSE(overlay.handle(Handle::fadeInCurve)->isVisible());
    EXPECT_NEAR(overlay.handle(Handle::fadeIn)->geometry().center().x(), 5, 1);
    // The trim handles' labels stay whole inside the overlay at both ends; in the middle a trim
    // handle is centred on its point.
    EXPECT_GE(overlay.handle(Handle::trimStart)->geometry().left(), 0);
    EXPECT_LE(overlay.handle(Handle::trimEnd)->geometry().right(), overlay.rect().right());
    overlay.setEnvelope({0, 0, 0, 0, 60, 60});
    EXPECT_NEAR(overlay.handle(Handle::trimStart)->geometry().center().x(), w / 3, 1);
    EXPECT_NEAR(overlay.handle(Handle::trimEnd)->geometry().center().x(), 2 * w / 3, 1);
}

TEST_F(FadeEnvelopeOverlayTest, TrimsAreShadedAndFadesFilledUnderTheirCurves) {
    FadeEnvelopeOverlay overlay;
    overlay.setDuration(60);  // 10 points a second
    overlay.setEnvelope({10, 0, 0, 0, 6, 0});
    show(overlay, FADE_TEST_SIZE);
    const QImage image = fade_test_drawing(overlay);
    // The first 6 s (60 points) are shaded black at 0.54.
    const QColor shade = probe(image, 30, 60);
    EXPECT_NEAR(shade.alpha(), 0.54 * 255, 2);
    EXPECT_LT(shade.red(), 5);
    // The fade-in spans 60…160 points; its triangle is tinted near its top-left corner, and the
    // curve (equal power) passes t = 0.5 at y = H·(1 − √½).
    EXPECT_NEAR(probe(image, 64, 10).alpha(), 0.12 * 255, 3);
    const int curveY = static_cast<int>(std::round(120 * (1 - std::sqrt(0.5))));
    EXPECT_GT(regionStats(image, QRect(109, curveY - 1, 3, 3)).max[3], 150);
    // Past the fade nothing is drawn.
    EXPECT_EQ(probe(image, 300, 60).alpha(), 0);
}

TEST_F(FadeEnvelopeOverlayTest, ADragBelowTenPointsChangesNothing) {
    FadeEnvelopeOverlay overlay;
    overlay.setDuration(60);
    overlay.setEnvelope({10, 0, 0, 0, 0, 0});
    show(overlay, FADE_TEST_SIZE);
    FadeTestRecorder recorder(overlay);
    fade_test_drag(overlay, Handle::fadeIn, {{5, 0}, {9, 0}});
    EXPECT_EQ(recorder.started, 0);
    EXPECT_TRUE(recorder.edits.empty());
    // 12 points: one begin, before the first change; 12 points are 1.2 s on this overlay.
    fade_test_drag(overlay, Handle::fadeIn, {{6, 0}, {12, 0}, {20, 0}});
    EXPECT_EQ(recorder.started, 1);
    ASSERT_EQ(recorder.edits.size(), 2u);
    EXPECT_NEAR(recorder.edits[0].second, 11.2, 1e-9);
    EXPECT_NEAR(overlay.envelope().fadeIn, 12.0, 1e-9);
}

TEST_F(FadeEnvelopeOverlayTest, EachDragStopsAtItsLimits) {
    struct Case {
        const char* name;
        double duration;
        FadeEnvelope start;
        Handle handle;
        QPointF drag;
        double expected;
    };
    // 600 points wide: on a 180 s song one point is 0.3 s.
    const Case cases[] = {
        {"fade-in of 40 s on 3 minutes", 180, {}, Handle::fadeIn, {134, 0}, 30.0},
        {"fade-in where 10 s are kept", 180, {0, 0, 0, 0, 100, 70}, Handle::fadeIn, {300, 0}, 10.0},
        {"fade-out grows to the left", 180, {}, Handle::fadeOut, {-50, 0}, 15.0},
        {"fade-out never below 0", 180, {0, 3, 0, 0, 0, 0}, Handle::fadeOut, {200, 0}, 0.0},
        {"trim start leaves 0.1 s", 180, {0, 0, 0, 0, 0, 20}, Handle::trimStart, {900, 0}, 159.9},
        {"trim end leaves 0.1 s", 180, {0, 0, 0, 0, 30, 0}, Handle::trimEnd, {-900, 0}, 149.9},
        {"trim start when the other trim leaves nothing", 10, {0, 0, 0, 0, 0, 9.95}, Handle::trimStart, {300, 0}, 0.0},
        {"curve down by H / 2.4", 180, {20, 0, 0, 0, 0, 0}, Handle::fadeInCurve, {0, 50}, 1.0},
        {"curve limited to -1", 180, {0, 20, 0, -0.5, 0, 0}, Handle::fadeOutCurve, {0, -200}, -1.0},
    };
    for (const Case& c : cases) {
        FadeEnvelopeOverlay overlay;
        overlay.setDuration(c.duration);
        overlay.setEnvelope(c.start);
        show(overlay, FADE_TEST_SIZE);
        FadeTestRecorder recorder(overlay);
        fade_test_drag(overlay, c.handle, {c.drag / 2, c.drag});
        ASSERT_FALSE(recorder.edits.empty()) << c.name;
        EXPECT_EQ(recorder.edits.back().first, c.handle) << c.name;
        EXPECT_NEAR(recorder.edits.back().second, c.expected, 1e-9) << c.name;
        EXPECT_EQ(recorder.started, 1) << c.name;
    }
}

TEST_F(FadeEnvelopeOverlayTest, CurveHandlesSitOnTheirCurvesMidpoint) {
    struct Case {
        double shape;
        double gain;  // √½ raised to 4^shape
    };
    const Case cases[] = {{0.0, 0.70710678}, {1.0, 0.25}, {-1.0, 0.91700404}};
    for (const Case& c : cases) {
        FadeEnvelopeOverlay overlay;
        overlay.setDuration(60);
        overlay.setEnvelope({10, 0, c.shape, 0, 0, 0});
        show(overlay, FADE_TEST_SIZE);
        const QPointF centre = overlay.handleCentre(Handle::fadeInCurve);
        EXPECT_NEAR(centre.y(), 120 * (1 - c.gain), 1e-6) << c.shape;
        EXPECT_NEAR(centre.x(), 50, 1e-9) << c.shape;
        EXPECT_TRUE(overlay.handle(Handle::fadeInCurve)->isVisible());
    }
    // A positive fade-out shape keeps the level longer: its handle rises.
    FadeEnvelopeOverlay overlay;
    overlay.setDuration(60);
    overlay.setEnvelope({0, 10, 0, 1, 0, 0});
    show(overlay, FADE_TEST_SIZE);
    EXPECT_NEAR(overlay.handleCentre(Handle::fadeOutCurve).y(), 120 * (1 - std::pow(std::sqrt(0.5), 0.25)), 1e-6);
    // A fade of 12 points or less has no curve handle.
    overlay.setEnvelope({0, 1.2, 0, 0, 0, 0});
    EXPECT_FALSE(overlay.handle(Handle::fadeOutCurve)->isVisible());
}

TEST_F(FadeEnvelopeOverlayTest, EachHandleCarriesItsOwnTip) {
    FadeEnvelopeOverlay overlay;
    const std::pair<Handle, QString> tips[] = {
        {Handle::fadeIn, QStringLiteral("Fade-in duration. Drag left or right to change where the fade reaches full volume.")},
        {Handle::fadeOut, QStringLiteral("Fade-out duration. Drag left or right to change where the fade begins.")},
        {Handle::fadeInCurve, QStringLiteral("Fade-in curve. Drag vertically to make the fade rise faster or more gradually.")},
        {Handle::fadeOutCurve, QStringLiteral("Fade-out curve. Drag vertically to make the fade fall faster or more gradually.")},
        {Handle::trimStart, QStringLiteral("Trim start. Drag horizontally to remove audio before this point.")},
        {Handle::trimEnd, QStringLiteral("Trim end. Drag horizontally to remove audio after this point.")},
    };
    for (const auto& [handle, text] : tips) {
        const TipModifier* modifier = TipModifier::of(overlay.handle(handle));
        ASSERT_NE(modifier, nullptr);
        EXPECT_EQ(modifier->text(), text);
    }
    EXPECT_EQ(overlay.handle(Handle::trimStart)->accessibleName(), QStringLiteral("START"));
    EXPECT_EQ(overlay.handle(Handle::trimEnd)->accessibleName(), QStringLiteral("END"));
}

}  // namespace fade_envelope_overlay_test
}  // namespace velmar::ui::kit
