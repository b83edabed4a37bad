// Progress and meter chrome: percentages and drawn fractions (non-finite and out-of-range values
// included), the level mapping, scale label positions, and the progress bar as drawn and clicked.
#include "ui/kit/meter_chrome.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/kit/kit_accessibility.h"
#include "ui/kit/meter_chrome_header.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace meter_chrome_test {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ProgressPercent, TruncatesAfterClampingAndReadsZeroForNonFinite) {
    struct Case {
        double progress;
        const char* label;
    };
    const Case cases[] = {
        {0.425, "42%"}, {0.999, "99%"}, {1.0, "100%"}, {0.0, "0%"}, {-0.2, "0%"},
        {1.7, "100%"},  {1e300, "100%"}, {-inf, "0%"}, {inf, "0%"}, {nan, "0%"},
    };
    for (const auto& c : cases) EXPECT_EQ(progressPercentLabel(c.progress), QString::fromUtf8(c.label)) << c.progress;
}

TEST(ProgressPercent, DrawnFractionIsClampedAndNonFiniteDrawsEmpty) {
    EXPECT_EQ(progressDrawnFraction(-0.2), 0.0);
    EXPECT_EQ(progressDrawnFraction(1.7), 1.0);
    EXPECT_EQ(progressDrawnFraction(0.3), 0.3);
    EXPECT_EQ(progressDrawnFraction(nan), 0.0);
    EXPECT_EQ(progressDrawnFraction(inf), 0.0);
}

TEST(MeterStateText, EachCaseShowsItsText) {
    EXPECT_EQ(MeterState::none().text(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(MeterState::zero().text(), "0.0");
    EXPECT_EQ(MeterState::off().text(), "Off");
    EXPECT_EQ(MeterState::bypassed().text(), "Bypassed");
    EXPECT_EQ(MeterState::value("-14.2").text(), "-14.2");
    EXPECT_EQ(MeterState::value("1"), MeterState::value("1"));
    EXPECT_FALSE(MeterState::value("1") == MeterState::value("2"));
    // Equal by case, not by what they show.
    EXPECT_FALSE(MeterState::value("0.0") == MeterState::zero());
    EXPECT_FALSE(MeterState::value("Off") == MeterState::off());
}

TEST(MeterFraction, ClampsAndTreatsAnEmptyRangeAtTheLevelAsFull) {
    struct Case {
        double level, minVal, maxVal, expected;
    };
    const Case cases[] = {
        {-30, -60, 0, 0.5}, {-60, -60, 0, 0.0}, {-70, -60, 0, 0.0}, {5, -60, 0, 1.0},
        // An empty range: above is full, below empty, equal (0/0) full.
        {-5, -10, -10, 1.0}, {-15, -10, -10, 0.0}, {-10, -10, -10, 1.0},
        {nan, -60, 0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(meterFraction(c.level, c.minVal, c.maxVal), c.expected) << c.level << " in " << c.minVal << "…" << c.maxVal;
}

TEST(MeterScaleLabels, EndLabelsAreCentredTwelveInsideTheEnds) {
    EXPECT_DOUBLE_EQ(meterScaleLabelCentre(0.0, 200), 12.0);
    EXPECT_DOUBLE_EQ(meterScaleLabelCentre(1.0, 200), 188.0);
    EXPECT_DOUBLE_EQ(meterScaleLabelCentre(0.5, 200), 100.0);
    EXPECT_DOUBLE_EQ(meterScaleLabelCentre(0.02, 200), 12.0);
}

class ProgressBarTest : public testing::ViewTest {};

class MeterChromeHeaderTest : public testing::ViewTest {};

// The reading keeps its place beside the unit, on the title's baseline, whether a new reading
// fits the placeholder's width or is wider than it.
TEST_F(MeterChromeHeaderTest, TheReadingStaysBesideTheUnitAsItsWidthChanges) {
    MeterChromeHeader header(QStringLiteral("FINAL OUTPUT"), QStringLiteral("Live"), MeterState::none(),
                             QStringLiteral("dBTP"), QColor(Qt::white), QStringLiteral("-00.0"), 20);
    show(header, QSize(320, header.heightForWidth(320)));
    const auto besideTheUnit = [&] {
        const QRect reading = header.readout()->geometry();
        EXPECT_EQ(reading.width(), header.readout()->sizeHint().width());
        EXPECT_NEAR(header.readingBaseline(), header.titleBaseline(), 1.0);
        return reading.right();
    };
    const int right = besideTheUnit();
    const int narrow = header.readout()->width();
    header.setReading(MeterState::value(QStringLiteral("-3.1")));
    EXPECT_EQ(besideTheUnit(), right);
    EXPECT_EQ(header.readout()->width(), narrow);
    header.setReading(MeterState::value(QStringLiteral("-120.25 (held)")));
    EXPECT_EQ(besideTheUnit(), right);
    EXPECT_GT(header.readout()->width(), narrow);
    header.setReading(MeterState::value(QStringLiteral("-3.1")));
    EXPECT_EQ(besideTheUnit(), right);
    EXPECT_EQ(header.readout()->width(), narrow);
}

TEST_F(ProgressBarTest, OutOfRangeProgressDrawsEmptyOrFull) {
    const QColor start = Theme::accentStart.toQColor();
    for (double progress : {-0.2, nan}) {
        ProgressBar bar(progress);
        show(bar, {200, 8});
        const QImage image = grab(bar, QStringLiteral("empty"));
        // No accent anywhere: the track alone.
        EXPECT_FALSE(testing::near(testing::probe(image, 4, 4), start, 40)) << progress;
        EXPECT_EQ(bar.fillWidth(), 0.0);
    }
    ProgressBar full(1.7);
    show(full, {200, 8});
    const QImage image = grab(full, QStringLiteral("full"));
    EXPECT_GT(testing::probe(image, 10, 4).red(), 200);      // the gradient's pink start
    EXPECT_GT(testing::probe(image, 190, 4).blue(), 200);    // its violet end
    EXPECT_EQ(full.fillWidth(), 200.0);
}

TEST_F(ProgressBarTest, ClicksAtTheEndsAndDragsPastThemReportZeroAndOne) {
    std::vector<double> seeks;
    ProgressBar bar(0.5, [&](double f) { seeks.push_back(f); });
    show(bar, {200, 8});
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(0, 4));
    ASSERT_FALSE(seeks.empty());
    EXPECT_EQ(seeks.back(), 0.0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(200, 4));
    EXPECT_EQ(seeks.back(), 1.0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(50, 4));
    EXPECT_DOUBLE_EQ(seeks.back(), 0.25);

    seeks.clear();
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(100, 4));
    QMouseEvent pastLeft(QEvent::MouseMove, QPointF(-40, 4), bar.mapToGlobal(QPointF(-40, 4)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &pastLeft);
    EXPECT_EQ(seeks.back(), 0.0);
    QMouseEvent pastRight(QEvent::MouseMove, QPointF(260, 4), bar.mapToGlobal(QPointF(260, 4)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &pastRight);
    EXPECT_EQ(seeks.back(), 1.0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(260, 4));
    EXPECT_EQ(seeks.back(), 1.0);
    EXPECT_EQ(seeks.size(), 4u);  // press, two moves, release
}

TEST_F(ProgressBarTest, WithoutASeekActionThereIsNoHandleAndClicksAreIgnored) {
    ProgressBar bar(0.5);
    show(bar, {200, 8});
    EXPECT_TRUE(bar.handleRect().isEmpty());
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(20, 4));
    EXPECT_EQ(bar.progress(), 0.5);
    // Past the fill's end only the track shows: no handle drawn there.
    const QImage image = grab(bar, QStringLiteral("no-handle"));
    EXPECT_LT(testing::probe(image, 102, 4).alpha(), 255);
}

TEST_F(ProgressBarTest, TheHandleGrowsFromEightToElevenAboutTheSameCentreOnHover) {
    ProgressBar bar(0.5, [](double) {});
    show(bar, {200, 12});
    // The offscreen pointer may rest over the new window: start from outside.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    QRectF handle = bar.handleRect();
    EXPECT_DOUBLE_EQ(handle.width(), 8.0);
    EXPECT_DOUBLE_EQ(handle.center().x(), 100.0);
    QEnterEvent enter(QPointF(100, 6), QPointF(100, 6), bar.mapToGlobal(QPointF(100, 6)));
    QApplication::sendEvent(&bar, &enter);
    handle = bar.handleRect();
    EXPECT_DOUBLE_EQ(handle.width(), 11.0);
    EXPECT_DOUBLE_EQ(handle.center().x(), 100.0);
    // At the start the handle is kept inside the bar.
    bar.setProgress(0.0);
    EXPECT_DOUBLE_EQ(bar.handleRect().left(), 0.0);
}

TEST_F(ProgressBarTest, IsOneAccessibleElementWithItsPercentageAsValue) {
    ProgressBar bar(0.425);
    bar.setAccessibleName(QStringLiteral("Import"));
    show(bar, {200, 8});
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::ProgressBar);
    EXPECT_EQ(access->text(QAccessible::Name), "Import");
    EXPECT_EQ(access->text(QAccessible::Value), "42%");
    bar.setProgress(nan);
    EXPECT_EQ(access->text(QAccessible::Value), "0%");
}

class MeterChromeTest : public testing::ViewTest {};

TEST_F(MeterChromeTest, ReadoutKeepsThePlaceholdersWidthWhileDigitsChange) {
    MeterReadout readout(MeterState::none(), QStringLiteral("-88.8"), 16, Qt::white);
    const int placeholderWidth = readout.sizeHint().width();
    EXPECT_EQ(kitAccessibleValue(&readout), QString::fromUtf8("—"));
    for (const char* digits : {"1.0", "-12.3", "-8.1"}) {
        readout.setState(MeterState::value(QString::fromUtf8(digits)));
        EXPECT_EQ(readout.sizeHint().width(), placeholderWidth) << digits;
    }
    readout.setState(MeterState::zero());
    EXPECT_EQ(kitAccessibleValue(&readout), "0.0");
    // A reading wider than the placeholder widens the readout.
    readout.setState(MeterState::value(QStringLiteral("-188888.8")));
    EXPECT_GT(readout.sizeHint().width(), placeholderWidth);
}

TEST_F(MeterChromeTest, ScaleEndLabelsSitInsideTheEnds) {
    MeterScale scale({{QStringLiteral("-60"), 0.0}, {QStringLiteral("-30"), 0.5}, {QStringLiteral("0"), 1.0}});
    show(scale, {200, 12});
    const auto boxes = scale.labelBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_DOUBLE_EQ(boxes[0].center().x(), 12.0);
    EXPECT_DOUBLE_EQ(boxes[0].left(), 0.0);
    EXPECT_DOUBLE_EQ(boxes[1].center().x(), 100.0);
    EXPECT_DOUBLE_EQ(boxes[2].center().x(), 188.0);
    EXPECT_DOUBLE_EQ(boxes[2].right(), 200.0);
    EXPECT_EQ(scale.height(), 12);
}

// A bar 200 wide: its body is rows 2…11 of a 14-high widget (2 kept above and below for the hold).
struct LiveBarCase {
    float value;
    float minVal, maxVal;
    double fill;
    bool dot;
};

TEST_F(MeterChromeTest, LiveBarFillAndDotFollowTheValueFraction) {
    const LiveBarCase cases[] = {
        {-60, -60, 0, 0, false},     // at the minimum: nothing
        {-80, -60, 0, 0, false},     // below it
        {-59.4f, -60, 0, 2, false},  // fraction 0.01: a fill but no dot
        {-30, -60, 0, 100, true},
        {-5, -10, -10, 200, true},   // empty range, above: full
        {-15, -10, -10, 0, false},   // below: empty
        {-10, -10, -10, 200, true},  // equal: full
        {std::numeric_limits<float>::quiet_NaN(), -60, 0, 200, true},
    };
    for (const auto& c : cases) {
        LiveMeterBar bar(c.value, std::nullopt, c.minVal, c.maxVal, -12, -6, QStringLiteral("Level"),
                         [](float v) { return QString::number(v); });
        show(bar, {200, 14});
        EXPECT_NEAR(bar.fillWidth(), c.fill, 0.01) << c.value;
        EXPECT_EQ(bar.showsDot(), c.dot) << c.value;
        const QImage image = grab(bar, QStringLiteral("live"));
        // The dot is the only near-white thing the bar draws without a hold.
        const testing::RegionStats stats = testing::regionStats(image, QRect(0, 2, 200, 10));
        const bool white = stats.max[0] > 215 && stats.max[1] > 215 && stats.max[2] > 215;
        EXPECT_EQ(white, c.dot) << c.value;
        // The fill's green (meterSafe) shows near the start only when there is a fill of some width.
        if (c.fill >= 100) {
            EXPECT_GT(testing::probe(image, 20, 7).green(), 120) << c.value;
        }
        if (c.fill == 0) {
            EXPECT_LT(testing::probe(image, 20, 7).green(), 60) << c.value;
        }
    }
}

TEST_F(MeterChromeTest, LiveBarHoldAtTheRightEndStaysInsideAndStandsOut) {
    LiveMeterBar bar(-30, 0.0f, -60, 0, -12, -6, QStringLiteral("Peak"), [](float v) { return QString::number(v) + " dB"; });
    show(bar, {200, 14});
    ASSERT_TRUE(bar.holdLeft().has_value());
    EXPECT_DOUBLE_EQ(*bar.holdLeft(), 198.0);
    const QImage image = grab(bar, QStringLiteral("hold"));
    // Above the bar's body (row 0) only the marker draws.
    EXPECT_GT(testing::probe(image, 198, 1).alpha(), 200);
    EXPECT_EQ(testing::probe(image, 196, 1).alpha(), 0);
    bar.setLevels(-30, -70.0f);
    EXPECT_DOUBLE_EQ(*bar.holdLeft(), 0.0);
    bar.setLevels(-30, std::nullopt);
    EXPECT_FALSE(bar.holdLeft().has_value());
}

TEST_F(MeterChromeTest, LiveBarWarnStopSitsAtWarnWhenWarnEqualsDanger) {
    LiveMeterBar bar(-30, std::nullopt, -60, 0, -12, -12, QStringLiteral("Level"), {});
    EXPECT_DOUBLE_EQ(bar.warnStop(), 0.8);
    LiveMeterBar apart(-30, std::nullopt, -60, 0, -12, -6, QStringLiteral("Level"), {});
    EXPECT_DOUBLE_EQ(apart.warnStop(), 0.85);
}

TEST_F(MeterChromeTest, LiveBarIsOneAccessibleElementLabelledWithItsReadout) {
    LiveMeterBar bar(-14.2f, std::nullopt, -60, 0, -12, -6, QStringLiteral("Short-term loudness"),
                     [](float v) { return QString::number(v, 'f', 1) + " LUFS"; });
    show(bar, {200, 14});
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "Short-term loudness");
    EXPECT_EQ(kitAccessibleValue(&bar), "-14.2 LUFS");
    EXPECT_EQ(access->role(), QAccessible::StaticText);
    EXPECT_EQ(access->text(QAccessible::Value), "-14.2 LUFS");
    EXPECT_EQ(access->childCount(), 0);
}

TEST_F(MeterChromeTest, HeaderIsOneElementAndKeepsItsReadingOnTheTitlesBaseline) {
    MeterChromeHeader header(QStringLiteral("SHORT-TERM"), QStringLiteral("Loudness"), MeterState::value("-14.2"),
                             QStringLiteral("LUFS"), Qt::green, QStringLiteral("-88.8"), 22);
    show(header, {320, header.heightForWidth(320)});
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&header);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "SHORT-TERM");
    EXPECT_EQ(access->text(QAccessible::Value), "Loudness -14.2 LUFS");
    EXPECT_EQ(access->childCount(), 0);
    EXPECT_NEAR(header.readingBaseline(), header.titleBaseline(), 1.0);
    // The reading keeps its place as its digits change, and ends where the unit begins, less 8.
    const QRect before = header.readout()->geometry();
    header.setReading(MeterState::none());
    EXPECT_EQ(header.readout()->geometry(), before);
    EXPECT_EQ(access->text(QAccessible::Value), QString::fromUtf8("Loudness \u2014 LUFS"));
    EXPECT_LE(before.right() + 1 + 8, header.width());
}

}  // namespace meter_chrome_test
}  // namespace velmar::ui::kit
