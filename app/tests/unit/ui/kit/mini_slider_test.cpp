// The mini slider: edit-started once per drag and once per key step, before the first change
// only; what a drag past the ends and the keys give; setValue() silent and clamped; its
// accessibility as one slider element.
#include "ui/kit/mini_slider.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

#include "view_test.h"

namespace velmar::ui::kit {
namespace mini_slider_test {

class MiniSliderTest : public testing::ViewTest {};

void moveTo(MiniSlider& slider, double x) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 9), slider.mapToGlobal(QPointF(x, 9)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
}

// 212 wide: the thumb's centre runs from 6 to 206, so x = 6 + 200 · value.
TEST_F(MiniSliderTest, ADragStartsOneEditBeforeItsFirstChangeAndEndsIt) {
    MiniSlider slider(0.25);
    show(slider, {212, 18});
    QSignalSpy started(&slider, &MiniSlider::editStarted);
    QSignalSpy edited(&slider, &MiniSlider::valueEdited);
    QSignalSpy finished(&slider, &MiniSlider::editFinished);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(56, 9));  // on the value already there
    EXPECT_EQ(started.count(), 0);
    moveTo(slider, 106);
    EXPECT_EQ(started.count(), 1);
    EXPECT_DOUBLE_EQ(slider.value(), 0.5);
    moveTo(slider, -50);
    EXPECT_EQ(slider.value(), 0.0);
    moveTo(slider, 400);
    EXPECT_EQ(slider.value(), 1.0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(400, 9));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(edited.count(), 3);
    EXPECT_EQ(finished.count(), 1);
    // A second drag is a second edit.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(6, 9));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(6, 9));
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(slider.value(), 0.0);
}

TEST_F(MiniSliderTest, EachKeyStepIsAnEditOfItsOwn) {
    MiniSlider slider(0.5);
    show(slider, {212, 18});
    QSignalSpy started(&slider, &MiniSlider::editStarted);
    QSignalSpy finished(&slider, &MiniSlider::editFinished);
    struct Case {
        Qt::Key key;
        double value;
    };
    const Case cases[] = {{Qt::Key_Right, 0.51}, {Qt::Key_Right, 0.52}, {Qt::Key_Left, 0.51},
                          {Qt::Key_PageUp, 0.61}, {Qt::Key_PageDown, 0.51}, {Qt::Key_End, 1.0}, {Qt::Key_Home, 0.0}};
    int steps = 0;
    for (const auto& c : cases) {
        QTest::keyClick(&slider, c.key);
        ++steps;
        EXPECT_NEAR(slider.value(), c.value, 1e-12) << c.key;
        EXPECT_EQ(started.count(), steps);
        EXPECT_EQ(finished.count(), steps);
    }
    // At the end a step changes nothing, so no edit starts.
    QTest::keyClick(&slider, Qt::Key_Left);
    EXPECT_EQ(started.count(), steps);
}

TEST_F(MiniSliderTest, SetValueIsSilentAndClamped) {
    MiniSlider slider;
    QSignalSpy started(&slider, &MiniSlider::editStarted);
    QSignalSpy edited(&slider, &MiniSlider::valueEdited);
    const struct {
        double in, out;
    } cases[] = {{0.3, 0.3}, {-1, 0}, {2, 1}, {std::numeric_limits<double>::quiet_NaN(), 0},
                 {std::numeric_limits<double>::infinity(), 1}};
    for (const auto& c : cases) {
        slider.setValue(c.in);
        EXPECT_EQ(slider.value(), c.out) << c.in;
    }
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(MiniSliderTest, IsOneSliderElementWithItsValue) {
    MiniSlider slider(0.425);
    slider.setAccessibleName(QStringLiteral("Mix"));
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Slider);
    EXPECT_EQ(access->text(QAccessible::Name), "Mix");
    EXPECT_EQ(access->text(QAccessible::Value), "42%");
    slider.setValueText([](double v) { return QString::number(v * 100.0, 'f', 1) + QStringLiteral(" %"); });
    EXPECT_EQ(access->text(QAccessible::Value), "42.5 %");
}

}  // namespace mini_slider_test
}  // namespace velmar::ui::kit
