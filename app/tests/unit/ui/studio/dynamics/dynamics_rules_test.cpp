// The Dynamics card's rules over plain values: the sub-tab dots at their 0.005 thresholds, the
// compression readout's order of states, the leveler's texts, range strip and Smart markers, the
// bass meter's states, colours and scale, the history plot's scale and curve, and the Impact
// knobs' texts and mapping.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/studio/dynamics/dynamics_rules.h"

namespace velmar::ui::studio::dynamics {
namespace {

using Kind = kit::MeterState::Kind;
const QString kMinus = QString(QChar(0x2212));

// The settings a new song starts from, as the model holds them.
model::LiveSettings defaults() {
    model::LiveSettings s;
    s.compression = 0.35;
    s.compression2 = 0.0;
    s.compressionEnabled = true;
    s.lowEndLevelerEnabled = true;
    s.bassControlAmount = 0.0;
    s.impactEnabled = true;
    return s;
}

TEST(DynamicsRulesTest, TabDotsFollowTheirProcessorsAndNeverTheSelectedTab) {
    struct Case {
        const char* what;
        void (*edit)(model::LiveSettings&);
        DynamicsSubtab tab;
        bool active;
    };
    const Case cases[] = {
        {"leveler at 0.005", [](model::LiveSettings& s) { s.bassControlAmount = 0.005; }, DynamicsSubtab::lowEnd, false},
        {"leveler at 0.0051", [](model::LiveSettings& s) { s.bassControlAmount = 0.0051; }, DynamicsSubtab::lowEnd, true},
        {"leveler bypassed",
         [](model::LiveSettings& s) {
             s.bassControlAmount = 0.5;
             s.lowEndLevelerEnabled = false;
         },
         DynamicsSubtab::lowEnd, false},
        {"stage 2 only",
         [](model::LiveSettings& s) {
             s.compression = 0.0;
             s.compression2 = 0.3;
         },
         DynamicsSubtab::compression, true},
        {"both stages at 0.005",
         [](model::LiveSettings& s) {
             s.compression = 0.005;
             s.compression2 = 0.005;
         },
         DynamicsSubtab::compression, false},
        {"compression bypassed", [](model::LiveSettings& s) { s.compressionEnabled = false; }, DynamicsSubtab::compression,
         false},
        {"temporal neutral, any sensitivity",
         [](model::LiveSettings& s) {
             s.precision.temporal.enabled = true;
             s.precision.temporal.sensitivity = 0.13;
         },
         DynamicsSubtab::temporal, false},
        {"sustain width 1.2",
         [](model::LiveSettings& s) {
             s.precision.temporal.enabled = true;
             s.precision.temporal.sustain.width = 1.2;
         },
         DynamicsSubtab::temporal, true},
        {"transient bass, switched off",
         [](model::LiveSettings& s) { s.precision.temporal.transient.bassDB = 1.0; }, DynamicsSubtab::temporal, false},
        {"impact low attack -0.4", [](model::LiveSettings& s) { s.impactLowAttack = -0.4; }, DynamicsSubtab::impact, true},
        {"impact high sustain 0.005", [](model::LiveSettings& s) { s.impactHighSustain = 0.005; }, DynamicsSubtab::impact,
         false},
        {"impact off",
         [](model::LiveSettings& s) {
             s.impactLowAttack = -0.4;
             s.impactMidSustain = 0.9;
             s.impactEnabled = false;
         },
         DynamicsSubtab::impact, false},
    };
    for (const Case& c : cases) {
        model::LiveSettings s = defaults();
        s.compression = 0.0;  // only the case's own processor is at work
        c.edit(s);
        EXPECT_EQ(dynamicsTabIsActive(c.tab, s), c.active) << c.what;
        const DynamicsSubtab other = c.tab == DynamicsSubtab::lowEnd ? DynamicsSubtab::impact : DynamicsSubtab::lowEnd;
        EXPECT_EQ(dynamicsTabShowsDot(c.tab, other, s), c.active) << c.what;
        EXPECT_FALSE(dynamicsTabShowsDot(c.tab, c.tab, s)) << c.what;
    }
    // With the defaults only Compression works (stage 1 at 35 %).
    EXPECT_TRUE(dynamicsTabIsActive(DynamicsSubtab::compression, defaults()));
    EXPECT_FALSE(dynamicsTabIsActive(DynamicsSubtab::lowEnd, defaults()));
}

TEST(DynamicsRulesTest, CompressionReadoutFirstMatchWins) {
    struct Case {
        bool enabled;
        double s1, s2;
        bool mastered;
        float db;
        Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {false, 0.5, 0.5, true, 4.0f, Kind::bypassed, "Bypassed"},
        {false, 0.0, 0.0, true, 0.0f, Kind::bypassed, "Bypassed"},
        {true, 0.01, 0.01, true, 2.0f, Kind::off, "Off"},
        {true, 0.0101, 0.0, false, 2.0f, Kind::none, "\u2014"},
        {true, 0.4, 0.0, true, 0.04f, Kind::zero, "0.0"},
        {true, 0.4, 0.0, true, 0.05f, Kind::value, nullptr},
        {true, 0.0, 0.3, true, 3.26f, Kind::value, nullptr},
    };
    for (const Case& c : cases) {
        const kit::MeterState state = compressionReadout(c.enabled, c.s1, c.s2, c.mastered, c.db);
        EXPECT_EQ(state.kind(), c.kind) << c.s1 << " " << c.db;
        if (c.text) {
            EXPECT_EQ(state.text(), QString::fromUtf8(c.text));
        }
    }
    EXPECT_EQ(compressionReadout(true, 0.0, 0.3, true, 3.26f).text(), kMinus + "3.3");
    EXPECT_EQ(compressionReadout(true, 0.4, 0.0, true, 0.05f).text(), kMinus + "0.1");
    EXPECT_TRUE(compressionPlayingMastered(true, true, false));
    EXPECT_FALSE(compressionPlayingMastered(true, true, true));   // the reference is heard
    EXPECT_FALSE(compressionPlayingMastered(true, false, false));  // the original is heard
    EXPECT_FALSE(compressionPlayingMastered(false, true, false));
}

TEST(DynamicsRulesTest, LevelerTextsRangeAndMarkers) {
    EXPECT_EQ(levelerStrengthText(0.0099), "OFF");
    EXPECT_EQ(levelerStrengthText(0.01), "1%");
    EXPECT_EQ(levelerStrengthText(0.355), "35%");
    EXPECT_FALSE(levelerDeltaAvailable(0.0099));
    EXPECT_TRUE(levelerDeltaAvailable(0.01));
    EXPECT_EQ(levelerCrossoverText(119.9), "119 Hz");
    EXPECT_EQ(levelerMaxReductionText(3.0), "3.0 dB");
    EXPECT_EQ(levelerRangeWholeHz(119.9), 119);
    // 30 Hz draws at 50 Hz, 400 Hz at 250 Hz, on the 20…250 Hz axis.
    EXPECT_DOUBLE_EQ(levelerRangeFraction(30.0), 30.0 / 230.0);
    EXPECT_DOUBLE_EQ(levelerRangeFraction(400.0), 1.0);
    EXPECT_DOUBLE_EQ(levelerRangeFraction(120.0), 100.0 / 230.0);
    // The knobs' reset positions are the defaults.
    EXPECT_DOUBLE_EQ(levelerMaxReductionFromPosition(0.375), 3.0);
    EXPECT_DOUBLE_EQ(levelerCrossoverFromPosition(0.35), 120.0);
    EXPECT_DOUBLE_EQ(levelerCrossoverPosition(250.0), 1.0);

    EXPECT_EQ(levelerStrengthMarker(1.2), 1.0);
    EXPECT_EQ(levelerStrengthMarker(0.3), 0.3);
    EXPECT_EQ(levelerStrengthMarker(std::nullopt), std::nullopt);
    EXPECT_EQ(levelerStrengthMarker(NAN), std::nullopt);
    model::SmartRecommendationState r{};
    r.bassControlMaxReductionDB = 9.0;  // beyond the 8 dB dial
    r.bassControlFreq = 150.0;
    const settings::SmartSections none{};
    EXPECT_EQ(levelerMaxReductionMarker(r, none), std::nullopt);
    EXPECT_EQ(levelerCrossoverMarker(r, none), 0.5);
    r.bassControlMaxReductionDB = 4.0;
    EXPECT_EQ(levelerMaxReductionMarker(r, none), 0.5);
    r.bassControlFreq = 40.0;
    EXPECT_EQ(levelerCrossoverMarker(r, none), std::nullopt);
    settings::SmartSections blocked{};
    blocked.insert(model::SmartSection::dynamics);
    EXPECT_EQ(levelerMaxReductionMarker(r, blocked), std::nullopt);
    EXPECT_EQ(levelerMaxReductionMarker(std::nullopt, none), std::nullopt);
    EXPECT_EQ(impactMarker(0.3), 0.3);
    EXPECT_EQ(impactMarker(1.2), std::nullopt);
    EXPECT_EQ(impactMarker(std::nullopt), std::nullopt);

    EXPECT_EQ(lowBandDescription(false, -0.01), "Unchanged from the input.");
    EXPECT_EQ(lowBandDescription(false, -0.011), "Soften the onset of low notes.");
    EXPECT_EQ(lowBandDescription(false, 0.011), "Bring the onset of low notes forward.");
    EXPECT_EQ(lowBandDescription(true, -0.5), "Lean out sustained low energy.");
    EXPECT_EQ(lowBandDescription(true, 0.01), "Unchanged from the input.");
    EXPECT_TRUE(levelerTintIsWarn("punchy"));
    EXPECT_FALSE(levelerTintIsWarn("glue"));
}

TEST(DynamicsRulesTest, BassMeterStatesColoursAndScale) {
    // Strength 0.01 is off for the meter while the knob reads 1 %.
    EXPECT_EQ(bassMeterState(true, 0.01, true, 2.0f).kind(), Kind::off);
    EXPECT_EQ(bassMeterState(true, 0.0101, true, 2.0f).kind(), Kind::value);
    EXPECT_EQ(bassMeterState(false, 0.5, true, 2.0f).kind(), Kind::bypassed);
    EXPECT_EQ(bassMeterState(true, 0.5, false, 2.0f).kind(), Kind::none);
    const kit::MeterState zero = bassMeterState(true, 0.5, true, 0.04f);
    EXPECT_EQ(zero.kind(), Kind::zero);
    EXPECT_FLOAT_EQ(bassMeterBarValue(zero, 0.04f), 0.04f);
    EXPECT_FLOAT_EQ(bassMeterBarValue(kit::MeterState::bypassed(), 2.0f), 0.0f);
    EXPECT_TRUE(bassMeterReadingColoured(zero));
    EXPECT_FALSE(bassMeterReadingColoured(kit::MeterState::bypassed()));

    const kit::MeterState over = bassMeterState(true, 0.5, true, 4.26f);
    EXPECT_EQ(over.text(), kMinus + "4.3");
    EXPECT_EQ(bassMeterRole(4.26f), BassMeterRole::warn);
    EXPECT_EQ(bassMeterRole(3.0f), BassMeterRole::tint);
    EXPECT_EQ(bassMeterRole(6.0f), BassMeterRole::warn);
    EXPECT_EQ(bassMeterRole(6.01f), BassMeterRole::danger);
    const float scale = bassMeterScale(3.0f);
    EXPECT_DOUBLE_EQ(bassMeterBarFraction(bassMeterBarValue(over, 4.26f), scale), 1.0);
    EXPECT_EQ(bassMeterAccessibleValue(over, 4.26f, scale), "4.3 of 3.0 decibels");
    EXPECT_EQ(bassMeterAccessibleValue(kit::MeterState::none(), 0.0f, scale), "\u2014");
    EXPECT_FLOAT_EQ(bassMeterScale(0.0f), 0.5f);
    EXPECT_DOUBLE_EQ(bassMeterBarFraction(0.04f, 0.5f), double(0.04f) / 0.5);
}

TEST(DynamicsRulesTest, HistoryScaleStatusAndCurve) {
    EXPECT_FLOAT_EQ(bassHistoryScaleTop({}, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(bassHistoryScaleTop({1.0f, 7.0f, 2.0f}, 3.0f), 7.0f);
    const std::array<QString, 3> labels = bassHistoryScaleLabels(7.0f);
    EXPECT_EQ(labels[0], "0");
    EXPECT_EQ(labels[1], "3.5");
    EXPECT_EQ(labels[2], "7.0 dB");
    EXPECT_FALSE(bassHistoryHasData({2.0f}));
    EXPECT_TRUE(bassHistoryPoints({2.0f}, 3.0f, 100, 50).empty());
    EXPECT_EQ(bassHistoryStatus(true, false), "Recent playback");
    EXPECT_EQ(bassHistoryStatus(false, true), "Last playback");
    EXPECT_EQ(bassHistoryStatus(false, false), "Play to measure");
    EXPECT_EQ(bassHistoryAccessibleValue({2.0f}), "No measurement yet");
    EXPECT_EQ(bassHistoryAccessibleValue({2.0f, 1.25f}), "Latest 1.2 decibels");
    EXPECT_EQ(bassHistoryAccessibleLabel(3.0f), "Low-end reduction history, zero to 3.0 decibels");
    // Three samples over 200 × 60 with the top at 3 dB: x 0, 100, 200; a sample above the top sits at the bottom.
    const std::vector<QPointF> points = bassHistoryPoints({0.0f, 1.5f, 4.0f}, 3.0f, 200, 60);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], QPointF(0, 0));
    EXPECT_EQ(points[1], QPointF(100, 30));
    EXPECT_EQ(points[2], QPointF(200, 60));
}

TEST(DynamicsRulesTest, ImpactTextsAndMapping) {
    const std::pair<double, const char*> cases[] = {
        {-0.004, "0%"}, {-0.005, "-1%"}, {0.0, "+0%"}, {0.35, "+35%"}, {-0.2, "-20%"}, {1.0, "+100%"}, {0.005, "+1%"},
    };
    for (const auto& [setting, text] : cases) EXPECT_EQ(impactDisplay(setting), QString(text)) << setting;
    EXPECT_DOUBLE_EQ(impactPosition(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(impactPosition(0.0), 0.5);
    EXPECT_DOUBLE_EQ(impactFromPosition(0.75), 0.5);
    EXPECT_FLOAT_EQ(impactBandGain({1.5f}, 0), 1.5f);
    EXPECT_FLOAT_EQ(impactBandGain({1.5f}, 1), 0.0f);
    EXPECT_FLOAT_EQ(impactBandGain({}, 2), 0.0f);
}

}  // namespace
}  // namespace velmar::ui::studio::dynamics
