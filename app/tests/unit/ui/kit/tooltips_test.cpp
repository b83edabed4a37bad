// Tooltips: the reveal delays (900 ms, 450 ms while browsing), replacement, suspension, dismissal
// by clicks, drags and wheel turns (which still reach their targets), bubble placement inside the
// window, one window's layer per tip, switched-off subtrees, the Studio guidance line, and tips
// that are optional.
#include "ui/kit/tooltips.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "ui/kit/env_scope.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace tooltips_test {

using testing::probe;
using testing::regionStats;

class TooltipsTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        TooltipCenter::shared().resetForTesting();
    }
    void TearDown() override {
        TooltipCenter::shared().resetForTesting();
        ViewTest::TearDown();
    }
    TooltipCenter& center() { return TooltipCenter::shared(); }

    static void enter(QWidget& w) {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(&w, &event);
    }
    static void leave(QWidget& w) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&w, &event);
    }
    std::optional<QString> shownText() const {
        const auto& active = TooltipCenter::shared().active();
        if (!active) return std::nullopt;
        return active->text;
    }
};

// A window with two tipped controls side by side.
struct TwoControls {
    QWidget window;
    QWidget* a = new QWidget(&window);
    QWidget* b = new QWidget(&window);
    TwoControls() {
        a->setGeometry(100, 100, 80, 20);
        b->setGeometry(300, 100, 80, 20);
        tip(a, QStringLiteral("First"));
        tip(b, QStringLiteral("Second"));
    }
};

TEST_F(TooltipsTest, APointerPassingOverAControlShowsNothing) {
    TwoControls ui;
    show(ui.window, {800, 600});
    enter(*ui.a);
    scheduler().advanceMs(899);
    leave(*ui.a);
    scheduler().advanceMs(3000);
    EXPECT_FALSE(center().active());
    EXPECT_FALSE(TooltipLayer::of(&ui.window)->bubbleRect());
}

TEST_F(TooltipsTest, BrowsingShowsTheNextTipSoonerAndAPauseRestoresTheFullDelay) {
    TwoControls ui;
    show(ui.window, {800, 600});
    enter(*ui.a);
    scheduler().advanceMs(899);
    EXPECT_FALSE(center().active());
    scheduler().advanceMs(1);
    EXPECT_EQ(shownText(), "First");
    leave(*ui.a);
    EXPECT_FALSE(center().active());

    scheduler().advanceMs(1000);  // within 1.6 s of the hide
    enter(*ui.b);
    scheduler().advanceMs(449);
    EXPECT_FALSE(center().active());
    scheduler().advanceMs(1);
    EXPECT_EQ(shownText(), "Second");
    leave(*ui.b);

    scheduler().advanceMs(2000);  // a pause longer than 1.6 s
    enter(*ui.a);
    scheduler().advanceMs(450);
    EXPECT_FALSE(center().active());
    scheduler().advanceMs(450);
    EXPECT_EQ(shownText(), "First");
}

TEST_F(TooltipsTest, ASecondControlWhileOneShowsReplacesItAfterTheBrowsingDelay) {
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    QWidget window;
    show(window, {400, 300});
    center().hoverBegan(first, QStringLiteral("First"), QRectF(10, 10, 40, 20), &window);
    scheduler().advanceMs(900);
    ASSERT_EQ(shownText(), "First");
    center().hoverBegan(second, QStringLiteral("Second"), QRectF(100, 10, 40, 20), &window);
    scheduler().advanceMs(449);
    EXPECT_EQ(shownText(), "First");  // stays until the second is revealed
    scheduler().advanceMs(1);
    EXPECT_EQ(shownText(), "Second");
    EXPECT_EQ(center().active()->anchor, QRectF(100, 10, 40, 20));
}

TEST_F(TooltipsTest, ARepeatedHoverOfThePendingControlDoesNotRestartTheDelay) {
    TwoControls ui;
    show(ui.window, {800, 600});
    enter(*ui.a);
    scheduler().advanceMs(600);
    enter(*ui.a);
    scheduler().advanceMs(300);
    EXPECT_EQ(shownText(), "First");
}

TEST_F(TooltipsTest, WhileSuspendedNothingShowsAndResumingBringsNothingBack) {
    TwoControls ui;
    show(ui.window, {800, 600});
    enter(*ui.a);
    scheduler().advanceMs(500);
    center().setSuspended(true);  // cancels the pending tip
    scheduler().advanceMs(1000);
    EXPECT_FALSE(center().active());
    leave(*ui.a);
    enter(*ui.b);
    scheduler().advanceMs(2000);
    EXPECT_FALSE(center().active());
    center().setSuspended(false);
    scheduler().advanceMs(2000);
    EXPECT_FALSE(center().active());
    EXPECT_FALSE(center().pendingId());

    // A shown tip goes when the center is suspended.
    leave(*ui.b);
    enter(*ui.a);
    scheduler().advanceMs(900);
    ASSERT_EQ(shownText(), "First");
    center().setSuspended(true);
    EXPECT_FALSE(center().active());
}

TEST_F(TooltipsTest, AClickDragOrWheelAnywhereRemovesTheTipAndTheClickStillReachesItsButton) {
    TwoControls ui;
    auto* button = new QPushButton(QStringLiteral("Go"), &ui.window);
    button->setGeometry(500, 400, 80, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    show(ui.window, {800, 600});

    enter(*ui.a);
    scheduler().advanceMs(900);
    ASSERT_EQ(shownText(), "First");
    QTest::mouseClick(button, Qt::LeftButton);
    scheduler().runDue();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(center().active());

    // A pending tip is cancelled by a wheel turn.
    leave(*ui.a);
    scheduler().advanceMs(2000);
    enter(*ui.b);
    scheduler().advanceMs(300);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&ui.window, &wheel);
    scheduler().advanceMs(2000);
    EXPECT_FALSE(center().active());

    // A drag (a move with a button held) removes a shown tip; a plain move does not.
    leave(*ui.b);
    enter(*ui.a);
    scheduler().advanceMs(900);  // the last tip went more than 1.6 s ago
    ASSERT_EQ(shownText(), "First");
    QMouseEvent plainMove(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&ui.window, &plainMove);
    scheduler().runDue();
    EXPECT_EQ(shownText(), "First");
    QMouseEvent drag(QEvent::MouseMove, QPointF(6, 5), QPointF(6, 5), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&ui.window, &drag);
    scheduler().runDue();
    EXPECT_FALSE(center().active());
}

TEST_F(TooltipsTest, PlacementKeepsTheBubbleTenFromTheControlAndEightInsideTheWindow) {
    const QSizeF bubble(328, 40);
    const QSizeF window(800, 600);
    struct Case {
        const char* name;
        QRectF anchor;
        QSizeF container;
        QSizeF bubble;
        QRectF expected;
    };
    const Case cases[] = {
        // Centred under the control: top = 120 + 10.
        {"below", QRectF(300, 100, 80, 20), window, bubble, QRectF(176, 130, 328, 40)},
        // Near the right edge: right edge held at 800 − 8.
        {"right edge", QRectF(760, 100, 30, 20), window, bubble, QRectF(464, 130, 328, 40)},
        // Near the left edge: left edge held at 8.
        {"left edge", QRectF(0, 100, 30, 20), window, bubble, QRectF(8, 130, 328, 40)},
        // Near the bottom (580 + 10 + 40 > 592): above, bottom = 560 − 10.
        {"above", QRectF(300, 560, 80, 20), window, bubble, QRectF(176, 510, 328, 40)},
        // Taller than the window − 16: centred at y = H/2 + 8 = 68, so top = 8.
        {"too tall", QRectF(300, 40, 80, 20), QSizeF(800, 100), QSizeF(328, 120), QRectF(176, 8, 328, 120)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TooltipBubble::resolvedRect(c.bubble, c.anchor, c.container), c.expected) << c.name;
    }
}

TEST_F(TooltipsTest, TheLayerDrawsTheBubbleUnderItsControlWithA300PointTextColumn) {
    TwoControls ui;
    show(ui.window, {800, 600});
    enter(*ui.b);
    scheduler().advanceMs(900);
    TooltipLayer* layer = TooltipLayer::of(&ui.window);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 800, 600));
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(layer)->state().invisible);
    const std::optional<QRectF> rect = layer->bubbleRect();
    ASSERT_TRUE(rect);
    EXPECT_DOUBLE_EQ(rect->width() - 2 * 14, 300.0);
    EXPECT_DOUBLE_EQ(rect->top(), 120.0 + 10.0);
    EXPECT_DOUBLE_EQ(rect->center().x(), 340.0);
    EXPECT_EQ(layer->bubbleText(), "Second");
    // Drawn: inside the bubble's left margin, the card colour.
    const QImage image = grab(ui.window, QStringLiteral("bubble"));
    const QColor card = Theme::cardStrong.resolve(ColorScheme::dark);
    EXPECT_TRUE(testing::near(probe(image, int(rect->left()) + 5, int(rect->center().y())), card, 6))
        << probe(image, int(rect->left()) + 5, int(rect->center().y())).name().toStdString();
}

TEST_F(TooltipsTest, ATipIsDrawnOnlyByTheLayerOfItsOwnWindow) {
    TwoControls main;
    TwoControls tool;
    show(main.window, {800, 600});
    show(tool.window, {800, 600});
    TooltipLayer::ensure(&main.window);
    enter(*tool.a);
    scheduler().advanceMs(900);
    ASSERT_TRUE(center().active());
    EXPECT_TRUE(TooltipLayer::of(&tool.window)->bubbleRect());
    EXPECT_FALSE(TooltipLayer::of(&main.window)->bubbleRect());

    // No window given: the tip belongs to the active window.
    leave(*tool.a);
    QApplication::setActiveWindow(&main.window);
    center().hoverBegan(QUuid::createUuid(), QStringLiteral("Somewhere"), QRectF(10, 10, 10, 10), nullptr);
    scheduler().advanceMs(900);
    ASSERT_TRUE(center().active());
    if (QApplication::activeWindow() == &main.window) {
        EXPECT_EQ(center().active()->window, &main.window);
        EXPECT_TRUE(TooltipLayer::of(&main.window)->bubbleRect());
        EXPECT_FALSE(TooltipLayer::of(&tool.window)->bubbleRect());
    }
}

TEST_F(TooltipsTest, WithTooltipsSwitchedOffNothingShowsAndAShownTipOfThatSubtreeGoes) {
    TwoControls ui;
    auto* layer = new QWidget(&ui.window);
    layer->setGeometry(0, 300, 800, 300);
    auto* inner = new QWidget(layer);
    inner->setGeometry(10, 10, 60, 20);
    tip(inner, QStringLiteral("Inner"));
    show(ui.window, {800, 600});

    EnvScope::set(layer, EnvKey::tooltipsEnabled, false);
    enter(*inner);
    scheduler().advanceMs(2000);
    EXPECT_FALSE(center().active());
    leave(*inner);

    EnvScope::set(layer, EnvKey::tooltipsEnabled, true);
    enter(*inner);
    scheduler().advanceMs(900);
    ASSERT_EQ(shownText(), "Inner");
    EnvScope::set(layer, EnvKey::tooltipsEnabled, false);
    EXPECT_FALSE(center().active());

    // A tip outside the switched-off subtree is not touched.
    enter(*ui.a);
    scheduler().advanceMs(900);
    ASSERT_EQ(shownText(), "First");
    EnvScope::set(layer, EnvKey::tooltipsEnabled, true);
    EnvScope::set(layer, EnvKey::tooltipsEnabled, false);
    EXPECT_EQ(shownText(), "First");
}

TEST_F(TooltipsTest, GuidanceShowsTheHoveredTextElseTheFocusedOneAndClearsOnlyItsOwnEntry) {
    StudioGuidance guidance;
    EXPECT_FALSE(guidance.text());
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    guidance.show(QStringLiteral("focus A"), a, true);
    EXPECT_EQ(guidance.text(), "focus A");
    guidance.show(QStringLiteral("hover B"), b, false);
    EXPECT_EQ(guidance.text(), "hover B");  // hover wins over focus
    guidance.clear(a, false);                // A does not own the hover slot
    EXPECT_EQ(guidance.text(), "hover B");
    guidance.clear(b, false);
    EXPECT_EQ(guidance.text(), "focus A");
    guidance.clear(b, true);  // B does not own the focus slot
    EXPECT_EQ(guidance.text(), "focus A");
    guidance.clear(a, true);
    EXPECT_FALSE(guidance.text());
}

TEST_F(TooltipsTest, InsideAStudioScopeHoverFeedsTheGuidanceLineAndShowsNoBubble) {
    TwoControls ui;
    StudioGuidance guidance;
    setStudioGuidance(&ui.window, &guidance);
    show(ui.window, {800, 600});
    enter(*ui.a);
    EXPECT_EQ(guidance.text(), "First");
    enter(*ui.b);
    EXPECT_EQ(guidance.text(), "Second");
    leave(*ui.a);  // no longer A's line: stays
    EXPECT_EQ(guidance.text(), "Second");
    scheduler().advanceMs(2000);
    EXPECT_FALSE(center().active());
    EXPECT_FALSE(center().pendingId());
    leave(*ui.b);
    EXPECT_FALSE(guidance.text());

    // Keyboard focus feeds the focus slot; hiding the control clears it.
    ui.a->setFocusPolicy(Qt::StrongFocus);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(ui.a, &focusIn);
    EXPECT_EQ(guidance.text(), "First");
    ui.a->hide();
    EXPECT_FALSE(guidance.text());
}

TEST_F(TooltipsTest, ANewTextOfTheControlTheGuidanceLineShowsReplacesTheLineAndNoOtherOne) {
    TwoControls ui;
    StudioGuidance guidance;
    setStudioGuidance(&ui.window, &guidance);
    show(ui.window, {800, 600});
    enter(*ui.a);
    tip(ui.a, QStringLiteral("First, moved"));
    EXPECT_EQ(guidance.text(), "First, moved");
    // Another control's new text leaves the line alone.
    tip(ui.b, QStringLiteral("Second, moved"));
    EXPECT_EQ(guidance.text(), "First, moved");
    // Once the pointer has left, a new text does not bring the line back.
    leave(*ui.a);
    tip(ui.a, QStringLiteral("First, again"));
    EXPECT_FALSE(guidance.text());
}

TEST_F(TooltipsTest, ATipIsTheAccessibleDescriptionAndNeverThePlatformsToolTip) {
    QWidget control;
    EXPECT_EQ(tipIfPresent(&control, std::nullopt), nullptr);
    EXPECT_EQ(tipIfPresent(&control, QString()), nullptr);
    EXPECT_EQ(TipModifier::of(&control), nullptr);
    EXPECT_TRUE(control.accessibleDescription().isEmpty());

    TipModifier* modifier = tipIfPresent(&control, QStringLiteral("Resets the curve."));
    ASSERT_NE(modifier, nullptr);
    EXPECT_EQ(TipModifier::of(&control), modifier);
    EXPECT_EQ(control.accessibleDescription(), "Resets the curve.");
    EXPECT_TRUE(control.toolTip().isEmpty());
    EXPECT_EQ(tip(&control, QStringLiteral("Other")), modifier);  // one modifier per control
    EXPECT_EQ(control.accessibleDescription(), "Other");

    EXPECT_EQ(tipIfPresent(&control, QString()), nullptr);
    EXPECT_EQ(TipModifier::of(&control), nullptr);
    EXPECT_TRUE(control.accessibleDescription().isEmpty());
}

}  // namespace tooltips_test
}  // namespace velmar::ui::kit
