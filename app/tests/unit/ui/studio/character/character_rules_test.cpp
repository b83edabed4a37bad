// The Character card's arithmetic over plain values: the 80 Hz – 18 kHz axis and its labels, the
// fixed-cut texts, the cuts strip's and the Smoothness strip's geometry, what a press on the
// Smoothness strip reaches and what its drags and clicks write, the live plot's ridge and bars,
// the Air readout's colour and the module dispatch. Expected numbers are worked by hand from the
// definitions (logarithms of the ratios to 80 Hz over ln 225).
#include <gtest/gtest.h>

#include <cmath>

#include "ui/main/character_navigation.h"
#include "ui/studio/character/character_rules.h"
#include "ui/studio/character/panel_rules.h"

namespace velmar::ui::studio::character {
namespace {

using main::CharacterTab;
using main::ResonanceMode;
using Kind = StripHit::Kind;

TEST(CharacterAxis, PositionsAndEnds) {
    // ln(1000 / 80) / ln 225 = 2.525729 / 5.416100 = 0.466338.
    EXPECT_NEAR(ResonanceAxis::x(1000, 400), 186.535, 0.01);
    EXPECT_EQ(ResonanceAxis::x(80, 400), 0.0);
    EXPECT_EQ(ResonanceAxis::x(60, 400), 0.0);      // below the axis: at its left end
    EXPECT_EQ(ResonanceAxis::x(18000, 400), 400.0);
    EXPECT_EQ(ResonanceAxis::x(20000, 400), 400.0);  // above: at its right end
    EXPECT_NEAR(ResonanceAxis::span, std::log(225.0), 1e-12);
    EXPECT_NEAR(cutMarkBox(60, 400, CUTS_PLOT_TOP, 46).left(), -7.0, 1e-12);
    EXPECT_NEAR(cutMarkBox(20000, 400, CUTS_PLOT_TOP, 46).left(), 393.0, 1e-12);
    // The way back: half the width is 80 · 15 Hz.
    EXPECT_NEAR(edgeDragHz(300, 600), 1200.0, 1e-9);
    EXPECT_NEAR(edgeDragHz(-20, 600), 80.0, 1e-9);
    EXPECT_NEAR(edgeDragHz(650, 600), 18000.0, 1e-9);
    EXPECT_EQ(axisLabelLeft(80, 400), 6.0);
    EXPECT_NEAR(axisLabelLeft(1000, 400), 178.535, 0.01);
    EXPECT_EQ(axisLabelLeft(18000, 400), 378.0);
}

TEST(CharacterTexts, HertzLabelsAndReadouts) {
    const std::pair<double, const char*> cases[] = {
        {950, "950 Hz"}, {1480, "1.5 kHz"}, {499.6, "500 Hz"}, {999.7, "1000 Hz"}, {999.4, "999 Hz"},
        {1000, "1.0 kHz"}, {2000, "2.0 kHz"}, {16000, "16.0 kHz"}, {62.5, "63 Hz"},
    };
    for (const auto& [hz, text] : cases) EXPECT_EQ(hzLabel(hz), QString::fromUtf8(text)) << hz;
    EXPECT_EQ(hzLabel(std::nan("")), QStringLiteral("\u2014"));
    EXPECT_EQ(cutChipTitle(4.5), QStringLiteral("Cut \u22124.5 dB"));
    EXPECT_EQ(depthReadout(3.0), QStringLiteral("\u22123.0 dB"));
    EXPECT_EQ(qReadout(6.0), QStringLiteral("6.0"));
    // "%.1f": an exact tie goes to the even digit, as C printf writes it.
    EXPECT_EQ(cutChipTitle(4.25), QStringLiteral("Cut \u22124.2 dB"));
    EXPECT_EQ(depthReadout(4.75), QStringLiteral("\u22124.8 dB"));
    EXPECT_EQ(qReadout(4.25), QStringLiteral("4.2"));
    EXPECT_EQ(qReadout(0.75), QStringLiteral("0.8"));
    EXPECT_EQ(hzLabel(2250.0), QStringLiteral("2.2 kHz"));
    EXPECT_EQ(fieldBadgeText(model::ResonanceField::mid), QStringLiteral("MID"));
    EXPECT_EQ(rangeCapsuleText(2000, 16000), QStringLiteral("2.0 kHz \u2013 16.0 kHz"));
}

TEST(CharacterTexts, TooltipsOutcomeAndEmptyStrip) {
    using model::ResonanceScanHearing;
    EXPECT_EQ(hearingOptionTooltip(ResonanceScanHearing::afterTone, false),
              QStringLiteral("Tone is bypassed, so this matches Recording."));
    EXPECT_TRUE(hearingOptionTooltip(ResonanceScanHearing::afterTone, true).startsWith("Detect after the current Tone EQ"));
    EXPECT_EQ(scanHearingSummary(ResonanceScanHearing::afterTone, false), QStringLiteral("the recording"));
    EXPECT_EQ(scanChipTooltip(ResonanceScanHearing::afterTone, true, model::ResonanceScanLength::track),
              QStringLiteral("Find narrow peaks in the mix after Tone EQ that last most of the track. Musical notes are "
                             "excluded. Nothing is applied until you press Cut. Listen first."));

    const OutcomeLine all = outcomeLine(3);
    EXPECT_EQ(all.text, QStringLiteral("All 3 applied."));
    EXPECT_EQ(all.symbol, QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(all.accent);
    for (std::optional<int> none : {std::optional<int>(0), std::optional<int>()}) {
        const OutcomeLine nothing = outcomeLine(none);
        EXPECT_EQ(nothing.symbol, QStringLiteral("checkmark.seal"));
        EXPECT_FALSE(nothing.accent);
        EXPECT_TRUE(nothing.text.startsWith("Nothing persistent found - "));
    }

    const std::vector<model::ResonanceNotch> one(1);
    EXPECT_EQ(cutsStripEmptyText(false, std::nullopt), QStringLiteral("Analyze to find stable resonances"));
    EXPECT_EQ(cutsStripEmptyText(false, std::vector<model::ResonanceNotch>{}), QStringLiteral("No persistent resonances found"));
    EXPECT_EQ(cutsStripEmptyText(false, one), std::nullopt);
    EXPECT_EQ(cutsStripEmptyText(true, std::nullopt), std::nullopt);
}

TEST(CutsStrip, PlotHeightKeepsEightPoints) {
    const std::pair<double, double> cases[] = {{78, 46}, {30, 8}, {40, 8}, {41, 9}};
    for (const auto& [h, plot] : cases) EXPECT_EQ(cutsPlotHeight(h), plot) << h;
}

TEST(SmoothnessStrip, DefaultGeometryAtSixHundred) {
    const SmoothnessGeometry g = smoothnessGeometry(600, 168, 2000, 16000);
    EXPECT_EQ(g.plotH, 120.0);
    // 600 · ln 25 / ln 225 and 600 · ln 200 / ln 225.
    EXPECT_NEAR(g.x0, 356.59, 0.01);
    EXPECT_NEAR(g.x1, 586.95, 0.01);
    EXPECT_NEAR(g.regionW, 230.36, 0.01);
    EXPECT_NEAR(g.capsuleCentre.x(), 471.77, 0.01);
    EXPECT_EQ(g.capsuleCentre.y(), 155.0);
    EXPECT_NEAR(ResonanceAxis::x(1000, 600), 279.80, 0.01);
    // Stored 2000 / 2500 draws the high edge at 1.5 times the low one.
    const SmoothnessGeometry narrow = smoothnessGeometry(600, 168, 2000, 2500);
    EXPECT_EQ(narrow.effectiveHigh, 3000.0);
    EXPECT_NEAR(narrow.x1, ResonanceAxis::x(3000, 600), 1e-12);
    EXPECT_EQ(rangeCapsuleText(2000, 2500), QStringLiteral("2.0 kHz \u2013 2.5 kHz"));  // the stored edges
    EXPECT_EQ(smoothnessGeometry(600, 50, 2000, 16000).plotH, 8.0);
    EXPECT_EQ(smoothnessGeometry(60, 168, 2000, 3000).regionW, 6.0);
}

TEST(SmoothnessStrip, SlotsAndTeeth) {
    EXPECT_NEAR(bandSlot(0, 600).second, 55.48, 0.01);
    EXPECT_NEAR(bandSlot(5, 600).second, 22.63, 0.01);
    EXPECT_NEAR(bandSlot(23, 600).second, 10.57, 0.01);
    EXPECT_NEAR(double(bandCentreHz(23)), 18000.0, 1.0);
    const SmoothnessGeometry g = smoothnessGeometry(600, 168, 2000, 16000);
    const BandNub in = bandNub(19, 600, g.plotH, g.x0, g.x1);
    EXPECT_TRUE(in.inRange);
    EXPECT_EQ(in.rect.height(), 5.0);
    EXPECT_EQ(in.rect.width(), 6.0);  // 0.55 · 22.63 held to 6
    EXPECT_EQ(in.rect.bottom(), 140.0);
    const BandNub out = bandNub(2, 600, g.plotH, g.x0, g.x1);
    EXPECT_FALSE(out.inRange);
    EXPECT_EQ(out.rect.height(), 3.0);
}

TEST(SmoothnessStrip, WhatAPressReaches) {
    const SmoothnessGeometry g = smoothnessGeometry(600, 168, 2000, 16000);
    const std::vector<double> marks = {5000.0};
    const double markX = ResonanceAxis::x(5000, 600);
    struct Case {
        QPointF at;
        Kind kind;
    };
    const Case cases[] = {
        {{g.x0 + 10.9, 80}, Kind::lowHandle}, {{g.x0 - 10.9, 80}, Kind::lowHandle}, {{g.x1, 80}, Kind::highHandle},
        {{markX + 6.9, 80}, Kind::cutMark},   {{markX + 7.2, 80}, Kind::range},     {{g.x0 + 12, 80}, Kind::range},
        {{g.x0 - 12, 80}, Kind::none},        {{400, 10}, Kind::none},              {{400, 145}, Kind::none},
    };
    for (const Case& c : cases) EXPECT_EQ(smoothnessHit(c.at, 600, g, marks).kind, c.kind) << c.at.x() << "," << c.at.y();
    // Where the handles overlap (a narrow strip), the high edge's wins.
    const SmoothnessGeometry tight = smoothnessGeometry(200, 168, 2000, 3000);
    EXPECT_EQ(smoothnessHit({(tight.x0 + tight.x1) / 2, 80}, 200, tight, {}).kind, Kind::highHandle);
    // A mark under a handle: the handle wins; two marks: the later drawn wins.
    EXPECT_EQ(smoothnessHit({g.x0 + 2, 80}, 600, g, {2000.0}).kind, Kind::lowHandle);
    EXPECT_EQ(smoothnessHit({markX, 80}, 600, g, {5000.0, 5000.0}).mark, 1);
}

TEST(SmoothnessStrip, RangeMoveStopsAtTheEnds) {
    const double doubling = 600 * std::log(2.0) / std::log(225.0);
    EXPECT_NEAR(doubling, 76.79, 0.01);
    const auto right = movedRange(doubling, 600, {2000, 16000});
    EXPECT_NEAR(right.first, 2250.0, 1e-9);
    EXPECT_NEAR(right.second, 18000.0, 1e-9);
    const auto left = movedRange(-600, 600, {2000, 16000});
    EXPECT_NEAR(left.first, 80.0, 1e-9);
    EXPECT_NEAR(left.second, 640.0, 1e-9);
    const auto small = movedRange(doubling / 2, 600, {1000, 2000});
    EXPECT_NEAR(small.first, 1000 * std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(small.second, 2000 * std::sqrt(2.0), 1e-6);
    EXPECT_EQ(movedRange(50, 0, {1000, 2000}), std::make_pair(1000.0, 2000.0));
}

TEST(SmoothnessStrip, SoloClickAndClickDistance) {
    const SmoothnessGeometry g = smoothnessGeometry(600, 168, 2000, 16000);
    EXPECT_EQ(soloClickBand(500 - g.x0, g.x0, 600), 19);  // about 7299 Hz
    EXPECT_EQ(soloClickBand(600 - g.x0, g.x0, 600), 23);
    EXPECT_EQ(toggledSolo(std::nullopt, 19), 19);
    EXPECT_EQ(toggledSolo(19, 19), std::nullopt);
    EXPECT_EQ(toggledSolo(18, 19), 19);
    EXPECT_TRUE(isClick({10, 10}, {12.9, 10}));
    EXPECT_FALSE(isClick({10, 10}, {13, 10}));
}

TEST(SmoothnessLivePlot, RidgeAndBars) {
    const double w = 600, h = 120;
    const double S = h - 8;
    const SmoothnessGeometry g = smoothnessGeometry(w, 168, 2000, 16000);
    // All zero: nothing.
    const LivePlotPicture zero = livePlotPicture(std::vector<float>(24, 0.0f), std::nullopt, w, h, g.x0, g.x1);
    EXPECT_FALSE(zero.drawsRidge);
    EXPECT_TRUE(zero.bars.empty());
    // One band at 3 dB: peak 0.5, its bar half the scale high.
    std::vector<float> bands(24, 0.0f);
    bands[19] = 3.0f;
    const LivePlotPicture half = livePlotPicture(bands, std::nullopt, w, h, g.x0, g.x1);
    EXPECT_TRUE(half.drawsRidge);
    EXPECT_EQ(half.peak, 0.5);
    ASSERT_EQ(half.bars.size(), 1u);
    EXPECT_EQ(half.bars[0].band, 19);
    EXPECT_NEAR(half.bars[0].rect.height(), S * 0.5, 1e-9);
    EXPECT_NEAR(half.bars[0].rect.bottom(), h - 1, 1e-9);
    EXPECT_EQ(half.ridge.front(), QPointF(g.x0, h - 1));
    EXPECT_EQ(half.ridge.back(), QPointF(g.x1, h - 1));
    // 6 dB and more is full scale; 0.047 dB (a level under 0.008) is no bar, 0.05 dB is one.
    EXPECT_EQ(livePlotLevel(6.0f), 1.0);
    EXPECT_EQ(livePlotLevel(9.0f), 1.0);
    bands[19] = 0.047f;
    EXPECT_TRUE(livePlotPicture(bands, std::nullopt, w, h, g.x0, g.x1).bars.empty());
    bands[19] = 0.05f;
    EXPECT_EQ(livePlotPicture(bands, std::nullopt, w, h, g.x0, g.x1).bars.size(), 1u);
    // A soloed band in range with no reduction: an accent bar max(S · 0.08, 4) high, no ridge.
    const LivePlotPicture solo = livePlotPicture(std::vector<float>(24, 0.0f), 19, w, h, g.x0, g.x1);
    EXPECT_FALSE(solo.drawsRidge);
    ASSERT_EQ(solo.bars.size(), 1u);
    EXPECT_TRUE(solo.bars[0].solo);
    EXPECT_NEAR(solo.bars[0].rect.height(), S * 0.08, 1e-9);
    EXPECT_NEAR(livePlotPicture({}, 19, w, 40, g.x0, g.x1).bars.at(0).rect.height(), 4.0, 1e-12);
    EXPECT_TRUE(livePlotPicture({}, 2, w, h, g.x0, g.x1).bars.empty());  // soloed out of range
    // Fewer than 24 bands: the rest at 0, still 24 considered.
    const LivePlotPicture shortList = livePlotPicture({0, 0, 0}, std::nullopt, w, h, 0, w);
    EXPECT_EQ(shortList.ridge.size(), 26u);
    EXPECT_FALSE(shortList.drawsRidge);
}

TEST(SmoothnessLivePlot, CatmullPassesThroughEveryPoint) {
    EXPECT_TRUE(catmull({}).isEmpty());
    const QPainterPath two = catmull({{0, 0}, {10, 5}});
    EXPECT_EQ(two.elementCount(), 2);
    const std::vector<QPointF> pts = {{0, 10}, {10, 0}, {20, 10}, {30, 0}};
    const QPainterPath path = catmull(pts);
    ASSERT_EQ(path.elementCount(), 1 + 3 * 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(QPointF(path.elementAt(i == 0 ? 0 : 3 * i)), pts[size_t(i)]);
    // First control point: P0 + (P1 − P0) / 6.
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(10.0 / 6, 10 - 10.0 / 6));
}

TEST(AirFlutterMeterReadout, ColourRule) {
    EXPECT_NEAR(AirFlutterMeter::fraction(0.4f, 0.5f), 0.8, 1e-6);
    EXPECT_NEAR(AirFlutterMeter::fraction(0.3f, 0.3f), 0.6, 1e-6);  // 0.5 is the divisor
    struct Case {
        bool enabled, bypassed, playing;
        float r, ceiling;
        AirReadoutTone tone;
    };
    const Case cases[] = {
        {true, false, true, 0.4f, 0.5f, AirReadoutTone::warn},
        {true, false, true, 0.3f, 0.3f, AirReadoutTone::accent},
        {true, false, true, 0.04f, 0.5f, AirReadoutTone::dim},
        {true, false, true, 0.05f, 0.5f, AirReadoutTone::dim},
        {true, false, true, 0.06f, 6.0f, AirReadoutTone::accent},
        {true, false, true, 0.375f, 0.5f, AirReadoutTone::accent},  // 0.75 is not above 0.75
        {true, false, true, 0.38f, 0.5f, AirReadoutTone::warn},
        {true, false, false, 0.4f, 0.5f, AirReadoutTone::dim},
        {true, true, true, 0.4f, 0.5f, AirReadoutTone::dim},
        {false, false, true, 0.4f, 0.5f, AirReadoutTone::dim},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AirFlutterMeter::readoutColor(c.enabled, c.bypassed, c.playing, c.r, c.ceiling), c.tone) << c.r;
    }
}

TEST(CharacterCardDispatch, ModuleOfEachTabAndMode) {
    EXPECT_EQ(characterModule(CharacterTab::cleanup, ResonanceMode::fixedCuts), CharacterModule::cleanup);
    EXPECT_EQ(characterModule(CharacterTab::resonance, ResonanceMode::adaptive), CharacterModule::smoothness);
    EXPECT_EQ(characterModule(CharacterTab::resonance, ResonanceMode::fixedCuts), CharacterModule::fixedCuts);
    EXPECT_EQ(characterModule(CharacterTab::clarity, ResonanceMode::adaptive), CharacterModule::clarity);
    EXPECT_EQ(characterModule(CharacterTab::air, ResonanceMode::adaptive), CharacterModule::air);
    EXPECT_EQ(characterModuleDestination(CharacterModule::fixedCuts), QStringLiteral("fixedCuts"));
}

TEST(CharacterPanelTexts, SquaredPercentReadouts) {
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {0.0, "OFF"},      {0.0099, "OFF"}, {0.01, "1%"},   {0.256, "25%"}, {0.25, "25%"},
        {0.999, "99%"},    {1.0, "100%"},  {1.7, "100%"},  {-0.3, "OFF"},  {NAN, "OFF"},
        {INFINITY, "OFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(squaredPercentReadout(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

TEST(CharacterPanelTexts, SmartMarkersOfSquaredAndDirectDials) {
    EXPECT_EQ(squaredSmartMarker(std::nullopt), std::nullopt);
    EXPECT_EQ(squaredSmartMarker(-0.2), 0.0);  // a negative recommendation sits at the start
    EXPECT_EQ(squaredSmartMarker(0.25), 0.5);
    EXPECT_EQ(squaredSmartMarker(1.0), 1.0);
    EXPECT_EQ(squaredSmartMarker(1.2), std::nullopt);  // beyond the travel: none
    EXPECT_EQ(squaredSmartMarker(NAN), std::nullopt);
    EXPECT_EQ(squaredSmartMarker(INFINITY), std::nullopt);
    EXPECT_EQ(directSmartMarker(0.4), 0.4);
    EXPECT_EQ(directSmartMarker(-0.01), std::nullopt);
    EXPECT_EQ(directSmartMarker(1.01), std::nullopt);
    // (6.0 − 0.5) / 11.5 and the ends of the ceiling's range.
    EXPECT_NEAR(*airMaxDepthSmartMarker(6.0), 5.5 / 11.5, 1e-12);
    EXPECT_EQ(airMaxDepthSmartMarker(0.5), 0.0);
    EXPECT_EQ(airMaxDepthSmartMarker(12.0), 1.0);
    EXPECT_EQ(airMaxDepthSmartMarker(12.2), std::nullopt);
    EXPECT_EQ(airMaxDepthSmartMarker(std::nullopt), std::nullopt);
}

TEST(CharacterPanelTexts, AirDepthAndSelectivity) {
    EXPECT_EQ(airMaxDepthReadout(6.0), QStringLiteral("6.0 dB"));
    EXPECT_EQ(airMaxDepthReadout(0.5), QStringLiteral("0.5 dB"));
    EXPECT_EQ(airMaxDepthReadout(NAN), QStringLiteral("\u2014"));
    EXPECT_NEAR(airMaxDepthPosition(6.0), 0.4782608695652174, 1e-15);
    EXPECT_EQ(airMaxDepthDB(0.0), 0.5);
    EXPECT_EQ(airMaxDepthDB(1.0), 12.0);
    EXPECT_EQ(airMaxDepthPosition(20.0), 1.0);
    const struct {
        double selectivity;
        const char* text;
    } cases[] = {{0.149, "Broad"}, {0.15, "15%"}, {0.5, "50%"}, {0.75, "75%"}, {0.751, "Narrow"}, {0.619, "61%"}};
    for (const auto& c : cases)
        EXPECT_EQ(airSelectivityReadout(c.selectivity), QString::fromUtf8(c.text)) << c.selectivity;
}

TEST(CharacterPanelTexts, AirFlutterReadingsInOrder) {
    using K = AirFlutterReading::Kind;
    const struct {
        bool enabled, bypassed, playing;
        float dB;
        K kind;
        const char* text;
        const char* spoken;
    } cases[] = {
        {false, true, true, 3.0f, K::bypassed, "Bypassed", "Bypassed"},  // bypass wins over off
        {false, false, true, 3.0f, K::off, "Off", "Off"},
        {true, false, false, 3.0f, K::none, "\u2014", "\u2014"},
        {true, false, true, 0.04f, K::zero, "0.0", "0.0 decibels"},
        {true, false, true, 0.05f, K::value, "0.1", "0.1 decibels"},
        {true, false, true, 4.5f, K::value, "4.5", "4.5 decibels"},
        {true, false, true, NAN, K::zero, "0.0", "0.0 decibels"},
    };
    for (const auto& c : cases) {
        const AirFlutterReading r = airFlutterReading(c.enabled, c.bypassed, c.playing, c.dB);
        EXPECT_EQ(r.kind, c.kind) << c.dB;
        EXPECT_EQ(r.text, QString::fromUtf8(c.text)) << c.dB;
        EXPECT_EQ(r.accessibleValue, QString::fromUtf8(c.spoken)) << c.dB;
    }
}

TEST(CharacterPanelTexts, AirRibbonLitAndHotSegments) {
    const struct {
        bool active;
        float dB, ceiling;
        int lit;
        bool hot;
    } cases[] = {
        {true, 4.5f, 6.0f, 18, false},   // f = 0.75 exactly: not hot
        {true, 5.0f, 6.0f, 20, true},    // f = 0.833: 20 lit, the last two warn
        {true, 0.04f, 6.0f, 0, false},   // f = 0.0067 ≤ 0.008: nothing lit
        {true, 0.1f, 12.0f, 1, false},   // f = 0.0083: one segment
        {true, 0.09f, 12.0f, 0, false},  // f = 0.0075: none
        {true, 0.6f, 0.5f, 24, true},    // beyond the ceiling: all lit
        {true, 0.6f, 0.2f, 24, true},    // a ceiling below 0.5 divides by 0.5
        {false, 5.0f, 6.0f, 0, false},
        {true, -1.0f, 6.0f, 0, false},
        {true, NAN, 6.0f, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(airLitPips(c.active, c.dB, c.ceiling), c.lit) << c.dB << " / " << c.ceiling;
        EXPECT_EQ(airRibbonHot(c.active, c.dB, c.ceiling), c.hot) << c.dB << " / " << c.ceiling;
    }
    EXPECT_EQ(airLitPips(true, 5.0f, 6.0f, 0), 0);
    EXPECT_EQ(airScaleMaxText(6.0f), QStringLiteral("MAX 6.0 dB"));
    EXPECT_EQ(airScaleMaxText(0.2f), QStringLiteral("MAX 0.5 dB"));
}

TEST(CharacterPanelTexts, ActivityDotRules) {
    const CharacterActivityInputs none;
    for (CharacterTab tab : {CharacterTab::cleanup, CharacterTab::resonance, CharacterTab::clarity, CharacterTab::air})
        EXPECT_FALSE(characterTabIsActive(tab, none)) << int(tab);
    // Cleanup lights from above 0.005, on any of its five amounts; DC Offset is not an input.
    CharacterActivityInputs cleanup;
    cleanup.cleanupAmounts[1] = 0.005;
    EXPECT_FALSE(characterTabIsActive(CharacterTab::cleanup, cleanup));
    cleanup.cleanupAmounts[1] = 0.0051;
    EXPECT_TRUE(characterTabIsActive(CharacterTab::cleanup, cleanup));
    cleanup.cleanupEnabled = false;
    EXPECT_FALSE(characterTabIsActive(CharacterTab::cleanup, cleanup));
    // An enabled cut alone lights Resonance; a disabled one, or a bypassed Fixed Cuts, does not.
    CharacterActivityInputs cuts;
    cuts.notchesEnabled = {false, false};
    EXPECT_FALSE(characterTabIsActive(CharacterTab::resonance, cuts));
    cuts.notchesEnabled = {false, true};
    EXPECT_TRUE(characterTabIsActive(CharacterTab::resonance, cuts));
    EXPECT_TRUE(characterModeIsActive(ResonanceMode::fixedCuts, cuts));
    EXPECT_FALSE(characterModeIsActive(ResonanceMode::adaptive, cuts));
    cuts.staticCutsEnabled = false;
    EXPECT_FALSE(characterTabIsActive(CharacterTab::resonance, cuts));
    CharacterActivityInputs smooth;
    smooth.soothe = 0.0051;
    EXPECT_TRUE(characterModeIsActive(ResonanceMode::adaptive, smooth));
    smooth.smoothnessEnabled = false;
    EXPECT_FALSE(characterModeIsActive(ResonanceMode::adaptive, smooth));
    CharacterActivityInputs clarity;
    clarity.clarityAmount = 0.3;
    EXPECT_FALSE(characterTabIsActive(CharacterTab::clarity, clarity));  // off by default
    clarity.clarityEnabled = true;
    EXPECT_TRUE(characterTabIsActive(CharacterTab::clarity, clarity));
    CharacterActivityInputs air;
    air.air = 0.006;
    EXPECT_TRUE(characterTabIsActive(CharacterTab::air, air));
    air.airEnabled = false;
    EXPECT_FALSE(characterTabIsActive(CharacterTab::air, air));
    EXPECT_TRUE(characterDotShown(true, false));
    EXPECT_FALSE(characterDotShown(true, true));
    EXPECT_FALSE(characterDotShown(false, false));
}

TEST(CharacterPanelTexts, ClarityFocusAndReadouts) {
    EXPECT_EQ(clarityFocus(300, 20000), QStringLiteral("full"));
    EXPECT_EQ(clarityFocus(1000, 12000), QStringLiteral("presence"));
    EXPECT_EQ(clarityFocus(3000, 20000), QStringLiteral("highs"));
    EXPECT_EQ(clarityFocus(500, 12000), QStringLiteral("custom"));
    EXPECT_EQ(clarityFocus(3000, 19999.999), QStringLiteral("custom"));
    EXPECT_EQ(clarityFocusBand(QStringLiteral("presence")), std::make_pair(1000.0, 12000.0));
    EXPECT_EQ(clarityFocusBand(QStringLiteral("highs")), std::make_pair(3000.0, 20000.0));
    EXPECT_EQ(clarityFocusBand(QStringLiteral("full")), std::make_pair(300.0, 20000.0));
    const struct {
        double tilt;
        const char* text;
    } tilts[] = {{0.25, "+25%"}, {-0.004, "Neutral"}, {0.0099, "Neutral"}, {0.01, "+1%"},
                 {-0.3, "-30%"}, {1.0, "+100%"},     {NAN, "\u2014"},
                 // "%+.0f%%": exact halves go to the even percent.
                 {0.125, "+12%"}, {0.135, "+14%"}, {-0.125, "-12%"}, {0.625, "+62%"}};
    for (const auto& c : tilts) EXPECT_EQ(clarityTiltReadout(c.tilt), QString::fromUtf8(c.text)) << c.tilt;
    // 0.29 × 100 is 28.999…: truncated, not rounded.
    EXPECT_EQ(clarityAmountReadout(0.29), QStringLiteral("28%"));
    EXPECT_EQ(clarityAmountReadout(0.3), QStringLiteral("30%"));
    EXPECT_EQ(clarityAmountReadout(1.4), QStringLiteral("100%"));
    EXPECT_EQ(clarityAmountReadout(INFINITY), QStringLiteral("\u2014"));
    EXPECT_EQ(clarityBoostReadout(1.5), QStringLiteral("+1.5 dB"));
    EXPECT_EQ(clarityCutReadout(3.0), QStringLiteral("\u22123.0 dB"));
    EXPECT_EQ(clarityCutReadout(NAN), QStringLiteral("\u2014"));
}

TEST(SmoothnessRules, LiveReadingTextAndInk) {
    const QString dash = QStringLiteral("\u2014");
    const struct {
        bool enabled;
        double soothe;
        bool playing;
        float gr;
        QString text;
        bool warn;
    } cases[] = {
        {false, 0.5, true, 3.0f, QStringLiteral("Bypassed"), true},
        {true, 0.009, true, 0.0f, QStringLiteral("Off"), false},
        {true, 0.5, false, 0.0f, dash, false},
        {true, 0.5, true, 0.04f, QStringLiteral("0.0"), false},
        {true, 0.5, true, 0.1f, QStringLiteral("\u22120.1"), false},
        {true, 0.5, true, 0.14f, QStringLiteral("\u22120.1"), false},
        {true, 0.5, true, 0.16f, QStringLiteral("\u22120.2"), true},
        {true, 0.5, true, 0.2f, QStringLiteral("\u22120.2"), true},
        {true, 0.5, true, 11.96f, QStringLiteral("\u221212.0"), true},
        {true, 0.5, true, std::nanf(""), dash, false},
        {true, 0.01, true, 0.0f, QStringLiteral("0.0"), false},
    };
    for (const auto& c : cases) {
        const SmoothnessLiveReading r = smoothnessLiveReading(c.enabled, c.soothe, c.playing, c.gr);
        EXPECT_EQ(r.text, c.text) << c.soothe << " " << c.gr;
        EXPECT_EQ(r.warn, c.warn) << c.soothe << " " << c.gr;
    }
}

TEST(SmoothnessRules, BandCentresDepthDialAndWordTexts) {
    // 120 × 1.2434051^i: band 10 ≈ 1060 Hz, band 23 ≈ 18000 Hz.
    EXPECT_EQ(hzLabel(sootheBandCentreHz(0)), QStringLiteral("120 Hz"));
    EXPECT_EQ(hzLabel(sootheBandCentreHz(10)), QStringLiteral("1.1 kHz"));
    EXPECT_EQ(hzLabel(sootheBandCentreHz(23)), QStringLiteral("18.0 kHz"));
    EXPECT_NEAR(sootheBandCentreHz(23), 18000.0, 2.0);
    EXPECT_EQ(smoothnessMaxDepthReadout(smoothnessMaxDepthDB(0.0)), QStringLiteral("1.0 dB"));
    EXPECT_EQ(smoothnessMaxDepthReadout(smoothnessMaxDepthDB(1.0)), QStringLiteral("12.0 dB"));
    EXPECT_DOUBLE_EQ(smoothnessMaxDepthPosition(9.0), 8.0 / 11.0);
    EXPECT_DOUBLE_EQ(smoothnessMaxDepthPosition(40.0), 1.0);
    EXPECT_EQ(smoothnessMaxDepthSmartMarker(12.0), std::optional<double>(1.0));
    EXPECT_EQ(smoothnessMaxDepthSmartMarker(12.5), std::nullopt);
    EXPECT_EQ(smoothnessMaxDepthSmartMarker(0.5), std::nullopt);
    EXPECT_EQ(smoothnessMaxDepthSmartMarker(std::nullopt), std::nullopt);
    EXPECT_EQ(smoothnessResponseDetail(QStringLiteral("x")), QStringLiteral("Balanced attack and recovery for most masters."));
    EXPECT_EQ(smoothnessResponseDetail(QStringLiteral("fast")), QStringLiteral("Quick response to brief glare and cymbal spikes."));
    EXPECT_EQ(smoothnessStereoDetail(QStringLiteral("")), QStringLiteral("Shared left/right reduction keeps the image stable."));
    EXPECT_EQ(smoothnessStereoTooltip(QStringLiteral("side")),
              QStringLiteral("Process the sides only. The mid stays dry, so punch stays while wide harshness is tidied."));
    EXPECT_EQ(smoothnessDetectionTooltip(QStringLiteral("deepest")),
              QStringLiteral("Balanced: the standard detection depth; a good default for most sources."));
    EXPECT_EQ(sootheStartingPointTooltip(QStringLiteral("Esses.")),
              QStringLiteral("Esses. Sets mode, focus, response and depth, and raises the amount if it is off. Everything "
                             "stays editable afterwards."));
    // SELECTIVITY shares the Broad/Narrow reading.
    EXPECT_EQ(airSelectivityReadout(0.149), QStringLiteral("Broad"));
    EXPECT_EQ(airSelectivityReadout(0.15), QStringLiteral("15%"));
    EXPECT_EQ(airSelectivityReadout(0.75), QStringLiteral("75%"));
    EXPECT_EQ(airSelectivityReadout(0.751), QStringLiteral("Narrow"));
}

TEST(CharacterNavigationRules, WhatASwitchEndsAndWhereATextLeads) {
    using T = model::AuditionTarget;
    using main::CharacterSwitchEnds;
    const struct {
        CharacterTab from, to;
        T running;
        bool notch;
        CharacterSwitchEnds ends;
    } tabs[] = {
        {CharacterTab::resonance, CharacterTab::clarity, T::smoothness, false, {true, true}},
        {CharacterTab::resonance, CharacterTab::air, T::none, true, {true, true}},
        {CharacterTab::resonance, CharacterTab::cleanup, T::none, false, {false, true}},
        {CharacterTab::resonance, CharacterTab::resonance, T::smoothness, false, {false, false}},
        {CharacterTab::clarity, CharacterTab::air, T::clarity, false, {true, false}},
        {CharacterTab::clarity, CharacterTab::air, T::color, false, {false, false}},
        {CharacterTab::air, CharacterTab::cleanup, T::air, false, {true, false}},
        {CharacterTab::air, CharacterTab::cleanup, T::clarity, false, {false, false}},
        {CharacterTab::cleanup, CharacterTab::resonance, T::smoothness, true, {false, false}},
        {CharacterTab::cleanup, CharacterTab::air, T::air, false, {false, false}},
    };
    for (const auto& c : tabs) {
        EXPECT_EQ(main::characterTabSwitchEnds(c.from, c.to, c.running, c.notch), c.ends)
            << int(c.from) << "→" << int(c.to) << " " << int(c.running);
    }
    using M = ResonanceMode;
    EXPECT_EQ(main::resonanceModeSwitchEnds(M::adaptive, M::fixedCuts, T::none, false), (CharacterSwitchEnds{false, true}));
    EXPECT_EQ(main::resonanceModeSwitchEnds(M::adaptive, M::fixedCuts, T::smoothness, false), (CharacterSwitchEnds{true, true}));
    EXPECT_EQ(main::resonanceModeSwitchEnds(M::fixedCuts, M::adaptive, T::clarity, true), (CharacterSwitchEnds{true, true}));
    EXPECT_EQ(main::resonanceModeSwitchEnds(M::fixedCuts, M::adaptive, T::clarity, false), (CharacterSwitchEnds{false, true}));
    EXPECT_EQ(main::resonanceModeSwitchEnds(M::adaptive, M::adaptive, T::smoothness, true), (CharacterSwitchEnds{}));
    using N = main::CharacterNotificationTarget;
    EXPECT_EQ(main::characterNotificationTarget("Smoothness"), (N{CharacterTab::resonance, M::adaptive}));
    EXPECT_EQ(main::characterNotificationTarget("Cuts"), (N{CharacterTab::resonance, M::fixedCuts}));
    EXPECT_EQ(main::characterNotificationTarget("Air"), (N{CharacterTab::air, std::nullopt}));
    EXPECT_EQ(main::characterNotificationTarget("Resonance"), (N{CharacterTab::resonance, std::nullopt}));
    EXPECT_EQ(main::characterNotificationTarget("air"), std::nullopt);
    EXPECT_EQ(main::characterNotificationTarget(""), std::nullopt);
    EXPECT_EQ(main::characterNotificationTarget("cuts"), std::nullopt);
}

}  // namespace
}  // namespace velmar::ui::studio::character
