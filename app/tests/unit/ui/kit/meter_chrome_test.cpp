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

}  // namespace meter_chrome_test
}  // namespace velmar::ui::kit
