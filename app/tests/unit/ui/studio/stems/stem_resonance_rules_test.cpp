// The Resonance tab's rules over plain values: the activity threshold and the knob texts, MAX CUT's
// tenth steps, the FOCUS Q, the choices' descriptions with their fallbacks, and the resonance map's
// band count, log axis, handle limits, readout and bar fills, each against hand-worked numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/studio/stems/stem_resonance_rules.h"

namespace velmar::ui::studio::stems {
namespace stem_resonance_rules_test {

const QString MINUS = QString(QChar(0x2212));

TEST(StemResonanceRulesTest, SensitivityAndChipTurnOnJustAboveHalfAPercent) {
    struct Case {
        double amount;
        const char* knob;
        const char* chip;
    };
    for (const Case& c : std::vector<Case>{{0.0, "OFF", "OFF"},
                                           {0.005, "OFF", "OFF"},
                                           {0.006, "1%", "ACTIVE"},
                                           {0.5, "50%", "ACTIVE"},
                                           {1.0, "100%", "ACTIVE"}}) {
        EXPECT_EQ(resonanceSensitivityText(c.amount), QString::fromUtf8(c.knob)) << c.amount;
        EXPECT_EQ(resonanceStatusText(c.amount), QString::fromUtf8(c.chip)) << c.amount;
    }
}

TEST(StemResonanceRulesTest, MaxCutStoresTenthsOfADecibelBetweenZeroAndNine) {
    struct Case {
        double position;
        double stored;
    };
    // 0.25 × 90 = 22.5 tenths: the half goes away from zero.
    for (const Case& c : std::vector<Case>{{0.0, 0.0}, {4.56 / 9.0, 4.6}, {0.25, 2.3}, {1.0 / 3.0, 3.0},
                                           {1.0, 9.0}, {1.4, 9.0}, {-0.2, 0.0}}) {
        EXPECT_DOUBLE_EQ(resonanceMaxCutFromPosition(c.position), c.stored) << c.position;
    }
    EXPECT_DOUBLE_EQ(resonanceMaxCutPosition(3.0), 1.0 / 3.0);
    EXPECT_EQ(resonanceMaxCutText(4.6), QStringLiteral("4.6 dB"));
    EXPECT_EQ(resonanceMaxCutText(3.0), QStringLiteral("3.0 dB"));
}

TEST(StemResonanceRulesTest, FocusShowsTheBandQFromOneAndAQuarterToFive) {
    struct Case {
        double focus;
        const char* text;
    };
    // 0.47 × 3.75 + 1.25 = 3.0125.
    for (const Case& c : std::vector<Case>{{0.0, "Q 1.2"}, {0.2, "Q 2.0"}, {0.47, "Q 3.0"}, {1.0, "Q 5.0"},
                                           {1.5, "Q 5.0"}, {-1.0, "Q 1.2"}}) {
        EXPECT_EQ(resonanceFocusText(c.focus), QString::fromUtf8(c.text)) << c.focus;
    }
    EXPECT_DOUBLE_EQ(resonanceFocusQ(0.2), 2.0);
}

TEST(StemResonanceRulesTest, ChoicesDescribeTheirModeAndUnknownTextsFallBackToTheDefault) {
    EXPECT_EQ(resonanceDetectionShown("deep").description, QStringLiteral("Sensitive · catches subtler buildup"));
    EXPECT_EQ(resonanceDetectionShown("gentle").description, QStringLiteral("Selective · obvious ringing only"));
    EXPECT_EQ(resonanceDetectionShown("surgical").description, QStringLiteral("Musical · balanced detection"));
    EXPECT_EQ(resonanceDetectionShown("Deep").value, "balanced");
    EXPECT_EQ(resonanceResponseShown("smooth").description,
              QStringLiteral("Slow movement · sustained and bright sources"));
    EXPECT_EQ(resonanceResponseShown("").description, QStringLiteral("Natural timing · general mastering work"));
    ASSERT_EQ(resonanceDetectionChoices().size(), 3u);
    EXPECT_EQ(resonanceDetectionChoices()[2].label, QStringLiteral("Deep"));
    EXPECT_EQ(resonanceResponseChoices()[0].tooltip,
              QStringLiteral("Fast capture and recovery for short whistles, vocal peaks, and ringing transients."));
}

TEST(StemResonanceRulesTest, RangeHintCountsTheFixedCentresInsideTheRange) {
    // The centres are 200 × 40^(i/8): about 200, 317, 503, 798, 1265, 2006, 3181, 5045, 8000 Hz.
    struct Case {
        double low, high;
        const char* hint;
        bool changed;
    };
    for (const Case& c : std::vector<Case>{{200, 8000, "9/9 BANDS", false},
                                           {1000, 8000, "5/9 BANDS", true},
                                           {200, 7999, "8/9 BANDS", true},
                                           {200.5, 8000, "8/9 BANDS", true},
                                           {40, 18000, "9/9 BANDS", true},
                                           {330, 480, "0/9 BANDS", true}}) {
        EXPECT_EQ(resonanceRangeHint(c.low, c.high), QString::fromUtf8(c.hint)) << c.low << " " << c.high;
        EXPECT_EQ(resonanceRangeChanged(c.low, c.high), c.changed) << c.low << " " << c.high;
    }
    EXPECT_NEAR(resonanceMapCentres()[4], 200.0 * std::sqrt(40.0), 1e-9);
}

TEST(StemResonanceRulesTest, HzLabelsSwitchToKilohertzAtOneThousand) {
    EXPECT_EQ(resonanceHzLabel(200), QStringLiteral("200 Hz"));
    EXPECT_EQ(resonanceHzLabel(999), QStringLiteral("999 Hz"));
    EXPECT_EQ(resonanceHzLabel(1000), QStringLiteral("1.0 kHz"));
    EXPECT_EQ(resonanceHzLabel(8000), QStringLiteral("8.0 kHz"));
}

TEST(StemResonanceRulesTest, AxisIsLogarithmicFromFortyHertzToEighteenKilohertz) {
    // The geometric middle of the axis, √(40 × 18000) ≈ 848.5 Hz, sits at half the width.
    const double middle = std::sqrt(40.0 * 18000.0);
    EXPECT_DOUBLE_EQ(resonanceAxisX(40, 300), 0.0);
    EXPECT_DOUBLE_EQ(resonanceAxisX(18000, 300), 300.0);
    EXPECT_NEAR(resonanceAxisX(middle, 300), 150.0, 1e-9);
    EXPECT_DOUBLE_EQ(resonanceAxisX(10, 300), 0.0);
    EXPECT_DOUBLE_EQ(resonanceAxisX(30000, 300), 300.0);
    EXPECT_NEAR(resonanceAxisHz(150, 300), middle, 1e-6);
    EXPECT_NEAR(resonanceAxisHz(-20, 300), 40.0, 1e-9);
    // A plot narrower than a point divides by 1.
    EXPECT_NEAR(resonanceAxisHz(0.5, 0), middle, 1e-6);
}

TEST(StemResonanceRulesTest, HandlesKeepAnOctaveAndTheAxisEdges) {
    EXPECT_DOUBLE_EQ(resonanceDraggedLowHz(5000, 8000), 4000.0);
    EXPECT_DOUBLE_EQ(resonanceDraggedLowHz(500, 8000), 500.0);
    EXPECT_DOUBLE_EQ(resonanceDraggedLowHz(12, 8000), 40.0);
    EXPECT_DOUBLE_EQ(resonanceDraggedHighHz(300, 200), 400.0);
    EXPECT_DOUBLE_EQ(resonanceDraggedHighHz(6000, 200), 6000.0);
    EXPECT_DOUBLE_EQ(resonanceDraggedHighHz(30000, 200), 18000.0);
    // A start exactly halfway between the handles moves the low one.
    EXPECT_TRUE(resonanceDragMovesLow(50, 20, 80));
    EXPECT_TRUE(resonanceDragMovesLow(49, 20, 80));
    EXPECT_FALSE(resonanceDragMovesLow(51, 20, 80));
}

TEST(StemResonanceRulesTest, ReadoutIsOffZeroOrTheCutWithAWarningAboveFiveHundredths) {
    struct Case {
        double amount, cut;
        QString text;
        bool warning;
    };
    for (const Case& c : std::vector<Case>{{0.005, 3.0, QStringLiteral("Off"), false},
                                           {0.5, 0.04, QStringLiteral("0.0"), false},
                                           {0.5, 0.0, QStringLiteral("0.0"), false},
                                           {0.5, 0.06, MINUS + QStringLiteral("0.1"), true},
                                           {0.5, 2.34, MINUS + QStringLiteral("2.3"), true},
                                           {0.5, 12.0, MINUS + QStringLiteral("12.0"), true}}) {
        const ResonanceReadout r = resonanceReadout(c.amount, c.cut);
        EXPECT_EQ(r.text, c.text) << c.cut;
        EXPECT_EQ(r.warning, c.warning) << c.cut;
    }
}

TEST(StemResonanceRulesTest, BarsFillOnASquareRootScaleAgainstTheMaxCut) {
    EXPECT_DOUBLE_EQ(*resonanceBarFill(3.0, 3.0, true), 1.0);
    EXPECT_DOUBLE_EQ(*resonanceBarFill(0.75, 3.0, true), 0.5);
    EXPECT_DOUBLE_EQ(*resonanceBarFill(6.0, 3.0, true), 1.0);
    // A max cut of 0.5 dB scales against 1 dB.
    EXPECT_DOUBLE_EQ(*resonanceBarFill(0.25, 0.5, true), 0.5);
    // √(0.0002 / 3) ≈ 0.008: not drawn; √(0.0004 / 3) ≈ 0.0115: drawn; outside the range: never.
    EXPECT_FALSE(resonanceBarFill(0.0002, 3.0, true));
    EXPECT_TRUE(resonanceBarFill(0.0004, 3.0, true));
    EXPECT_FALSE(resonanceBarFill(3.0, 3.0, false));
    EXPECT_DOUBLE_EQ(resonanceBarHeight(0.02, 100), 5.0);
    EXPECT_DOUBLE_EQ(resonanceBarHeight(0.5, 100), 50.0);
}

TEST(StemResonanceRulesTest, FooterAsksToRaiseSuppressWhileOff) {
    EXPECT_EQ(resonanceFooterText(0.0), QStringLiteral("Raise Suppress to begin detecting resonant buildup."));
    EXPECT_EQ(resonanceFooterText(0.3), QStringLiteral("Live bars show where this stem is being reduced."));
}

}  // namespace stem_resonance_rules_test
}  // namespace velmar::ui::studio::stems
