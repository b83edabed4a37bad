// The Dynamic EQ section: the tiles' depth texts and squared knob, the band of a tonal node, the
// band editor's knob scales and texts, the meters' look and hold against hand-derived numbers;
// then the section as a widget over a fake host that keeps the values, counts its undo steps and
// can undo the last one (solo, DEPTH, reset, Adaptive Balance label, editor bindings, meter row
// on a fake monitoring stream).
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <limits>
#include <cstdio>
#include <memory>
#include <vector>

#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/studio/tone/dynamic_eq_rules.h"
#include "ui/studio/tone/dynamic_eq_section.h"
#include "ui/studio/tone/eq_card.h"
#include "view_test.h"

namespace velmar::ui::tone {
namespace dynamic_eq_section_test {

using model::DynamicEQBandMode;
using model::DynamicEQDirection;
using model::DynamicEQResponse;
using model::DynamicEQRouting;

TEST(DynamicEQRules, DepthTextAndSquaredKnob) {
    struct Case {
        double amount;
        const char* text;
    };
    for (const Case& c : {Case{0.01, "OFF"}, Case{0.011, "1%"}, Case{0.005, "OFF"}, Case{1.0, "100%"}, Case{0.25, "25%"},
                          Case{0.0, "OFF"}, Case{-0.3, "OFF"}, Case{NAN, "OFF"}, Case{1e300, "100%"},
                          Case{0.994, "99%"}}) {
        EXPECT_EQ(dynEqDepthText(c.amount), QString::fromUtf8(c.text)) << c.amount;
    }
    EXPECT_DOUBLE_EQ(dynEqAmountFromPosition(0.5), 0.25);
    EXPECT_DOUBLE_EQ(dynEqDepthPosition(0.25), 0.5);
    EXPECT_EQ(dynEqDepthPosition(-0.2), 0.0);
    EXPECT_EQ(dynEqDepthPosition(NAN), 0.0);
}

TEST(DynamicEQRules, BandOfATonalNode) {
    struct Case {
        const char* id;
        int band;
    };
    for (const Case& c : {Case{"m", 2}, Case{"x-b3", 4}, Case{"lp", 5}, Case{"", 0}, Case{"x-", 0}, Case{"hp", 0},
                          Case{"ls", 0}, Case{"lm", 1}, Case{"b1", 1}, Case{"b2", 2}, Case{"pr", 3}, Case{"hm", 4},
                          Case{"hs", 5}, Case{"stem-1-hs", 5}, Case{"zz", 0}}) {
        EXPECT_EQ(dynEqIndex(c.id), c.band) << c.id;
    }
}

TEST(DynamicEQRules, EditorScalesAndTexts) {
    EXPECT_EQ(dynEqSensitivityText(0.579), QStringLiteral("57%"));
    EXPECT_EQ(dynEqSensitivityText(0.5), QStringLiteral("50%"));
    EXPECT_EQ(dynEqSensitivityText(0.58), QStringLiteral("58%"));  // 0.58·100 is 57.999… in binary
    EXPECT_EQ(dynEqSensitivityText(NAN), QStringLiteral("0%"));
    EXPECT_EQ(dynEqSensitivityText(1e300), QStringLiteral("100%"));

    EXPECT_DOUBLE_EQ(dynEqRangeFromPosition(0), 1.0);
    EXPECT_DOUBLE_EQ(dynEqRangeFromPosition(1), 12.0);
    EXPECT_EQ(dynEqRangeText(1.0), QStringLiteral("1.0 dB"));
    EXPECT_EQ(dynEqRangeText(12.0), QStringLiteral("12.0 dB"));
    EXPECT_NEAR(dynEqRangeFromPosition(3.0 / 11.0), 4.0, 1e-12);
    EXPECT_EQ(dynEqRangePosition(0.5), 0.0);  // outside 1…12: the dial at the nearer end
    EXPECT_EQ(dynEqRangePosition(20.0), 1.0);

    // Mid: 400…3000 Hz on a logarithmic axis; the middle is √(400·3000) ≈ 1095.45 Hz and 1500 Hz
    // sits at ln 3.75 / ln 7.5 ≈ 0.65600.
    EXPECT_NEAR(dynEqFreqFromPosition(2, 0.0), 400.0, 1e-9);
    EXPECT_NEAR(dynEqFreqFromPosition(2, 1.0), 3000.0, 1e-9);
    EXPECT_NEAR(dynEqFreqFromPosition(2, 0.5), 1095.445115, 1e-5);
    EXPECT_NEAR(dynEqFreqPosition(2, 1500.0), 0.6560, 1e-4);
    EXPECT_EQ(dynEqFreqPosition(2, 100.0), 0.0);

    struct Response {
        double position;
        DynamicEQResponse response;
    };
    for (const Response& c : {Response{0.0, DynamicEQResponse::smooth}, Response{0.24, DynamicEQResponse::smooth},
                              Response{0.25, DynamicEQResponse::balanced}, Response{0.74, DynamicEQResponse::balanced},
                              Response{0.75, DynamicEQResponse::fast}, Response{1.0, DynamicEQResponse::fast}}) {
        EXPECT_EQ(dynEqResponseFromPosition(c.position), c.response) << c.position;
    }
    EXPECT_EQ(dynEqActionNote(DynamicEQDirection::boost), QStringLiteral("Lift capped at +3 dB"));
    EXPECT_EQ(dynEqActionNote(DynamicEQDirection::cut), QStringLiteral("Cut up to Range"));

    // Four stored modes: band 5 pads to six with dynamic first.
    const std::vector<DynamicEQBandMode> four(4, DynamicEQBandMode::balance);
    const std::vector<DynamicEQBandMode> six =
        dynEqWithEntry(four, 5, DynamicEQBandMode::fixed, DynamicEQBandMode::dynamic);
    EXPECT_EQ(six, (std::vector<DynamicEQBandMode>{DynamicEQBandMode::balance, DynamicEQBandMode::balance,
                                                   DynamicEQBandMode::balance, DynamicEQBandMode::balance,
                                                   DynamicEQBandMode::dynamic, DynamicEQBandMode::fixed}));
}

TEST(DynamicEQRules, MeterLook) {
    // Depth 0: "Off", no bar, no tick, capsule at 0.45, whatever the engine reports.
    DynEqMeterLook off = dynEqMeterLook(0.0, 3.0, 3.0, 4.0, false);
    EXPECT_EQ(off.text, QStringLiteral("Off"));
    EXPECT_FALSE(off.showsBar());
    EXPECT_FALSE(off.showsTick());
    EXPECT_EQ(off.capsuleOpacity, 0.45);
    EXPECT_EQ(off.accessibleValue, QStringLiteral("off"));
    EXPECT_EQ(dynEqMeterLook(0.01, 3.0, 3.0, 4.0, false).text, QStringLiteral("Off"));  // at most 0.01 is off
    EXPECT_EQ(dynEqMeterLook(0.5, 0.0, 0.0, 4.0, true).meterOpacity, 0.42);
    EXPECT_EQ(dynEqMeterLook(0.5, 0.0, 0.0, 4.0, false).meterOpacity, 1.0);
    // A 6 dB cut against a 4 dB range fills the bar; a 0.5 dB range counts as 1 dB.
    EXPECT_EQ(dynEqMeterLook(0.5, 6.0, 6.0, 4.0, false).fraction, 1.0);
    EXPECT_DOUBLE_EQ(dynEqMeterLook(0.5, 0.5, 0.0, 0.5, false).fraction, 0.5);
    // ±0.04 dB: "0.0 dB" (not working), a faint bar at least 2 points wide.
    for (double gr : {0.04, -0.04}) {
        DynEqMeterLook faint = dynEqMeterLook(0.5, gr, 0.0, 4.0, false);
        EXPECT_FALSE(faint.working);
        EXPECT_EQ(faint.text, QStringLiteral("0.0 dB"));
        EXPECT_EQ(faint.barOpacity, 0.4);
        EXPECT_EQ(faint.barWidth(80), 2.0);  // 0.01 of 80 points is less than 2
    }
    // 0.05 is still idle, 0.06 works.
    EXPECT_FALSE(dynEqMeterLook(0.5, 0.05, 0.0, 4.0, false).working);
    EXPECT_TRUE(dynEqMeterLook(0.5, 0.06, 0.0, 4.0, false).working);
    // The readout negates the engine's sign: a cut of 2 reads -2.0 dB, a lift of 2 reads +2.0 dB.
    DynEqMeterLook cut = dynEqMeterLook(0.5, 2.0, 2.0, 4.0, false);
    EXPECT_EQ(cut.text, QStringLiteral("-2.0 dB"));
    EXPECT_EQ(cut.barOpacity, 0.95);
    EXPECT_EQ(cut.accessibleValue, QStringLiteral("2.0 decibels"));
    EXPECT_EQ(dynEqMeterLook(0.5, -2.0, -2.0, 4.0, false).text, QStringLiteral("+2.0 dB"));
    // Tick at hold fraction · W − 0.75, limited to 0…W − 1.5; gone at a fraction of 0.02 or less.
    EXPECT_DOUBLE_EQ(cut.tickX(100), 49.25);
    EXPECT_DOUBLE_EQ(dynEqMeterLook(0.5, 6.0, 6.0, 4.0, false).tickX(100), 98.5);
    EXPECT_FALSE(dynEqMeterLook(0.5, 0.0, 0.08, 4.0, false).showsTick());
    EXPECT_TRUE(dynEqMeterLook(0.5, 0.0, 0.09, 4.0, false).showsTick());
}

// Printed directly, as the readout's texts are.
QString printedTenth(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return QString::fromUtf8(text);
}

TEST(DynamicEQRules, TwoChangesPrintAlikeOnlyWithinOneTenth) {
    struct Case {
        double a, b;
        bool same;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {2.0, 2.0, true},
        {1.96, 2.04, true},        // both print 2.0
        {2.04, 2.06, false},       // either side of 2.05
        {-2.04, -2.06, false},
        {-1.96, -2.04, true},
        {2.0, -2.0, false},
        {0.03, 0.01, true},        // 0.0 and 0.0
        {0.03, -0.03, false},      // 0.0 and -0.0
        {-0.03, -0.01, true},
        {0.25, 0.25, false},       // a half tenth in binary: printing decides
        {0.2500001, 0.26, true},   // clear of it
        {nan, nan, false},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), false},
        {1e7, 1e7, false},         // too large to decide without printing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(dynEqSameTenth(c.a, c.b), c.same);
        EXPECT_EQ(dynEqSameTenth(c.b, c.a), c.same);
    }
    // Wherever it says alike, printing agrees: pairs on a grid 0.001 dB fine from -3 to 3.
    for (int i = -3000; i <= 3000; ++i) {
        const double a = i / 1000.0;
        for (const double b : {a + 0.0005, a + 0.013, a + 0.049, a - 0.031}) {
            if (dynEqSameTenth(a, b)) {
                EXPECT_EQ(printedTenth(a), printedTenth(b)) << a << " " << b;
            }
        }
        EXPECT_TRUE(dynEqSameTenth(a, a) || std::fabs(std::fabs(a * 10.0 - std::floor(a * 10.0)) - 0.5) < 1e-5) << a;
    }
}

TEST(DynamicEQRules, AMeterReadoutReadsAsTheCLibraryPrintsIt) {
    // The readout and the spoken value against the library's own printing of the same value: a
    // grid a thousandth of a dB fine over +-12 dB (every tenth and its neighbours), with the
    // values either side of a half tenth, the signed zeros and the large ones added.
    const auto printed = [](const char* format, double value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return QString::fromUtf8(text);
    };
    std::vector<double> values;
    for (int i = -12000; i <= 12000; ++i) values.push_back(i / 1000.0);
    for (const double v : {0.25, 0.35, 2.45, 2.55, 9.95, 99.95, 0.2500001, 0.2499999, 1e-9, 0.051, 0.0499,
                           12345.67, 999999.94, 999999.96, 1e6, 3e6 + 0.05, 1e12, 0.0})
        for (const double sign : {1.0, -1.0}) values.push_back(sign * v);
    for (const double gr : values) {
        const DynEqMeterLook look = dynEqMeterLook(0.5, gr, 0.0, 4.0, false);
        EXPECT_EQ(look.text, look.working ? printed("%+.1f dB", -gr) : QStringLiteral("0.0 dB")) << printed("%.17g", gr).toStdString();
        EXPECT_EQ(look.accessibleValue, printed("%.1f decibels", gr)) << printed("%.17g", gr).toStdString();
    }
}

TEST(DynamicEQRules, AMeterLookAfterAnotherReadsAsOneMadeAfresh) {
    // A walk of values through the idle band, across tenths and signs, with and without depth:
    // the texts of each look made from the one before are those of a look made on its own.
    const double walk[] = {0.0, 0.02, -0.02, 0.04, 0.05, 0.051, 0.06, 0.149, 0.151, 2.0, 2.04, 2.06,
                           2.06, -2.06, -0.03, 0.25, 0.26, 0.26, 7.95, 7.96};
    for (const double amount : {0.5, 0.0}) {
        DynEqMeterLook previous = dynEqMeterLook(amount, 0.0, 0.0, 4.0, false);
        for (const double gr : walk) {
            SCOPED_TRACE(::testing::Message() << amount << " " << gr);
            const DynEqMeterLook fresh = dynEqMeterLook(amount, gr, 0.0, 4.0, false);
            const DynEqMeterLook next = dynEqMeterLook(amount, gr, 0.0, 4.0, false, previous);
            EXPECT_EQ(next.text, fresh.text);
            EXPECT_EQ(next.accessibleValue, fresh.accessibleValue);
            EXPECT_EQ(next.working, fresh.working);
            EXPECT_EQ(next.fraction, fresh.fraction);
            previous = next;
        }
    }
    // A depth turned on again after "Off" writes its value.
    const DynEqMeterLook off = dynEqMeterLook(0.0, 2.0, 0.0, 4.0, false);
    EXPECT_EQ(dynEqMeterLook(0.5, 2.0, 0.0, 4.0, false, off).text, QStringLiteral("-2.0 dB"));
}

TEST(DynamicEQRules, HoldFallsByEightPercentPerList) {
    DynEqGRHold h;
    h.receive({5, 0, 0, 0, 0, 0});
    EXPECT_EQ(h.holdAt(0), 5.0f);
    h.receive({1, 0, 0, 0, 0, 0});
    EXPECT_NEAR(h.holdAt(0), 4.6, 1e-5);
    h.receive({1, 0, 0, 0, 0, 0});
    EXPECT_NEAR(h.holdAt(0), 4.232, 1e-5);
    // A larger (or equal) magnitude replaces it, sign included.
    h.receive({-6, 0, 0, 0, 0, 0});
    EXPECT_EQ(h.holdAt(0), -6.0f);
    // Decaying until the tick goes: against a 4 dB range, at 0.08 dB or less. 5·0.92ⁿ ≤ 0.08 needs
    // n ≥ ln(0.016)/ln(0.92) ≈ 49.6, so 50 lists.
    DynEqGRHold d;
    d.receive({5, 0, 0, 0, 0, 0});
    int lists = 0;
    while (dynEqMeterLook(0.5, 0.0, d.holdAt(0), 4.0, false).showsTick()) {
        d.receive({0, 0, 0, 0, 0, 0});
        ++lists;
        ASSERT_LT(lists, 200);
    }
    EXPECT_EQ(lists, 50);
    // A short list: the missing bands read 0.
    DynEqGRHold s;
    s.receive({2, 3});
    EXPECT_EQ(s.liveAt(1), 3.0f);
    EXPECT_EQ(s.liveAt(2), 0.0f);
    EXPECT_EQ(s.liveAt(5), 0.0f);
}

// ---- The section over a fake host ----

class DynamicEQSectionTest : public testing::ViewTest {
protected:
    void TearDown() override {
        section.reset();
        ViewTest::TearDown();
    }
    void make(bool withBalance = true) {
        section = std::make_unique<DynamicEQSection>(player);
        DynamicEQActions a;
        a.setAmount = [this](int band, double amount) { stored.amounts[std::size_t(band)] = amount; };
        a.setSensitivity = [this](std::vector<double> v) { stored.sensitivity = std::move(v); };
        a.setRangeDB = [this](std::vector<double> v) { stored.rangeDB = std::move(v); };
        a.setResponse = [this](std::vector<DynamicEQResponse> v) { stored.response = std::move(v); };
        a.setQ = [this](std::vector<double> v) { stored.q = std::move(v); };
        a.setType = [this](std::vector<model::DynamicEQBandType> v) { stored.type = std::move(v); };
        a.setMode = [this](std::vector<DynamicEQBandMode> v) { stored.mode = std::move(v); };
        a.setFreq = [this](std::vector<double> v) { stored.freq = std::move(v); };
        a.setPrecision = [this](model::PrecisionSettings p) { stored.precision = std::move(p); };
        a.setSoloBand = [this](std::optional<int> b) { stored.soloBand = b; };
        a.setDeltaListen = [this](bool on) { stored.deltaListen = on; };
        a.onToggleDelta = [this] { ++deltaClicks; };
        a.onBeginEdit = [this] { undo.push_back(stored); };
        if (withBalance) a.onAdaptiveBalance = [this] { ++balanceClicks; };
        section->setActions(std::move(a));
        section->setValues(stored);
        show(*section, QSize(980, 520));
    }
    void undoLast() {
        ASSERT_FALSE(undo.empty());
        stored = undo.back();
        undo.pop_back();
        section->setValues(stored);
    }
    static DynamicEQValues edited() {
        DynamicEQValues v;
        v.amounts = {0.3, 0.2, 0.5, 0.1, 0.0, 0.4};
        v.sensitivity = {0.7, 0.5, 0.579, 0.5, 0.5, 0.2};
        v.rangeDB = {6, 4, 8, 4, 4, 2};
        v.response = std::vector<DynamicEQResponse>(6, DynamicEQResponse::fast);
        v.q = std::vector<double>(6, 1.5);
        v.type = std::vector<model::DynamicEQBandType>(6, model::DynamicEQBandType::bell);
        v.mode = std::vector<DynamicEQBandMode>(6, DynamicEQBandMode::balance);
        v.freq = {120, 350, 1200, 3500, 6000, 12000};
        v.precision.directions = std::vector<DynamicEQDirection>(6, DynamicEQDirection::boost);
        v.precision.routing = std::vector<DynamicEQRouting>(6, DynamicEQRouting::side);
        v.precision.temporal.enabled = true;
        v.precision.temporal.sensitivity = 0.8;
        v.precision.stereo.recover = 0.35;
        v.precision.match.amount = 0.9;
        v.soloBand = 3;
        v.deltaListen = true;
        return v;
    }
    playback::MonitoringControls player{playback::MonitoringHost{}};
    std::unique_ptr<DynamicEQSection> section;
    DynamicEQValues stored;
    std::vector<DynamicEQValues> undo;
    int deltaClicks = 0;
    int balanceClicks = 0;
};

TEST_F(DynamicEQSectionTest, TilesShowDepthAndTheDepthDoubleClickSelectsThenTurnsOff) {
    stored.amounts = {0.25, 0.011, 0.5, 0.0, 0.0, 1.0};
    make();
    EXPECT_EQ(section->depthKnob(0)->display(), QStringLiteral("25%"));
    EXPECT_DOUBLE_EQ(section->depthKnob(0)->value(), 0.5);
    EXPECT_EQ(section->depthKnob(1)->display(), QStringLiteral("1%"));
    EXPECT_EQ(section->depthKnob(3)->display(), QStringLiteral("OFF"));
    EXPECT_EQ(section->depthKnob(5)->display(), QStringLiteral("100%"));
    EXPECT_EQ(section->selectedBand(), 0);
    // A double-click on Mid's DEPTH: Mid selected first, one undo step, then 0 and "OFF".
    section->depthKnob(2)->resetToDefault(true);
    EXPECT_EQ(section->selectedBand(), 2);
    EXPECT_EQ(undo.size(), 1u);
    EXPECT_EQ(stored.amounts[2], 0.0);
    EXPECT_EQ(section->depthKnob(2)->display(), QStringLiteral("OFF"));
    undoLast();
    EXPECT_EQ(stored.amounts[2], 0.5);
    EXPECT_EQ(section->depthKnob(2)->display(), QStringLiteral("50%"));
    // Typed entry is squared percent: 25 % is half the travel.
    ASSERT_TRUE(section->depthKnob(4)->commitEntry(QStringLiteral("25")));
    EXPECT_NEAR(stored.amounts[4], 0.25, 1e-12);
    EXPECT_EQ(section->selectedBand(), 4);
}

TEST_F(DynamicEQSectionTest, SoloDimsTheOthersAndTakesNoUndoStep) {
    make();
    section->soloButton(2)->click();
    EXPECT_EQ(stored.soloBand, std::optional<int>(2));
    EXPECT_EQ(section->selectedBand(), 2);
    EXPECT_EQ(section->soloButton(2)->accessibleValue(), QStringLiteral("Listening"));
    EXPECT_TRUE(section->soloButton(2)->accessibleSelected());
    EXPECT_EQ(section->soloButton(2)->accessibleName(), QStringLiteral("MID solo"));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(section->tileOpacity(i), i == 2 ? 1.0 : 0.42) << i;
    EXPECT_EQ(section->meters()->meter(0)->look().meterOpacity, 0.42);
    EXPECT_EQ(section->meters()->meter(2)->look().meterOpacity, 1.0);
    section->soloButton(2)->click();
    EXPECT_FALSE(stored.soloBand.has_value());
    EXPECT_EQ(section->soloButton(2)->accessibleValue(), QStringLiteral("Off"));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(section->tileOpacity(i), 1.0) << i;
    section->soloButton(2)->click();
    section->soloButton(4)->click();
    EXPECT_EQ(stored.soloBand, std::optional<int>(4));
    EXPECT_EQ(section->selectedBand(), 4);
    EXPECT_EQ(section->tileOpacity(2), 0.42);
    EXPECT_TRUE(undo.empty());  // monitoring only
}

TEST_F(DynamicEQSectionTest, TileTapsOpenAndCloseTheAdvancedArea) {
    make();
    EXPECT_FALSE(section->advancedOpen());
    EXPECT_FALSE(section->editor()->isVisible());
    section->tapTile(3);  // another tile: open, on its band
    EXPECT_TRUE(section->advancedOpen());
    EXPECT_TRUE(section->editor()->isVisible());
    EXPECT_EQ(section->editor()->band(), 3);
    EXPECT_EQ(section->advancedRow()->detail(), std::optional<QString>(QStringLiteral("PRESENCE")));
    section->tapTile(1);  // stays open, moves
    EXPECT_TRUE(section->advancedOpen());
    EXPECT_EQ(section->editor()->band(), 1);
    section->tapTile(1);  // the selected tile toggles
    EXPECT_FALSE(section->advancedOpen());
    section->tapTile(1);
    EXPECT_TRUE(section->advancedOpen());
    Q_EMIT section->advancedRow()->clicked();
    EXPECT_FALSE(section->advancedOpen());
}

// With animations on, the editor grows open and stays until it has shut; a new band's editor
// fades in over the shown one.
TEST_F(DynamicEQSectionTest, TheAdvancedAreaMovesWithTheDisclosureAndANewBandFadesIn) {
    forceAnimations(true);
    make();
    section->tapTile(3);
    EXPECT_TRUE(section->editor()->isVisible()) << "opening shows the box at once";
    EXPECT_LT(section->editor()->maximumHeight(), section->editor()->sizeHint().height()) << "and grows it";
    scheduler().advanceMs(1500);
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(section->editor()->graphicsEffect());
    EXPECT_TRUE(effect == nullptr || !effect->isEnabled() || effect->opacity() == 1.0);

    section->tapTile(1);
    effect = qobject_cast<QGraphicsOpacityEffect*>(section->editor()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->isEnabled());
    EXPECT_LT(effect->opacity(), 0.5) << "the new band's editor starts faint";
    scheduler().advanceMs(1000);
    EXPECT_TRUE(!effect->isEnabled() || effect->opacity() == 1.0);

    section->tapTile(1);  // shuts
    EXPECT_FALSE(section->advancedOpen());
    EXPECT_TRUE(section->editor()->isVisible()) << "kept while it shuts";
    scheduler().advanceMs(1500);
    EXPECT_FALSE(section->editor()->isVisible());
}

// The selected fill and border move on the display frames (1/60 s): a Solo click (as a knob drag)
// with the 0.18 s ease-in-out tab fade, symmetric about its middle at 0.09 s, over by the 11th frame;
// a second change mid-way turns back from the value drawn; a tap with the disclosure spring, still
// moving when the fade would be over; under reduce motion the 0.12 s fade, over by the 8th frame.
TEST_F(DynamicEQSectionTest, TheTileSelectionMovesWithTheTabFadeOrTheDisclosure) {
    forceAnimations(true);
    make();
    auto frames = [this](int n) {
        for (int i = 0; i < n; ++i) scheduler().advanceMs(1000.0 / 60.0);
    };
    EXPECT_EQ(section->tileSelection(0), 1.0) << "a new section shows its selection at once";
    EXPECT_EQ(section->tileSelection(2), 0.0);

    section->soloButton(2)->click();
    EXPECT_EQ(section->tileSelection(2), 0.0) << "starts where it was";
    frames(5);  // 0.083 s, before the middle
    const double before = section->tileSelection(2);
    EXPECT_GT(before, 0.3);
    EXPECT_LT(before, 0.5);
    EXPECT_NEAR(section->tileSelection(0), 1.0 - before, 1e-12) << "the old tile leaves on the same curve";
    frames(1);  // 0.1 s, past the middle
    EXPECT_GT(section->tileSelection(2), 0.5);
    EXPECT_LT(section->tileSelection(2), 0.7);
    frames(4);  // 0.167 s
    EXPECT_LT(section->tileSelection(2), 1.0);
    frames(1);  // 0.183 s
    EXPECT_EQ(section->tileSelection(2), 1.0);
    EXPECT_EQ(section->tileSelection(0), 0.0);

    // Back to Low mid-way: Mid turns back from where it is drawn, Low rises from there.
    section->soloButton(0)->click();
    frames(5);
    const double mid = section->tileSelection(2);
    EXPECT_GT(mid, 0.5);
    EXPECT_LT(mid, 0.7);
    section->selectBand(2);
    EXPECT_EQ(section->tileSelection(2), mid) << "no jump when it turns";
    frames(1);
    EXPECT_GT(section->tileSelection(2), mid);
    EXPECT_LT(section->tileSelection(0), 1.0 - mid);
    frames(11);
    EXPECT_EQ(section->tileSelection(2), 1.0);
    EXPECT_EQ(section->tileSelection(0), 0.0);

    // A tap: the disclosure spring settles later than the fade.
    section->tapTile(4);
    frames(11);
    EXPECT_NE(section->tileSelection(4), 1.0);
    EXPECT_GT(section->tileSelection(4), 0.5);
    frames(30);
    EXPECT_EQ(section->tileSelection(4), 1.0);
    EXPECT_EQ(section->tileSelection(2), 0.0);

    forceReduceMotion(true);
    section->soloButton(1)->click();
    frames(7);
    EXPECT_LT(section->tileSelection(1), 1.0);
    EXPECT_GT(section->tileSelection(1), 0.9);
    frames(1);
    EXPECT_EQ(section->tileSelection(1), 1.0);
}

TEST_F(DynamicEQSectionTest, ResetRestoresTheDefaultsInOneUndoStepAndKeepsTheRest) {
    stored = edited();
    make();
    section->selectBand(4);
    section->setAdvancedOpen(true);
    section->resetButton()->click();
    ASSERT_NE(section->resetAlert(), nullptr);
    EXPECT_EQ(section->resetAlert()->text(), QStringLiteral("Reset Dynamic EQ?"));
    EXPECT_TRUE(undo.empty());  // the click only asks
    QPushButton* confirm = nullptr;
    for (QAbstractButton* b : section->resetAlert()->buttons()) {
        if (b->text() == QStringLiteral("Reset Dynamic EQ")) confirm = qobject_cast<QPushButton*>(b);
    }
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    EXPECT_EQ(undo.size(), 1u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(section->depthKnob(i)->display(), QStringLiteral("OFF")) << i;
    EXPECT_EQ(stored.amounts, (std::array<double, 6>{}));
    EXPECT_EQ(stored.sensitivity, std::vector<double>(6, 0.5));
    EXPECT_EQ(stored.rangeDB, std::vector<double>(6, 4.0));
    EXPECT_EQ(stored.response, std::vector<DynamicEQResponse>(6, DynamicEQResponse::balanced));
    EXPECT_EQ(stored.q, std::vector<double>(6, 0.7));
    using T = model::DynamicEQBandType;
    EXPECT_EQ(stored.type, (std::vector<T>{T::low_shelf, T::bell, T::bell, T::bell, T::bell, T::high_shelf}));
    EXPECT_EQ(stored.mode, std::vector<DynamicEQBandMode>(6, DynamicEQBandMode::dynamic));
    EXPECT_EQ(stored.freq, (std::vector<double>{100, 300, 1500, 3000, 5000, 10000}));
    EXPECT_EQ(stored.precision.directions, std::vector<DynamicEQDirection>(6, DynamicEQDirection::cut));
    EXPECT_EQ(stored.precision.routing, std::vector<DynamicEQRouting>(6, DynamicEQRouting::stereo));
    EXPECT_FALSE(stored.soloBand.has_value());
    EXPECT_FALSE(stored.deltaListen);
    // The other precision parts and the view state are kept.
    EXPECT_EQ(stored.precision.temporal, edited().precision.temporal);
    EXPECT_EQ(stored.precision.stereo, edited().precision.stereo);
    EXPECT_EQ(stored.precision.match, edited().precision.match);
    EXPECT_EQ(section->selectedBand(), 4);
    EXPECT_TRUE(section->advancedOpen());
    undoLast();
    EXPECT_EQ(stored, edited());
    EXPECT_EQ(section->depthKnob(0)->display(), QStringLiteral("30%"));
}

TEST_F(DynamicEQSectionTest, ResetAlertCancelChangesNothing) {
    stored = edited();
    make();
    section->resetButton()->click();
    ASSERT_NE(section->resetAlert(), nullptr);
    section->resetAlert()->reject();
    EXPECT_TRUE(undo.empty());
    EXPECT_EQ(stored, edited());
}

TEST_F(DynamicEQSectionTest, AdaptiveBalanceButtonAndDeltaChip) {
    make();
    EXPECT_TRUE(section->adaptiveBalanceButton()->isVisible());
    EXPECT_EQ(section->adaptiveBalanceText(), QStringLiteral("Adaptive Balance"));
    EXPECT_EQ(section->adaptiveBalanceButton()->accessibleName(), QStringLiteral("Turn on Adaptive Balance"));
    stored.adaptiveBalanceOn = true;
    section->setValues(stored);
    EXPECT_EQ(section->adaptiveBalanceText(), QStringLiteral("Balance On"));
    EXPECT_EQ(section->adaptiveBalanceButton()->accessibleValue(), QStringLiteral("On"));
    section->adaptiveBalanceButton()->click();
    EXPECT_EQ(balanceClicks, 1);
    section->deltaChip()->click();
    EXPECT_EQ(deltaClicks, 1);
    EXPECT_TRUE(undo.empty());
    stored.deltaListen = true;
    section->setValues(stored);
    EXPECT_TRUE(section->deltaChip()->isOn());
    // Without the action there is no button.
    section.reset();
    make(false);
    EXPECT_FALSE(section->adaptiveBalanceButton()->isVisible());
}

TEST_F(DynamicEQSectionTest, EditorBindings) {
    stored.mode = std::vector<DynamicEQBandMode>(4, DynamicEQBandMode::balance);
    stored.sensitivity = {0.5, 0.5, 0.579};
    make();
    section->selectBand(2);
    section->setAdvancedOpen(true);
    DynamicEQBandEditor* e = section->editor();
    EXPECT_EQ(e->sensitivityKnob()->display(), QStringLiteral("57%"));
    EXPECT_EQ(e->rangeKnob()->display(), QStringLiteral("4.0 dB"));  // fallback
    EXPECT_EQ(e->freqKnob()->display(), QStringLiteral("1.5 kHz"));
    EXPECT_EQ(e->responseKnob()->display(), QStringLiteral("Balanced"));
    EXPECT_EQ(e->noteText(), QStringLiteral("Cut up to Range"));

    // RANGE: the ends and the double-click, each write one list of six.
    e->rangeKnob()->stepBy(-1.0);
    EXPECT_EQ(stored.rangeDB, (std::vector<double>{4, 4, 1, 4, 4, 4}));
    EXPECT_EQ(e->rangeKnob()->display(), QStringLiteral("1.0 dB"));
    e->rangeKnob()->stepBy(1.0);
    EXPECT_EQ(e->rangeKnob()->display(), QStringLiteral("12.0 dB"));
    e->rangeKnob()->resetToDefault(true);
    EXPECT_NEAR(stored.rangeDB[2], 4.0, 1e-12);
    // FREQ of Mid.
    e->freqKnob()->stepBy(-1.0);
    EXPECT_EQ(e->freqKnob()->display(), QStringLiteral("400 Hz"));
    e->freqKnob()->stepBy(1.0);
    EXPECT_EQ(e->freqKnob()->display(), QStringLiteral("3.0 kHz"));
    e->freqKnob()->resetToDefault(true);
    EXPECT_NEAR(stored.freq[2], 1500.0, 1e-9);
    EXPECT_NEAR(e->freqKnob()->value(), 0.656, 1e-3);
    const std::size_t stepsBefore = undo.size();
    EXPECT_EQ(stepsBefore, 6u);  // one per gesture

    // Lift, then Cut: one step each, only this band's entry.
    e->chooseAction(DynamicEQDirection::boost);
    EXPECT_EQ(e->noteText(), QStringLiteral("Lift capped at +3 dB"));
    EXPECT_EQ(stored.precision.directions[2], DynamicEQDirection::boost);
    EXPECT_EQ(stored.precision.directions[1], DynamicEQDirection::cut);
    EXPECT_EQ(undo.size(), stepsBefore + 1);
    e->chooseAction(DynamicEQDirection::cut);
    EXPECT_EQ(e->noteText(), QStringLiteral("Cut up to Range"));
    EXPECT_EQ(undo.size(), stepsBefore + 2);
    undoLast();
    EXPECT_EQ(stored.precision.directions[2], DynamicEQDirection::boost);
    e->chooseTarget(DynamicEQRouting::mid);
    EXPECT_EQ(stored.precision.routing, (std::vector<DynamicEQRouting>{DynamicEQRouting::stereo, DynamicEQRouting::stereo,
                                                                       DynamicEQRouting::mid, DynamicEQRouting::stereo,
                                                                       DynamicEQRouting::stereo, DynamicEQRouting::stereo}));

    // Fixed: the detector knobs read "—", dimmed to 0.38, ignore the pointer; the value stays.
    e->chooseMode(DynamicEQBandMode::fixed);
    EXPECT_EQ(stored.mode.size(), 6u);
    EXPECT_EQ(stored.mode[2], DynamicEQBandMode::fixed);
    EXPECT_EQ(stored.mode[4], DynamicEQBandMode::dynamic);  // padded with dynamic
    EXPECT_EQ(e->sensitivityKnob()->display(), QStringLiteral("—"));
    EXPECT_EQ(e->responseKnob()->display(), QStringLiteral("—"));
    EXPECT_DOUBLE_EQ(e->detectorKnobOpacity(), 0.38);
    EXPECT_TRUE(e->sensitivityKnob()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_NEAR(e->sensitivityKnob()->value(), 0.579, 1e-12);
    e->chooseMode(DynamicEQBandMode::dynamic);
    EXPECT_EQ(e->sensitivityKnob()->display(), QStringLiteral("57%"));
    EXPECT_DOUBLE_EQ(e->detectorKnobOpacity(), 1.0);
    EXPECT_FALSE(e->sensitivityKnob()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_NEAR(stored.sensitivity[2], 0.579, 1e-12);  // sensitivity untouched by the mode

    // Band 5 with four stored modes pads the list to six with dynamic first.
    stored.mode = std::vector<DynamicEQBandMode>(4, DynamicEQBandMode::balance);
    section->setValues(stored);
    section->selectBand(5);
    section->editor()->chooseMode(DynamicEQBandMode::fixed);
    EXPECT_EQ(stored.mode, (std::vector<DynamicEQBandMode>{DynamicEQBandMode::balance, DynamicEQBandMode::balance,
                                                           DynamicEQBandMode::balance, DynamicEQBandMode::balance,
                                                           DynamicEQBandMode::dynamic, DynamicEQBandMode::fixed}));
    // RESPONSE snaps into three words.
    section->selectBand(1);
    section->editor()->responseKnob()->stepBy(-1.0);
    EXPECT_EQ(stored.response[1], DynamicEQResponse::smooth);
    EXPECT_EQ(section->editor()->responseKnob()->value(), 0.0);
}

TEST_F(DynamicEQSectionTest, MeterRowFollowsTheStreamAtMostOncePer33Milliseconds) {
    stored.amounts = {0.5, 0.5, 0.5, 0.0, 0.5, 0.5};
    make();
    DynEqGRMeterRow* row = section->meters();
    Q_EMIT player.dynEqGRLiveStream({5, 0, 2, 3, -2, 0.04f});
    EXPECT_EQ(row->meter(0)->look().text, QStringLiteral("-5.0 dB"));
    EXPECT_EQ(row->meter(2)->look().text, QStringLiteral("-2.0 dB"));
    EXPECT_EQ(row->meter(3)->look().text, QStringLiteral("Off"));
    EXPECT_EQ(row->meter(4)->look().text, QStringLiteral("+2.0 dB"));
    EXPECT_EQ(row->meter(5)->look().text, QStringLiteral("0.0 dB"));
    EXPECT_EQ(row->meter(0)->look().fraction, 1.0);  // 5 dB against 4 dB
    // Within the window only the latest is kept, handed on at its end.
    Q_EMIT player.dynEqGRLiveStream({1, 0, 0, 0, 0, 0});
    Q_EMIT player.dynEqGRLiveStream({2, 0, 0, 0, 0, 0});
    scheduler().advanceMs(20);
    EXPECT_EQ(row->values().liveAt(0), 5.0f);
    scheduler().advanceMs(14);
    EXPECT_EQ(row->values().liveAt(0), 2.0f);
    EXPECT_NEAR(row->values().holdAt(0), 4.6, 1e-5);  // one list reached the hold
    scheduler().advanceMs(40);
    // A short list leaves the rest at 0.
    Q_EMIT player.dynEqGRLiveStream({1, 1});
    EXPECT_EQ(row->meter(2)->look().text, QStringLiteral("0.0 dB"));
    EXPECT_EQ(row->meter(1)->look().text, QStringLiteral("-1.0 dB"));
}

TEST_F(DynamicEQSectionTest, AHiddenMeterRowTakesNoValuesAndShowsTheEnginesOnItsReturn) {
    stored.amounts = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    make();
    DynEqGRMeterRow* row = section->meters();
    Q_EMIT player.dynEqGRLiveStream({1, 0, 0, 0, 0, 0});
    ASSERT_EQ(row->meter(0)->look().text, QStringLiteral("-1.0 dB"));
    scheduler().advanceMs(40);
    row->hide();
    Q_EMIT player.dynEqGRLiveStream({3, 0, 0, 0, 0, 0});
    scheduler().advanceMs(40);
    EXPECT_EQ(row->values().liveAt(0), 1.0f);
    EXPECT_EQ(row->meter(0)->look().text, QStringLiteral("-1.0 dB"));
    // Shown again it starts from the engine's current values, then follows the stream.
    row->show();
    QApplication::processEvents();
    EXPECT_EQ(row->values().liveAt(0), player.dynEqGRLive().empty() ? 0.0f : player.dynEqGRLive()[0]);
    scheduler().advanceMs(40);
    Q_EMIT player.dynEqGRLiveStream({4, 0, 0, 0, 0, 0});
    EXPECT_EQ(row->values().liveAt(0), 4.0f);
    EXPECT_EQ(row->meter(0)->look().text, QStringLiteral("-4.0 dB"));
}

TEST_F(DynamicEQSectionTest, AMeterReadoutLooksAsTheKitsKeptTextDrawsIt) {
    // The readout keeps its own line layout; its rows below the capsule must be what the kit's
    // kept text draws over the section's fill, text for text, also after the text changed.
    struct Case {
        double amount, gr;
        const char* text;
    };
    const Case cases[] = {{0.0, 2.0, "Off"}, {0.5, 0.0, "0.0 dB"}, {0.5, 2.0, "-2.0 dB"}, {0.5, -1.5, "+1.5 dB"}};
    for (const kit::ColorScheme scheme : {kit::ColorScheme::dark, kit::ColorScheme::light}) {
        forceScheme(scheme);
        DynEqBandGRMeter meter;
        show(meter, QSize(84, 18));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            meter.setValues(QStringLiteral("Low"), kit::Rgba{0.9, 0.4, 0.2, 1.0}, kit::Theme::textDim, 4.0, c.amount,
                            false, c.gr, 0.0);
            ASSERT_EQ(meter.look().text, QString::fromUtf8(c.text));
            const QImage drawn = grab(meter).convertToFormat(QImage::Format_ARGB32);
            QImage expected(meter.size(), QImage::Format_ARGB32_Premultiplied);
            expected.setDevicePixelRatio(1.0);
            expected.fill(kit::Theme::moduleFill.resolve(scheme));
            {
                QPainter p(&expected);
                p.setRenderHint(QPainter::Antialiasing);
                p.setFont(kit::kitFont(8.5, QFont::Medium));
                p.setPen(kit::Theme::textDim.resolve(scheme));
                kit::drawKeptText(p, QRectF(0, 6, meter.width(), meter.height() - 6), Qt::AlignHCenter | Qt::AlignVCenter,
                                  meter.look().text);
            }
            const QImage want = expected.convertToFormat(QImage::Format_ARGB32);
            int differing = 0;
            for (int y = 6; y < meter.height(); ++y)
                for (int x = 0; x < meter.width(); ++x) differing += drawn.pixel(x, y) != want.pixel(x, y);
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST_F(DynamicEQSectionTest, TheCardHostsTheSectionAndATonalNodeSelectsItsBand) {
    EQCard card(player, [] { return 48000.0; });
    EQCardInputs in;
    in.bands = model::defaultEQBands();
    in.dynEqValues.amounts = {0, 0, 0.25, 0, 0, 0};
    card.setInputs(in);
    ASSERT_NE(card.dynamicEQSection(), nullptr);
    EXPECT_EQ(card.dynamicEQSection()->parentWidget(), card.dynamicEQSlot());
    EXPECT_EQ(card.dynamicEQSection()->depthKnob(2)->display(), QStringLiteral("25%"));
    card.selectBand("hm");
    EXPECT_EQ(card.selectedDynEqBand(), 4);
    card.selectBand("lp");
    EXPECT_EQ(card.selectedDynEqBand(), 5);
}

// The widgets of a tree that receive paint events.
class TreePaints final : public QObject {
public:
    explicit TreePaints(QWidget* root) : root_(root) { QApplication::instance()->installEventFilter(this); }
    ~TreePaints() override { QApplication::instance()->removeEventFilter(this); }
    std::vector<QWidget*> painted;
    bool reached(const QWidget* within) const {
        for (QWidget* w : painted)
            if (w == within || within->isAncestorOf(w)) return true;
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == root_ || root_->isAncestorOf(widget)) painted.push_back(widget);
        return false;
    }

private:
    QWidget* root_;
};

TEST_F(DynamicEQSectionTest, AnEditRepaintsTheTileItMovesAndTheSameValuesRepaintNothing) {
    forceReduceMotion(true);  // the advanced area opens at once
    stored = edited();
    stored.soloBand.reset();
    make();
    section->tapTile(2);
    QApplication::processEvents();
    ASSERT_TRUE(section->editor()->isVisible());
    {
        // The host's refresh with what it just showed, actions and values.
        TreePaints paints(section.get());
        DynamicEQActions again;
        again.onAdaptiveBalance = [this] { ++balanceClicks; };
        section->setActions(std::move(again));
        section->setValues(stored);
        QApplication::processEvents();
        EXPECT_TRUE(paints.painted.empty()) << paints.painted.size();
    }
    // One step of a drag on the Low tile's knob: that tile repaints, the other tiles and the
    // open editor of another band do not.
    TreePaints paints(section.get());
    stored.amounts[0] = 0.45;
    section->setValues(stored);
    QApplication::processEvents();
    EXPECT_TRUE(paints.reached(section->tile(0)));
    for (int band = 1; band < 6; ++band) EXPECT_FALSE(paints.reached(section->tile(band))) << band;
    EXPECT_FALSE(paints.reached(section->editor()));
}

TEST_F(DynamicEQSectionTest, AMeterFrameRepaintsTheMeterAloneOverTheSectionFill) {
    // A live list that moves one band's meter repaints that meter and nothing beneath it (the
    // section and the card under a see-through meter repainted with every frame), and the meter's
    // own ground is the section's fill in either scheme: a pixel it leaves blank matches the
    // section's own pixel in the gap beside it, and the screen after the frames is what a whole
    // repaint draws.
    stored.amounts = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    for (const kit::ColorScheme scheme : {kit::ColorScheme::dark, kit::ColorScheme::light}) {
        forceScheme(scheme);
        make();
        DynEqBandGRMeter* low = section->meters()->meter(0);
        {
            TreePaints paints(section.get());
            Q_EMIT player.dynEqGRLiveStream({2, 0, 0, 0, 0, 0});
            QApplication::processEvents();
            ASSERT_FALSE(paints.painted.empty());
            for (QWidget* w : paints.painted) EXPECT_EQ(w, low) << w->metaObject()->className();
        }
        scheduler().advanceMs(40);
        Q_EMIT player.dynEqGRLiveStream({3, 1, 0, 0, 0, 0});
        QApplication::processEvents();
        EXPECT_TRUE(testing::screenMatchesFullRepaint(*section));
        const QImage image = grab(*section);
        // The meter's bottom left corner (the readout is centred), and the middle of the 10-point
        // gap between the first two meters at the same height.
        const QPoint blank = low->mapTo(section.get(), QPoint(0, low->height() - 1));
        const QPoint gap = low->mapTo(section.get(), QPoint(low->width() + 5, low->height() - 1));
        ASSERT_LT(gap.x(), section->meters()->meter(1)->mapTo(section.get(), QPoint(0, 0)).x());
        const QRgb meterGround = testing::probe(image, blank.x(), blank.y()).rgba();
        EXPECT_EQ(meterGround, testing::probe(image, gap.x(), gap.y()).rgba()) << int(scheme);
        EXPECT_EQ(meterGround, kit::Theme::moduleFill.resolve(scheme).rgba()) << int(scheme);
    }
}

TEST_F(DynamicEQSectionTest, AMeterKeepsItsTrackAsAPictureThatLooksAsOneDrawnWhole) {
    // The meter sets its empty track down from a kept picture: after each change of a table (the
    // depth that dims the capsule, a solo that dims the meter, the width, the scheme) it must look
    // bit for bit as a new meter drawing the same values the first time.
    struct Step {
        double amount;
        bool dimmed;
        int width;
        kit::ColorScheme scheme;
    };
    const Step steps[] = {
        {1.0, false, 120, kit::ColorScheme::dark},  {0.0, false, 120, kit::ColorScheme::dark},
        {1.0, true, 120, kit::ColorScheme::dark},   {1.0, true, 97, kit::ColorScheme::dark},
        {1.0, false, 97, kit::ColorScheme::light},  {0.0, true, 140, kit::ColorScheme::light},
    };
    const kit::Rgba color{0.3, 0.6, 1.0, 1.0};
    DynEqBandGRMeter kept;
    for (const Step& step : steps) {
        forceScheme(step.scheme);
        kept.resize(step.width, 18);
        kept.setValues(QStringLiteral("Low"), color, kit::Theme::textPrimary, 6.0, step.amount, step.dimmed, 2.5, 3.0);
        DynEqBandGRMeter fresh;
        fresh.resize(step.width, 18);
        fresh.setValues(QStringLiteral("Low"), color, kit::Theme::textPrimary, 6.0, step.amount, step.dimmed, 2.5, 3.0);
        const QImage a = grab(kept, QStringLiteral("kept"));
        const QImage b = grab(fresh, QStringLiteral("fresh"));
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b) << "amount " << step.amount << " dimmed " << step.dimmed << " width " << step.width;
    }
}

// The paint regions one widget receives.
class MeterPaints final : public QObject {
public:
    explicit MeterPaints(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

TEST_F(DynamicEQSectionTest, AMeterRepaintingItsCapsuleOrItsReadoutAloneLeavesTheScreenAsAWholeRepaint) {
    // A new value repaints the capsule's rows, the readout's, or both, and a repaint draws only
    // the parts it reaches: after each step the screen must be what a whole repaint draws. A bar
    // or tick that only moves repaints the capsule's columns about its edge before and after
    // (the bar's end: 2 points before to 1.5 after, the tick's 1.5 wide, a point of slack either
    // side; from the capsule's start while the bar is under 4 points, its caps then shrinking).
    // In a 120-point capsule of a 6 dB range the bar is 20 points a dB and the tick's left edge
    // 20 points a dB less 0.75.
    struct Step {
        double gr, hold;
        bool capsule, readout;  // the rows the step repaints
        int left = 0, right = 120;  // the capsule's columns repainted
    };
    const Step steps[] = {
        {2.1, 3.0, true, true, 0, 120},     // the first frame after the show paints the meter whole
        {2.3, 3.0, true, true, 39, 49},     // both; the bar 42 -> 46
        {2.32, 3.0, true, false, 43, 49},   // the bar a third of a point longer, the same text
        {2.32, 3.5, true, false, 58, 72},   // the hold tick alone, 59.25 -> 69.25
        {9.0, 9.0, true, true, 43, 120},    // beyond the range: bar and tick to the end
        {10.0, 10.0, false, true},          // the bar full either way: the text alone
        {0.1, 10.0, true, true, 0, 120},    // the bar down to its least, 2 points
        {0.18, 10.0, true, true, 0, 7},     // 2 -> 3.6: under 4 points, from the start
        {0.3125, 10.0, true, true, 0, 9},   // 3.6 -> 6.25: from under 4 points
        {0.4, 10.0, true, true, 3, 11},     // 6.25 -> 8: the caps full either way
        {0.9, 1.0, true, true, 5, 120},     // the bar 8 -> 18 and the tick 118.5 -> 19.25
        {1.5, 1.5, true, true, 15, 33},     // the bar 18 -> 30 and the tick 19.25 -> 29.25
        {1.5, 3.0, true, false, 28, 62},    // the tick alone, 29.25 -> 59.25
        // The tick back to 32.25: its columns start at 31, where the bar's glow (out to 31.5)
        // lies beyond the bar's own end (30); then the bar 30 -> 29.2, its columns reaching the
        // tick's first (32) and not its last.
        {1.5, 1.65, true, false, 31, 62},
        {1.46, 1.65, true, false, 26, 33},
    };
    const kit::Rgba color{0.3, 0.6, 1.0, 1.0};
    DynEqBandGRMeter meter;
    meter.resize(120, 18);
    meter.setValues(QStringLiteral("Low"), color, kit::Theme::textPrimary, 6.0, 1.0, false, 2.0, 3.0);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    QApplication::processEvents();
    MeterPaints paints(&meter);
    for (const Step& step : steps) {
        paints.regions.clear();
        meter.setValues(QStringLiteral("Low"), color, kit::Theme::textPrimary, 6.0, 1.0, false, step.gr, step.hold);
        QApplication::processEvents();
        QRegion painted;
        for (const QRegion& region : paints.regions) painted += region;
        EXPECT_EQ(painted.intersects(QRect(0, 0, 120, 6)), step.capsule) << step.gr << " " << step.hold;
        EXPECT_EQ(painted.intersects(QRect(0, 6, 120, 12)), step.readout) << step.gr << " " << step.hold;
        if (step.capsule) {
            const QRect columns = (painted & QRect(0, 0, 120, 6)).boundingRect();
            EXPECT_EQ(columns.left(), step.left) << step.gr << " " << step.hold;
            EXPECT_EQ(columns.right() + 1, step.right) << step.gr << " " << step.hold;
        }
        EXPECT_TRUE(testing::screenMatchesFullRepaint(meter)) << step.gr << " " << step.hold;
    }
}

}  // namespace dynamic_eq_section_test
}  // namespace velmar::ui::tone
