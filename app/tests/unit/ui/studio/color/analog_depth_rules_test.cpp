// The Analog Depth module's rules on plain values: the square-root DEPTH dial and its readouts
// around the "OFF" and meter thresholds, the Smart markers and their borders, the activity lanes'
// readouts and levels, the meter's accessible value, and the heat trail's stepping, reduce-motion
// and bar geometry.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "ui/studio/color/analog_depth_rules.h"

namespace velmar::ui::studio::color {
namespace analog_depth_rules_test {

using model::AnalogDepthEra;

TEST(AnalogDepthModuleRules, NewSessionReadoutsAndEras) {
    EXPECT_EQ(analogDepthReadout(0.0), QStringLiteral("OFF"));
    EXPECT_EQ(analogDepthPosition(0.0), 0.0);
    EXPECT_EQ(analogPercentReadout(0.55), QStringLiteral("55%"));
    EXPECT_EQ(analogPercentReadout(0.35), QStringLiteral("35%"));
    EXPECT_EQ(analogPercentReadout(0.45), QStringLiteral("45%"));
    EXPECT_EQ(kAnalogDepthEras[1], AnalogDepthEra::console);
    EXPECT_EQ(analogDepthEraLabel(AnalogDepthEra::console), QStringLiteral("Console"));
    EXPECT_EQ(analogDepthEraLabel(AnalogDepthEra::vintage), QStringLiteral("Vintage"));
    EXPECT_EQ(analogDepthEraTooltip(AnalogDepthEra::tape),
              QStringLiteral("Softer transient memory and gently rounded upper detail."));
}

TEST(AnalogDepthModuleRules, SquareRootDialAndThresholds) {
    // Half travel stores a quarter and reads 25 %.
    EXPECT_DOUBLE_EQ(analogDepthFromPosition(0.5), 0.25);
    EXPECT_DOUBLE_EQ(analogDepthPosition(0.25), 0.5);
    EXPECT_EQ(analogDepthReadout(0.25), QStringLiteral("25%"));
    struct Case {
        double depth;
        const char* readout;
        bool meter;
    };
    const Case cases[] = {
        {0.004, "OFF", false}, {0.005, "OFF", false}, {0.006, "OFF", true}, {0.008, "OFF", true},
        {0.0099, "OFF", true}, {0.01, "1%", true},    {0.125, "13%", true}, {1.0, "100%", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(analogDepthReadout(c.depth), QString::fromUtf8(c.readout)) << c.depth;
        EXPECT_EQ(analogDepthMeterEnabled(true, c.depth), c.meter) << c.depth;
        EXPECT_FALSE(analogDepthMeterEnabled(false, c.depth)) << c.depth;
    }
}

TEST(AnalogDepthModuleRules, BypassTooltipAndOpacity) {
    EXPECT_EQ(analogDepthBypassTooltip(false),
              QStringLiteral("Turn Analog Depth back on. Its previous settings are preserved."));
    EXPECT_EQ(analogDepthBypassTooltip(true),
              QStringLiteral("Bypass Analog Depth while preserving its settings. Color remains active."));
    EXPECT_EQ(ANALOG_DEPTH_BYPASSED_OPACITY, 0.42);
}

TEST(AnalogDepthModuleRules, SmartMarkers) {
    EXPECT_FALSE(analogDepthSmartMarker(std::nullopt));
    EXPECT_EQ(analogDepthSmartMarker(1.3), 1.0);  // clamped: the end of the dial
    EXPECT_EQ(analogDepthSmartMarker(-0.2), 0.0);
    EXPECT_DOUBLE_EQ(*analogDepthSmartMarker(0.36), 0.6);

    model::SmartRecommendationState rec;
    rec.analogWeight = 1.3;
    rec.analogDimension = 0.4;
    rec.analogMotion = std::numeric_limits<double>::quiet_NaN();
    const std::optional<model::SmartRecommendationState> some = rec;
    EXPECT_FALSE(analogLinearSmartMarker(AnalogLinearKnob::weight, some, {}));
    EXPECT_EQ(analogLinearSmartMarker(AnalogLinearKnob::dimension, some, {}), 0.4);
    EXPECT_FALSE(analogLinearSmartMarker(AnalogLinearKnob::motion, some, {}));
    EXPECT_FALSE(analogLinearSmartMarker(AnalogLinearKnob::dimension, some, {model::SmartSection::color}));
    EXPECT_EQ(analogLinearSmartMarker(AnalogLinearKnob::dimension, some, {model::SmartSection::stereo}), 0.4);
    EXPECT_FALSE(analogLinearSmartMarker(AnalogLinearKnob::dimension, std::nullopt, {}));
    rec.analogWeight = 1.0;
    rec.analogMotion = 0.0;
    EXPECT_EQ(analogLinearSmartMarker(AnalogLinearKnob::weight, rec, {}), 1.0);
    EXPECT_EQ(analogLinearSmartMarker(AnalogLinearKnob::motion, rec, {}), 0.0);
}

TEST(AnalogDepthMeterRules, IdleAndOffLanes) {
    EXPECT_EQ(densityLane(true, false, 0.05), (ActivityLane{QStringLiteral("—"), 0.0}));
    EXPECT_EQ(motionLane(true, false, 1.0), (ActivityLane{QStringLiteral("—"), 0.0}));
    EXPECT_EQ(densityLane(false, true, 0.05), (ActivityLane{QStringLiteral("Off"), 0.0}));
    EXPECT_EQ(motionLane(false, true, 1.0), (ActivityLane{QStringLiteral("Off"), 0.0}));
    EXPECT_EQ(analogDepthAccessibleValue(true, false, 0.05, 1.0), QStringLiteral("Idle"));
    EXPECT_EQ(analogDepthAccessibleValue(false, true, 0.05, 1.0), QStringLiteral("Idle"));
}

TEST(AnalogDepthMeterRules, LiveReadoutsAndLevels) {
    EXPECT_EQ(densityLane(true, true, 0.0004).readout, QStringLiteral("0.0"));
    EXPECT_EQ(densityLane(true, true, 0.0006).readout, QStringLiteral("0.1%"));
    const ActivityLane density = densityLane(true, true, 0.032);
    EXPECT_EQ(density.readout, QStringLiteral("3.2%"));
    EXPECT_NEAR(density.level, 0.4, 1e-12);
    EXPECT_EQ(densityLane(true, true, 0.2).level, 1.0);
    EXPECT_EQ(densityLane(true, true, std::numeric_limits<double>::quiet_NaN()).level, 0.0);

    EXPECT_EQ(motionLane(true, true, 0.004).readout, QStringLiteral("0.0"));
    EXPECT_EQ(motionLane(true, true, 0.006).readout, QStringLiteral("0.01 dB"));
    const ActivityLane motion = motionLane(true, true, 3.0);
    EXPECT_EQ(motion.readout, QStringLiteral("3.00 dB"));
    EXPECT_EQ(motion.level, 1.0);
    EXPECT_EQ(motionLane(true, true, 0.5).level, 0.25);
    EXPECT_EQ(analogDepthAccessibleValue(true, true, 0.032, 0.5),
              QStringLiteral("Density 3.2 percent, motion 0.50 decibels"));
}

TEST(AnalogDepthMeterRules, ReadoutsIgnoreACommaLocale) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
    EXPECT_EQ(densityLane(true, true, 0.032).readout, QStringLiteral("3.2%"));
    EXPECT_EQ(motionLane(true, true, 0.5).readout, QStringLiteral("0.50 dB"));
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ActivityHeatTrailRules, StepsTheLatestLevelAndClearsWhenIdle) {
    ActivityHeatTrailModel trail;
    EXPECT_EQ(trail.history(), std::vector<double>(48, 0.0));
    EXPECT_FALSE(trail.setState(false, false));
    trail.setLevel(0.7);
    trail.step();  // not stepping while idle
    EXPECT_EQ(trail.history(), std::vector<double>(48, 0.0));
    EXPECT_TRUE(trail.setState(true, false));
    trail.step();
    trail.setLevel(1.8);  // clamped
    trail.step();
    trail.setLevel(-1.0);
    trail.step();
    const std::vector<double>& h = trail.history();
    ASSERT_EQ(h.size(), 48u);
    EXPECT_EQ(h[44], 0.0);
    EXPECT_EQ(h[45], 0.7);
    EXPECT_EQ(h[46], 1.0);
    EXPECT_EQ(h[47], 0.0);
    EXPECT_EQ(trail.displayValues(), h);
    // Stopping clears the history.
    EXPECT_FALSE(trail.setState(false, false));
    EXPECT_EQ(trail.history(), std::vector<double>(48, 0.0));
}

TEST(ActivityHeatTrailRules, ReduceMotionShowsTheLevelAndRestartsFromZeros) {
    ActivityHeatTrailModel trail;
    trail.setState(true, false);
    trail.setLevel(0.3);
    trail.step();
    trail.step();
    EXPECT_FALSE(trail.setState(true, true));
    EXPECT_EQ(trail.displayValues(), std::vector<double>(48, 0.3));
    trail.step();  // no scrolling
    EXPECT_EQ(trail.history(), std::vector<double>(48, 0.0));
    EXPECT_TRUE(trail.setState(true, false));
    EXPECT_EQ(trail.displayValues(), std::vector<double>(48, 0.0));
    trail.step();
    EXPECT_EQ(trail.history().back(), 0.3);
    EXPECT_EQ(trail.history()[46], 0.0);
    // Reduce motion while idle: nothing.
    trail.setState(false, true);
    EXPECT_EQ(trail.displayValues(), std::vector<double>(48, 0.0));
}

TEST(ActivityHeatTrailRules, BarGeometry) {
    // 292 pt wide: (292 − 100) / 48 = 4 pt bars.
    HeatTrailBar bar = heatTrailBar(1, 1.0, 292.0, 25.0);
    EXPECT_EQ(bar.width, 4.0);
    EXPECT_EQ(bar.x, 9.0);
    EXPECT_EQ(bar.y, 3.0);
    EXPECT_EQ(bar.trackHeight, 19.0);
    EXPECT_EQ(bar.barHeight, 19.0);  // full height
    EXPECT_EQ(bar.opacity, 1.0);     // full opacity
    // A quarter: √0.25 of the track.
    bar = heatTrailBar(0, 0.25, 292.0, 25.0);
    EXPECT_EQ(bar.barHeight, 9.5);
    EXPECT_DOUBLE_EQ(bar.opacity, 0.565);
    // Small levels keep 3 pt; at or below 0.005 there is no bar.
    EXPECT_EQ(heatTrailBar(0, 0.006, 292.0, 25.0).barHeight, 3.0);
    EXPECT_EQ(heatTrailBar(0, 0.005, 292.0, 25.0).barHeight, 0.0);
    // Under 196 pt the bars keep 2 pt and the 48th reaches past the right edge.
    const HeatTrailBar last = heatTrailBar(47, 0.5, 150.0, 25.0);
    EXPECT_EQ(last.width, 2.0);
    EXPECT_EQ(last.x, 3.0 + 47 * 4.0);
    EXPECT_GT(last.x + last.width, 150.0);
    EXPECT_EQ(heatTrailBar(0, 0.5, 196.0, 25.0).width, 2.0);
    EXPECT_GT(heatTrailBar(0, 0.5, 197.0, 25.0).width, 2.0);
    // A tiny canvas keeps a 1 pt track.
    EXPECT_EQ(heatTrailBar(0, 0.5, 100.0, 4.0).trackHeight, 1.0);
}

}  // namespace analog_depth_rules_test
}  // namespace velmar::ui::studio::color
