// The pill selector (selection, no match, typed enumerations, labels that shrink then elide,
// borders under increased contrast, option tips) and the info dot (accessibility, its popover,
// closing by an outside click, a title-only explanation).
#include "ui/kit/pills.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/kit/popover.h"
#include "ui/kit/tooltips.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace pills_test {

using testing::probe;
using testing::regionStats;

class PillsTest : public testing::ViewTest {};

enum class Era { vintage, modern, future };

std::vector<PillSelector::Option> pills_test_options() {
    return {{QStringLiteral("fast"), QStringLiteral("Fast")},
            {QStringLiteral("auto"), QStringLiteral("Auto")},
            {QStringLiteral("slow"), QStringLiteral("Slow")}};
}

TEST_F(PillsTest, ASelectionThatMatchesNoOptionSelectsNoPill) {
    PillSelector selector(pills_test_options(), QStringLiteral("medium"), 4);
    EXPECT_EQ(selector.selectedIndex(), -1);
    for (int i = 0; i < selector.count(); ++i) EXPECT_FALSE(selector.pill(i)->isSelected()) << i;
    selector.setSelection(QStringLiteral("slow"));
    EXPECT_EQ(selector.selectedIndex(), 2);
    EXPECT_TRUE(selector.pill(2)->isSelected());
    EXPECT_FALSE(selector.pill(0)->isSelected());
}

TEST_F(PillsTest, ClickingAPillSelectsItsValueAndThePillsShareTheWidth) {
    PillSelector selector(pills_test_options(), QStringLiteral("fast"), 4);
    show(selector, {312, 40});
    std::vector<QVariant> reported;
    QObject::connect(&selector, &PillSelector::selectionChanged, [&](const QVariant& v) { reported.push_back(v); });
    QTest::mouseClick(selector.pill(1), Qt::LeftButton);
    EXPECT_EQ(selector.selection(), QStringLiteral("auto"));
    QTest::mouseClick(selector.pill(1), Qt::LeftButton);  // the selected pill again
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1], QStringLiteral("auto"));
    // 312 − 2 × 3 inset − 2 × 4 spacing = 298, shared by three pills.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(selector.pill(i)->width(), 298.0 / 3, 1.0) << i;
    EXPECT_EQ(selector.pill(0)->geometry().left(), 3);

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(selector.pill(1));
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "Auto");
    EXPECT_TRUE(access->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(selector.pill(0))->state().checked);
}

TEST_F(PillsTest, TheSelectedTintMovesWithTheMotionOfTheChange) {
    forceAnimations(true);
    PillSelector selector(pills_test_options(), QStringLiteral("fast"), 4);
    show(selector, {312, 40});
    EXPECT_EQ(selector.pill(0)->tint(), 1.0);  // a new selector shows its selection at once
    EXPECT_EQ(selector.pill(1)->tint(), 0.0);

    // An outside change runs the 0.14 s micro ease.
    selector.setSelection(QStringLiteral("auto"));
    scheduler().advanceMs(70);
    EXPECT_GT(selector.pill(1)->tint(), 0.0);
    EXPECT_LT(selector.pill(1)->tint(), 1.0);
    scheduler().advanceMs(100);
    EXPECT_EQ(selector.pill(1)->tint(), 1.0);
    EXPECT_EQ(selector.pill(0)->tint(), 0.0);

    // Under reduce motion a click fades in 0.12 s instead of springing.
    forceReduceMotion(true);
    QTest::mouseClick(selector.pill(2), Qt::LeftButton);
    scheduler().advanceMs(60);
    EXPECT_GT(selector.pill(2)->tint(), 0.0);
    EXPECT_LT(selector.pill(2)->tint(), 1.0);
    scheduler().advanceMs(80);  // the fade's last display frame falls at 8 × 1/60 s
    EXPECT_EQ(selector.pill(2)->tint(), 1.0);
}

TEST_F(PillsTest, EnumerationsGoInAndComeOutTyped) {
    PillSelector* selector = PillSelector::forEnum<Era>(
        {{Era::vintage, QStringLiteral("Vintage")}, {Era::modern, QStringLiteral("Modern")}, {Era::future, QStringLiteral("Future")}},
        Era::modern, 4, [](Era era) -> std::optional<QString> {
            if (era == Era::future) return std::nullopt;
            return era == Era::vintage ? QStringLiteral("Warm and soft.") : QString();
        });
    std::unique_ptr<PillSelector> owner(selector);
    EXPECT_EQ(selector->selectedIndex(), 1);
    EXPECT_EQ(selector->selectionAs<Era>(), Era::modern);
    show(*selector, {300, 40});
    QTest::mouseClick(selector->pill(2), Qt::LeftButton);
    EXPECT_EQ(selector->selectionAs<Era>(), Era::future);
    // Option tips: present only for a text that is present and not empty.
    ASSERT_NE(TipModifier::of(selector->pill(0)), nullptr);
    EXPECT_EQ(TipModifier::of(selector->pill(0))->text(), "Warm and soft.");
    EXPECT_EQ(TipModifier::of(selector->pill(1)), nullptr);
    EXPECT_EQ(TipModifier::of(selector->pill(2)), nullptr);
}

TEST_F(PillsTest, ALongLabelShrinksToEightyTwoPercentThenElides) {
    const QString label = QStringLiteral("Transparent release");
    const QFont font = kitFont(Theme::Typography::action);
    const double natural = QFontMetricsF(font).horizontalAdvance(label);
    // The label column is the pill's width less 4 points each side.
    const auto fittedAt = [&](double labelWidth) {
        PillButton pill(label);
        show(pill, {int(std::floor(labelWidth)) + 8, 32});
        return pill.fitted();
    };
    const FittedText roomy = fittedAt(natural + 10);
    EXPECT_FALSE(roomy.shrunk);
    EXPECT_EQ(roomy.text, label);

    const FittedText tight = fittedAt(natural * 0.9);
    EXPECT_TRUE(tight.shrunk);
    EXPECT_FALSE(tight.elided);
    EXPECT_EQ(tight.text, label);
    // Whole pixel steps from 12 down to no less than 12 × 0.82, that is 10.
    EXPECT_GE(tight.font.pixelSize(), 10);
    EXPECT_LT(tight.font.pixelSize(), 12);

    const FittedText narrow = fittedAt(natural * 0.5);
    EXPECT_TRUE(narrow.elided);
    EXPECT_EQ(narrow.font.pixelSize(), 10);
    EXPECT_TRUE(narrow.text.endsWith(QChar(0x2026)));
}

TEST_F(PillsTest, IncreasedContrastThickensTheTrackAndTheSelectedPillsBorder) {
    PillSelector selector(pills_test_options(), QStringLiteral("auto"), 4);
    for (const bool increased : {false, true}) {
        forceIncreasedContrast(increased);
        const double expected = increased ? 1.75 : 1.0;
        EXPECT_EQ(selector.trackBorderWidth(), expected);
        EXPECT_EQ(selector.pill(1)->borderWidth(), expected);
        EXPECT_EQ(selector.pill(0)->borderWidth(), 0.0);  // unselected pills have no visible border
    }
}

TEST_F(PillsTest, TheInfoDotNamesItsSubjectAndOpensAndClosesItsExplanation) {
    QWidget window;
    auto* dot = new InfoDot(QStringLiteral("Limiter"), {QStringLiteral("Catches peaks."), QStringLiteral("Sets the ceiling.")}, &window);
    dot->move(100, 100);
    show(window, {400, 300});
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(dot);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "About Limiter");
    EXPECT_EQ(access->text(QAccessible::Description), "Shows how these controls work together.");
    EXPECT_EQ(access->text(QAccessible::Value), "Closed");
    EXPECT_EQ(dot->sizeHint(), QSize(20 + 2 * KitButtonBase::RING_ROOM, 20 + 2 * KitButtonBase::RING_ROOM));

    QTest::mouseClick(dot, Qt::LeftButton);
    EXPECT_TRUE(dot->isShown());
    EXPECT_TRUE(dot->popover()->isOpen());
    EXPECT_EQ(access->text(QAccessible::Value), "Open");
    EXPECT_EQ(dot->popover()->findChildren<TextLabel*>().size(), 3);
    EXPECT_EQ(dot->popover()->content()->width(), 300 + 2 * 13);
    EXPECT_NE(TooltipLayer::of(dot->popover()), nullptr);  // its own tooltip layer

    // The click area is a circle 1.8 times the 11-point symbol: a corner of the square misses.
    const QPoint centre = dot->rect().center();
    EXPECT_FALSE(dot->hitButton(QPoint(KitButtonBase::RING_ROOM + 1, KitButtonBase::RING_ROOM + 1)));
    EXPECT_TRUE(dot->hitButton(centre + QPoint(0, 9)));

    // A click outside the popover closes it and the dot hears of it.
    Popover* popover = dot->popover();
    const QPointF outside(-20, -20);
    QMouseEvent press(QEvent::MouseButtonPress, outside, popover->mapToGlobal(outside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(popover, &press);
    EXPECT_FALSE(popover->isOpen());
    EXPECT_FALSE(dot->isShown());
    EXPECT_EQ(access->text(QAccessible::Value), "Closed");
    popover->hide();
}

TEST_F(PillsTest, AnInfoDotWithoutLinesShowsOnlyItsTitle) {
    InfoDot dot(QStringLiteral("Width"), {});
    const QList<TextLabel*> labels = dot.popover()->findChildren<TextLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "Width");
}

TEST_F(PillsTest, ThePopoverHangsBelowItsControlWithItsArrowOnTop) {
    QWidget window;
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(150, 40, 20, 20);
    show(window, {400, 300});
    auto* content = new QWidget;
    content->setFixedSize(200, 100);
    Popover popover(anchor, content);
    popover.open();
    const QRect anchorGlobal(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    EXPECT_TRUE(popover.arrowOnTop());
    EXPECT_EQ(popover.geometry().top(), anchorGlobal.bottom() + 1);
    EXPECT_EQ(popover.height(), 100 + Popover::ARROW);
    EXPECT_NEAR(popover.geometry().center().x(), anchorGlobal.center().x(), 1);
    int dismissals = 0;
    QObject::connect(&popover, &Popover::dismissed, [&] { ++dismissals; });
    popover.dismiss();  // the owner closing it is no dismissal
    EXPECT_EQ(dismissals, 0);
}

TEST_F(PillsTest, ABesidePopoverSitsAfterItsControlAndFlipsBeforeItAtTheScreensRightEdge) {
    QWidget window;
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(40, 100, 20, 20);
    show(window, {400, 300});
    const QRect area = anchor->screen()->availableGeometry();
    const auto open = [&](Popover& popover) {
        popover.setPlacement(Popover::Placement::besideTrailing);
        popover.open();
        return QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    };
    {
        auto* content = new QWidget;
        content->setFixedSize(200, 100);
        Popover popover(anchor, content);
        const QRect at = open(popover);
        EXPECT_EQ(popover.arrowEdge(), Popover::ArrowEdge::left);
        EXPECT_FALSE(popover.arrowOnTop());
        EXPECT_EQ(popover.geometry().left(), at.right() + 1);
        EXPECT_EQ(popover.size(), QSize(200 + Popover::ARROW, 100));
        EXPECT_NEAR(popover.geometry().center().y(), at.center().y(), 1);
        EXPECT_EQ(popover.bodyRect(), QRectF(Popover::ARROW, 0, 200, 100));
        EXPECT_EQ(content->geometry(), QRect(Popover::ARROW, 0, 200, 100));
        popover.dismiss();
    }
    // The control at the screen's right edge: no room after it, so the popover stands before it.
    window.move(area.right() - 60 - window.width() + 1 + 40 + 20 + 30, window.y());
    anchor->move(window.width() - 30, 100);
    QApplication::processEvents();
    auto* content = new QWidget;
    content->setFixedSize(200, 100);
    Popover popover(anchor, content);
    const QRect at = open(popover);
    ASSERT_LT(area.right() - at.right(), 200 + Popover::ARROW + Popover::SCREEN_MARGIN);
    EXPECT_EQ(popover.arrowEdge(), Popover::ArrowEdge::right);
    EXPECT_EQ(popover.geometry().right(), at.left() - 1);
    EXPECT_EQ(popover.bodyRect(), QRectF(0, 0, 200, 100));
}

}  // namespace pills_test
}  // namespace velmar::ui::kit
