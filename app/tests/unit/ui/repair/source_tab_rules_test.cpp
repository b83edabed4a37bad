// The Uncompress and Diagnose tabs' rules without a window: the loudness-range zones and
// markers, the sub-line and its 0.005 law, the level plot's window and points, the diagnosis
// figures and colours, and the alignment fault with its headline.
#include <gtest/gtest.h>

#include "ui/repair/repair_panel_rules.h"
#include "ui/repair/source_tab_rules.h"

namespace velmar::ui::repair {
namespace source_tab_rules_test {

using kit::Theme;
using model::AlignmentReport;

const kit::AdaptiveColor WARN = repairFixed(Theme::meterWarn);
const kit::AdaptiveColor ACCENT = repairFixed(Theme::accent);

TEST(UncompressRules, ZoneColoursChangeWhereTheVerdictDoes) {
    const struct {
        double lu;
        kit::AdaptiveColor color;
    } cases[] = {{2.99, WARN}, {3.0, ACCENT}, {4.99, ACCENT}, {5.0, Theme::positive}, {-1.0, WARN}};
    for (const auto& c : cases) EXPECT_EQ(uncompressZoneColor(c.lu), c.color) << c.lu;
}

TEST(UncompressRules, MarkersPinWithinEightOfTheEdges) {
    const double w = 400.0;
    EXPECT_DOUBLE_EQ(uncompressMarkerOffset(12.3, w), w - 76.0);
    EXPECT_DOUBLE_EQ(uncompressMarkerOffset(0.0, w), -8.0);
    EXPECT_DOUBLE_EQ(uncompressMarkerOffset(5.0, w), 158.0);
    EXPECT_EQ(uncompressLoudnessText(12.3), "12.3 LU");
    EXPECT_EQ(uncompressSpreadText(4.04), "4.0 dB");
    EXPECT_FALSE(uncompressShowsPrevious(4.02, 4.05));
    EXPECT_TRUE(uncompressShowsPrevious(4.0, 4.06));
    EXPECT_FALSE(uncompressShowsPrevious(std::nullopt, 4.0));
    EXPECT_EQ(uncompressPreviousLabel(4.0), "was 4.0");
}

TEST(UncompressRules, TheSubLineAndTheSuggestion) {
    EXPECT_EQ(uncompressSubLine(2.0, 0.005, false), "Already moves enough, no correction suggested.");
    EXPECT_FALSE(uncompressOffersSuggested(0.005, false));
    EXPECT_EQ(uncompressSubLine(2.0, 0.006, false), "Suggested amount 1%");
    EXPECT_TRUE(uncompressOffersSuggested(0.006, false));
    EXPECT_EQ(uncompressSubLine(2.0, 0.426, false), "Suggested amount 43%");
    EXPECT_EQ(uncompressSubLine(4.2, 0.3, true),
              "Safe correction applied. Remaining compression may be baked into the source.");
    EXPECT_FALSE(uncompressOffersSuggested(0.3, true));
    EXPECT_EQ(uncompressSubLine(5.3, 0.0, true), "Already moves enough, no correction suggested.");
}

TEST(UncompressRules, ThePlotNeedsFourValuesAndBothPercentiles) {
    model::DynamicsReport report;
    report.timeline = std::vector<double>{-20, -19, -18};
    report.p10DB = -20;
    report.p95DB = -18;
    EXPECT_FALSE(uncompressShowsPlot(report));
    report.timeline->push_back(-17);
    EXPECT_TRUE(uncompressShowsPlot(report));
    report.p95DB.reset();
    EXPECT_FALSE(uncompressShowsPlot(report));
    EXPECT_FALSE(uncompressShowsPreviousCurve(std::vector<double>{-20, -19}));
    EXPECT_TRUE(uncompressShowsPreviousCurve(std::vector<double>{-20, -19, -18, -17}));
}

TEST(UncompressRules, ThePlotWindowCentresOnThePercentiles) {
    const auto narrow = levelPlotWindow(-20, -18);
    EXPECT_DOUBLE_EQ(narrow.topDB, -14.0);
    EXPECT_DOUBLE_EQ(narrow.bottomDB, -24.0);
    EXPECT_DOUBLE_EQ(levelPlotY(-18, -20, -18, 100), 40.0);
    EXPECT_DOUBLE_EQ(levelPlotY(-20, -20, -18, 100), 60.0);
    const auto wide = levelPlotWindow(-30, -18);
    EXPECT_DOUBLE_EQ(wide.topDB, -15.0);
    EXPECT_DOUBLE_EQ(wide.bottomDB, -33.0);
    EXPECT_DOUBLE_EQ(levelPlotY(-18, -30, -18, 60), 10.0);
    EXPECT_DOUBLE_EQ(levelPlotY(-50, -30, -18, 60), 60.0) << "below the window: the bottom edge";
    EXPECT_DOUBLE_EQ(levelPlotY(0, -30, -18, 60), 0.0);
    const auto points = levelPlotPoints({-18, -20, -19}, -20, -18, 200, 100);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1], QPointF(100, 60));
    EXPECT_EQ(points[2], QPointF(200, 50));
    EXPECT_EQ(levelPlotPoints({-18}, -20, -18, 200, 100).at(0), QPointF(0, 40));
    EXPECT_TRUE(levelPlotPoints({}, -20, -18, 200, 100).empty());
}

TEST(UncompressRules, TheRemeasurePill) {
    const auto measuring = uncompressRemeasureLook(true, true);
    EXPECT_TRUE(measuring.spinner);
    EXPECT_FALSE(measuring.enabled);
    EXPECT_EQ(measuring.title, QStringLiteral("Measuring\u2026"));
    EXPECT_EQ(measuring.tooltip, "Measuring dynamics on the current source.");
    EXPECT_EQ(uncompressRemeasureLook(false, true).title, "Measured");
    EXPECT_EQ(uncompressRemeasureLook(false, false).title, "Re-measure");
    EXPECT_TRUE(uncompressRemeasureLook(false, false).enabled);
}

TEST(DiagnoseRules, FiguresAndTheirColours) {
    EXPECT_EQ(diagnoseClippedText(0, 0.5), "none");
    EXPECT_EQ(diagnoseClippedColor(0), Theme::positive);
    EXPECT_EQ(diagnoseClippedText(12, 0.0004), "0.000%");
    EXPECT_EQ(diagnoseClippedColor(12), WARN);
    EXPECT_EQ(diagnoseTruePeakText(0.0), "+0.00 dB");
    EXPECT_EQ(diagnoseTruePeakColor(0.0), Theme::textPrimary);
    EXPECT_EQ(diagnoseTruePeakText(0.01), "+0.01 dB");
    EXPECT_EQ(diagnoseTruePeakColor(0.01), WARN);
    EXPECT_EQ(diagnoseTruePeakText(-1.234), "-1.23 dB");
    const struct {
        double correlation;
        kit::AdaptiveColor color;
    } cases[] = {{-0.01, WARN}, {0.0, ACCENT}, {0.29, ACCENT}, {0.30, Theme::textPrimary}};
    for (const auto& c : cases) EXPECT_EQ(diagnoseCorrelationColor(c.correlation), c.color) << c.correlation;
    EXPECT_EQ(diagnoseCorrelationText(0.3), "+0.30");
    EXPECT_EQ(diagnoseKilohertzText(16000.0), "16.0 kHz");
    EXPECT_EQ(diagnoseBandwidthColor(false), Theme::textPrimary);
    EXPECT_EQ(diagnoseLossyNote(16000.0),
              "This looks like it came from a lossy file: content stops at 16.0 kHz and falls away sharply above "
              "it. Master from the original if you have it.");
}

AlignmentReport stereo(double delay, double gain, bool flip = false) {
    AlignmentReport r;
    r.stereo = true;
    r.delaySamples = delay;
    r.delayMs = delay / 50.0;
    r.correlationGain = gain;
    r.polarityInverted = flip;
    r.correlation = 0.2;
    r.correlationIfFixed = 0.9;
    return r;
}

TEST(DiagnoseRules, WhatCountsAsAnAlignmentFault) {
    const struct {
        const char* name;
        AlignmentReport report;
        bool fault;
    } cases[] = {
        {"3 samples, gain 0.05", stereo(3, 0.05), false}, {"3 samples, gain 0.051", stereo(3, 0.051), true},
        {"0.8 samples", stereo(0.8, 0.5), false},         {"-1 sample", stereo(-1, 0.5), true},
        {"a flip alone", stereo(0, 0, true), true},
    };
    for (const auto& c : cases) EXPECT_EQ(diagnoseAlignmentFault(true, c.report), c.fault) << c.name;
    EXPECT_FALSE(diagnoseAlignmentFault(false, stereo(3, 0.5))) << "a stale analysis";
    EXPECT_FALSE(diagnoseAlignmentFault(true, std::nullopt));
    AlignmentReport mono = stereo(3, 0.5, true);
    mono.stereo = false;
    EXPECT_FALSE(diagnoseAlignmentFault(true, mono));
}

TEST(DiagnoseRules, TheFaultHeadline) {
    EXPECT_EQ(diagnoseFaultHeadline(stereo(3, 0.051)),
              "Channels are out of time: the right channel is 3.00 samples (0.06 ms) late.");
    EXPECT_EQ(diagnoseFaultHeadline(stereo(-2.4, 0.3)),
              "Channels are out of time: the left channel is 2.40 samples (0.05 ms) late.");
    EXPECT_EQ(diagnoseFaultHeadline(stereo(0.4, 0, true)), "One channel's polarity is inverted.");
    EXPECT_EQ(diagnoseFaultHeadline(stereo(2, 0, true)),
              "One channel's polarity is inverted, and the right channel is 2.00 samples (0.04 ms) late.");
    EXPECT_EQ(diagnoseFaultDetail(stereo(3, 0.3)), "Correlation +0.20, and +0.90 once corrected.");
    EXPECT_EQ(diagnoseAlignedText(0.85),
              "Channels look correctly aligned. Correlation +0.85, no polarity flip, offset under a sample.");
    EXPECT_TRUE(diagnoseCorrectionArmed(false, 0.01));
    EXPECT_FALSE(diagnoseCorrectionArmed(false, 0.009));
    EXPECT_TRUE(diagnoseCorrectionArmed(true, 0.0));
}

}  // namespace source_tab_rules_test
}  // namespace velmar::ui::repair
