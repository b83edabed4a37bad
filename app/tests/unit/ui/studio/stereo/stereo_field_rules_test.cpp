// The Stereo card's rules on plain values: the width knobs' positions, whole-percent writes and
// readouts, the Smart marker and its borders, the band scope's plot height and minimum, the
// Visual quality texts and when the scope is active.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/studio/stereo/stereo_field_rules.h"

namespace velmar::ui::studio::stereo {
namespace stereo_field_rules_test {

using model::AnalyzerSpace;
using model::VisualQualityMode;

TEST(StereoWidthKnob, EndsCentreAndWholePercentWrites) {
    // Left end, centre and right end of the dial.
    EXPECT_EQ(widthFromKnobPosition(0.0), 50.0);
    EXPECT_EQ(widthFromKnobPosition(0.5), 100.0);
    EXPECT_EQ(widthFromKnobPosition(1.0), 150.0);
    EXPECT_EQ(widthDisplay(50.0), QStringLiteral("50%"));
    EXPECT_EQ(widthDisplay(100.0), QStringLiteral("100%"));
    EXPECT_EQ(widthDisplay(150.0), QStringLiteral("150%"));
    // Half a percent either side of 100: 100.4 stays 100, 100.5 is 101 (halves away from zero).
    EXPECT_EQ(widthFromKnobPosition(0.504), 100.0);
    EXPECT_EQ(widthFromKnobPosition(0.496), 100.0);
    EXPECT_EQ(widthFromKnobPosition(0.5055), 101.0);
    EXPECT_EQ(widthFromKnobPosition(0.4945), 99.0);
    // A value written elsewhere keeps its integer part on display and reads back unrounded.
    EXPECT_EQ(widthDisplay(87.6), QStringLiteral("87%"));
    EXPECT_NEAR(widthKnobPosition(87.6), 0.376, 1e-12);
    EXPECT_EQ(widthDisplay(175.9), QStringLiteral("175%"));
    EXPECT_NEAR(widthKnobPosition(175.0), 1.25, 1e-12);
    EXPECT_EQ(widthDisplay(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("—"));
}

TEST(StereoWidthKnob, BandTableAndTooltip) {
    const auto& bands = widthBands();
    EXPECT_EQ(bands[0].title, QStringLiteral("LOW"));
    EXPECT_EQ(bands[1].range, QStringLiteral("180 Hz–1 kHz"));
    EXPECT_EQ(bands[2].detail, QStringLiteral("Presence and space"));
    // The band the HIGH-MID factor acts on (the engine's widener measures it so).
    EXPECT_EQ(bands[2].range, QStringLiteral("0.8–3 kHz"));
    EXPECT_EQ(bands[3].title, QStringLiteral("HIGH"));
    EXPECT_EQ(widthKnobTooltip(bands[3]),
              QStringLiteral("Adjusts side width above 5 kHz. Opens air and ambience without moving the bass. "
                             "Double-click to reset to 100%."));
}

TEST(StereoWidthKnob, SmartMarkerOnlyForAnUnblockedBaselineInsideTheDial) {
    model::SmartRecommendationState r;
    r.widthLowPct = 50.0;
    r.widthLowMidPct = 150.0;
    r.widthHighMidPct = 120.0;
    r.widthHighPct = 160.0;
    const std::optional<model::SmartRecommendationState> rec = r;
    EXPECT_NEAR(widthSmartMarker(WidthBand::highMid, rec, {}).value(), 0.7, 1e-12);
    EXPECT_EQ(widthSmartMarker(WidthBand::high, rec, {}), std::nullopt);  // 160 % is past the right end
    EXPECT_EQ(widthSmartMarker(WidthBand::low, rec, {}), 0.0);           // both ends are on the dial
    EXPECT_EQ(widthSmartMarker(WidthBand::lowMid, rec, {}), 1.0);
    r.widthLowPct = 49.0;
    EXPECT_EQ(widthSmartMarker(WidthBand::low, r, {}), std::nullopt);
    r.widthLowPct = std::numeric_limits<double>::infinity();
    EXPECT_EQ(widthSmartMarker(WidthBand::low, r, {}), std::nullopt);
    EXPECT_EQ(widthSmartMarker(WidthBand::highMid, std::nullopt, {}), std::nullopt);
    EXPECT_EQ(widthSmartMarker(WidthBand::highMid, rec, {model::SmartSection::stereo}), std::nullopt);
    // Another section's block leaves the marker alone.
    EXPECT_TRUE(widthSmartMarker(WidthBand::highMid, rec, {model::SmartSection::tone}).has_value());
}

TEST(StereoPlotHeight, StandardHeightsAndTheirLimits) {
    struct Case {
        StereoPlotInputs in;
        double standard;
        double plotMax;
    };
    auto in = [](AnalyzerSpace size, double viewport, bool focused, bool studio, bool detached) {
        StereoPlotInputs i;
        i.size = size;
        i.viewport = viewport;
        i.processorFocused = focused;
        i.studioVisible = studio;
        i.detachedRepair = detached;
        return i;
    };
    const Case cases[] = {
        // 700: (700 − 210) / 2 = 245, limited to 232; 55 % of 700 = 385 leaves it.
        {in(AnalyzerSpace::standard, 700, false, true, false), 232, 232},
        // 500: 145 raised to 180; 275 leaves it.
        {in(AnalyzerSpace::standard, 500, false, true, false), 180, 180},
        // 674: exactly 232 from the formula.
        {in(AnalyzerSpace::standard, 674, false, true, false), 232, 232},
        // 600: 195 inside the limits.
        {in(AnalyzerSpace::standard, 600, false, true, false), 195, 195},
        // Focus with the Studio visible: 280, below 55 % of 900 = 495.
        {in(AnalyzerSpace::standard, 900, true, true, false), 280, 280},
        // Focus but the Studio not visible, or the detached workbench: the viewport rule.
        {in(AnalyzerSpace::standard, 900, true, false, false), 232, 232},
        {in(AnalyzerSpace::standard, 900, true, true, true), 232, 232},
        // Compact: 232 × 0.72 = 167.04; expanded: 232 × 1.45 = 336.4, under 495.
        {in(AnalyzerSpace::compact, 900, false, true, false), 232, 167.04},
        {in(AnalyzerSpace::expanded, 900, false, true, false), 232, 336.4},
        // Compact at 500: 180 × 0.72 = 129.6 raised to the minimum 140.
        {in(AnalyzerSpace::compact, 500, false, true, false), 180, 140},
        // Expanded at 500: 180 × 1.45 = 261, under 55 % of 500 = 275.
        {in(AnalyzerSpace::expanded, 500, false, true, false), 180, 261},
        // Focus at 400: 280 capped at 220.
        {in(AnalyzerSpace::standard, 400, true, true, false), 280, 220},
        // An unknown viewport: 180 and at most 460.
        {in(AnalyzerSpace::expanded, 0, false, true, false), 180, 261},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(stereoPlotStandardHeight(c.in), c.standard, 1e-9) << c.in.viewport;
        EXPECT_NEAR(stereoPlotMax(c.in), c.plotMax, 1e-9) << c.in.viewport << " " << int(c.in.size);
    }
    EXPECT_EQ(stereoScopeMinimumHeight(AnalyzerSpace::compact), 140.0);
    EXPECT_EQ(stereoScopeMinimumHeight(AnalyzerSpace::standard), 180.0);
    EXPECT_EQ(stereoScopeMinimumHeight(AnalyzerSpace::expanded), 180.0);
}

TEST(StereoVisualQuality, LabelsHintsAndTheEcoFallbackWithoutASong) {
    EXPECT_EQ(visualQualityLabel(VisualQualityMode::eco), QStringLiteral("Eco"));
    EXPECT_EQ(visualQualityLabel(VisualQualityMode::high), QStringLiteral("High Detail"));
    EXPECT_EQ(visualQualityTooltip(VisualQualityMode::eco),
              QStringLiteral("Lighter visual animation for older or battery-powered computers. Audio quality is unchanged."));
    EXPECT_EQ(visualQualityTooltip(VisualQualityMode::standard),
              QStringLiteral("Balanced visuals and performance. Recommended for most computers. Audio quality is "
                             "unchanged."));
    EXPECT_EQ(visualQualityTooltip(VisualQualityMode::high),
              QStringLiteral("Richer stereo-field animation for fast graphics. Audio quality is unchanged."));
    EXPECT_EQ(effectiveStereoVisualQuality(false, VisualQualityMode::high), VisualQualityMode::eco);
    EXPECT_EQ(effectiveStereoVisualQuality(true, VisualQualityMode::high), VisualQualityMode::high);
}

TEST(StereoScopeActivity, EveryConditionIsNeeded) {
    const StereoScopeActivity all{true, true, false, true};
    EXPECT_TRUE(stereoScopeActive(all));
    StereoScopeActivity c = all;
    c.hasSong = false;
    EXPECT_FALSE(stereoScopeActive(c));
    c = all;
    c.studioVisible = false;
    EXPECT_FALSE(stereoScopeActive(c));
    c = all;
    c.changedFilterActive = true;
    EXPECT_FALSE(stereoScopeActive(c));
    c = all;
    c.stereoTabSelected = false;
    EXPECT_FALSE(stereoScopeActive(c));
}

}  // namespace stereo_field_rules_test
}  // namespace velmar::ui::studio::stereo
