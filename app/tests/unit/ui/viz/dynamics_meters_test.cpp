// The two small dynamics displays: the low-end focus scale's geometry and spoken value, and the
// Impact band meter's readout, colour, bar and accessibility value, on each side of their
// borders (±0.05 dB for the readout, ±0.12 dB for the bar, ±6 dB full scale).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>

#include <cmath>

#include "ui/kit/kit_accessibility.h"
#include "ui/kit/theme.h"
#include "ui/viz/impact_band_meter.h"
#include "ui/viz/low_end_focus_scale.h"
#include "view_test.h"

namespace velmar::ui::viz {
namespace dynamics_meters_test {

TEST(LowEndFocusScale, GeometryAtNeutralTheEndsAndBeyond) {
    // Width 200: the centre is at 100.
    LowEndFocusScaleGeometry g = LowEndFocusScale::geometry(200, 0);
    EXPECT_EQ(g.track, QRectF(0, 2.5, 200, 7));
    EXPECT_EQ(g.fill, QRectF(100, 2.5, 2, 7));  // a 2 pt sliver to the right of the centre
    EXPECT_EQ(g.tick, QRectF(100, 0, 1, 12));
    EXPECT_EQ(g.marker.center(), QPointF(100, 6));
    g = LowEndFocusScale::geometry(200, -1);
    EXPECT_EQ(g.fill, QRectF(0, 2.5, 100, 7));
    EXPECT_EQ(g.marker, QRectF(-4, 2, 8, 8));  // half outside the track
    // 1.4 draws as 1.
    EXPECT_EQ(LowEndFocusScale::geometry(200, 1.4).fill, LowEndFocusScale::geometry(200, 1).fill);
    EXPECT_EQ(LowEndFocusScale::geometry(200, 1.4).marker, QRectF(196, 2, 8, 8));
    // A small negative value: the sliver sits left of the centre.
    EXPECT_EQ(LowEndFocusScale::geometry(200, -0.01).fill, QRectF(98, 2.5, 2, 7));
    EXPECT_EQ(LowEndFocusScale::geometry(200, 0.5).fill, QRectF(100, 2.5, 50, 7));
}

TEST(LowEndFocusScale, SpokenValueFromTheUnlimitedSetting) {
    EXPECT_EQ(LowEndFocusScale::spokenValue(0), QStringLiteral("0 percent"));
    EXPECT_EQ(LowEndFocusScale::spokenValue(1.4), QStringLiteral("140 percent"));
    EXPECT_EQ(LowEndFocusScale::spokenValue(0.125), QStringLiteral("13 percent"));
    EXPECT_EQ(LowEndFocusScale::spokenValue(-0.125), QStringLiteral("minus 13 percent"));
    EXPECT_EQ(LowEndFocusScale::spokenValue(-0.004), QStringLiteral("0 percent"));
    EXPECT_EQ(LowEndFocusScale::spokenValue(-1), QStringLiteral("minus 100 percent"));
    LowEndFocusScale scale(0.125, QStringLiteral("SOFTER"), QStringLiteral("STRONGER"));
    EXPECT_EQ(scale.accessibleName(), QStringLiteral("Setting range from SOFTER to STRONGER"));
    EXPECT_EQ(kit::kitAccessibleValue(&scale), QStringLiteral("13 percent"));
    scale.setValue(-0.5);
    EXPECT_EQ(kit::kitAccessibleValue(&scale), QStringLiteral("minus 50 percent"));
}

TEST(ImpactBandMeter, ReadoutsColoursAndBars) {
    const QString minus = QString(QChar(0x2212));
    struct Case {
        float db;
        QString readout;
        bool accent;
        bool bar;
    };
    const Case cases[] = {
        {2.5f, QStringLiteral("+2.5"), true, true},
        {-3.44f, minus + QStringLiteral("3.4"), true, true},
        {9.0f, QStringLiteral("+6.0"), true, true},
        {-9.0f, minus + QStringLiteral("6.0"), true, true},
        {-0.04f, QStringLiteral("0.0"), false, false},
        {0.049f, QStringLiteral("0.0"), false, false},
        {0.06f, QStringLiteral("+0.1"), true, false},
        {0.1f, QStringLiteral("+0.1"), true, false},
        {0.13f, QStringLiteral("+0.1"), true, true},
        {-0.11f, minus + QStringLiteral("0.1"), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImpactBandMeter::readout(c.db, true), c.readout) << c.db;
        EXPECT_EQ(ImpactBandMeter::readoutAccent(c.db, true), c.accent) << c.db;
        EXPECT_EQ(ImpactBandMeter::barRect(200, c.db, true).has_value(), c.bar) << c.db;
        EXPECT_EQ(ImpactBandMeter::accessibleValue(c.db, true), c.readout + QStringLiteral(" decibels"));
        // Stopped, whatever the value.
        EXPECT_EQ(ImpactBandMeter::readout(c.db, false), QStringLiteral("—"));
        EXPECT_FALSE(ImpactBandMeter::readoutAccent(c.db, false));
        EXPECT_FALSE(ImpactBandMeter::barRect(200, c.db, false).has_value());
        EXPECT_EQ(ImpactBandMeter::accessibleValue(c.db, false), QStringLiteral("idle"));
    }
    // Width 200: L = 99.
    const double L = 99.0;
    EXPECT_EQ(ImpactBandMeter::halfLength(200), L);
    EXPECT_EQ(*ImpactBandMeter::barRect(200, 2.5f, true), QRectF(100, 0, L * 2.5 / 6, 10));
    EXPECT_NEAR(ImpactBandMeter::barRect(200, -3.44f, true)->right(), 100, 1e-9);
    EXPECT_NEAR(ImpactBandMeter::barRect(200, -3.44f, true)->width(), L * 3.44 / 6, 1e-5);
    EXPECT_EQ(*ImpactBandMeter::barRect(200, 9.0f, true), QRectF(100, 0, L, 10));
    EXPECT_EQ(*ImpactBandMeter::barRect(200, -9.0f, true), QRectF(100 - L, 0, L, 10));
    // A bar narrower than 4 pt still has a half length of 1.
    EXPECT_EQ(ImpactBandMeter::halfLength(3), 1.0);
    EXPECT_EQ(ImpactBandMeter::barRect(3, 6.0f, true)->width(), 1.0);
}

class ImpactBandMeterView : public testing::ViewTest {};

TEST_F(ImpactBandMeterView, TheBarDrawsOnTheBoostSideOnlyAndTheMeterIsOneElement) {
    ImpactBandMeter meter(3.0f, true);
    show(meter, QSize(200, 30));
    EXPECT_EQ(meter.accessibleName(), QStringLiteral("Impact gain"));
    EXPECT_EQ(kit::kitAccessibleValue(&meter), QStringLiteral("+3.0 decibels"));
    const QImage boost = grab(meter, QStringLiteral("boost"));
    const int barY = meter.height() - 5;
    // Right of the centre, inside L · 3 / 6 ≈ 49.5: the bar's accent; left of it: only the track.
    const QColor right = testing::probe(boost, 100 + 25, barY);
    const QColor left = testing::probe(boost, 100 - 25, barY);
    EXPECT_GT(right.alpha(), 200);
    EXPECT_GT(right.red() + right.blue(), left.red() + left.blue() + 150);
    meter.setReading(3.0f, false);
    EXPECT_EQ(kit::kitAccessibleValue(&meter), QStringLiteral("idle"));
    const QImage stopped = grab(meter, QStringLiteral("stopped"));
    const QColor idle = testing::probe(stopped, 100 + 25, barY);
    EXPECT_LT(idle.red() + idle.blue(), right.red() + right.blue() - 150);
}

}  // namespace dynamics_meters_test
}  // namespace velmar::ui::viz
