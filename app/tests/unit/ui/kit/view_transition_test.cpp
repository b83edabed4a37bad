// Animated insertion and removal of the state panel and the activity toast strip: the look at the
// start, middle and end of each direction on the manual clock, what is drawn, clicks while
// leaving, a plain fade under reduce motion, and no animation at all with animations off.
#include "ui/kit/view_transition.h"

#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "ui/kit/activity_toast_strip.h"
#include "ui/kit/buttons.h"
#include "ui/kit/state_panel.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace view_transition_test {

using S = VelmarWorkspaceState;
using Style = VelmarStatePanelStyle;

// A symmetric ease-in-out of six frames: at three frames (half its time) it is exactly half-way.
constexpr MotionToken SIX_FRAMES{MotionToken::Curve::easeInOut, 0.1, 0, 0, 0};

class ViewTransitionTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        forceAnimations(true);
    }
    // One display frame at a time, so every step lands on its own frame.
    void frames(int count) {
        for (int i = 0; i < count; ++i) scheduler().advanceMs(1000.0 / 60.0);
    }
};

VelmarStatePanel* makePanel(QWidget* parent, VelmarStatePanel::Action action = {}) {
    auto* panel = new VelmarStatePanel(S::selectionRecommended, std::nullopt, std::nullopt, Style::panel,
                                       QStringLiteral("Whole Track"), std::move(action), {}, std::nullopt, parent);
    panel->setGeometry(0, 0, 400, 200);
    return panel;
}

struct Look {
    double opacity;
    double scale;
    double offsetY;
};

void expectLook(const ViewTransition& transition, const Look& look, const char* when) {
    EXPECT_NEAR(transition.opacity(), look.opacity, 1e-6) << when;
    EXPECT_NEAR(transition.scale(), look.scale, 1e-6) << when;
    EXPECT_NEAR(transition.offset().x(), 0.0, 1e-9) << when;
    EXPECT_NEAR(transition.offset().y(), look.offsetY, 1e-6) << when;
}

TEST_F(ViewTransitionTest, AStatePanelGrowsFromNinetySevenPercentAsItFadesInAndShrinksBackAsItLeaves) {
    QWidget window;
    VelmarStatePanel* panel = makePanel(&window);
    panel->hide();
    show(window, {400, 200});

    panel->insertAnimated(SIX_FRAMES);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->viewTransition().entering());
    expectLook(panel->viewTransition(), {0.0, 0.97, 0.0}, "insertion start");
    frames(3);
    expectLook(panel->viewTransition(), {0.5, 0.985, 0.0}, "insertion middle");
    frames(4);
    EXPECT_FALSE(panel->viewTransition().entering());
    expectLook(panel->viewTransition(), {1.0, 1.0, 0.0}, "insertion end");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->graphicsEffect(), nullptr) << "a settled panel draws itself directly";

    panel->removeAnimated(SIX_FRAMES);
    EXPECT_TRUE(panel->isVisible());
    expectLook(panel->viewTransition(), {1.0, 1.0, 0.0}, "removal start");
    frames(3);
    expectLook(panel->viewTransition(), {0.5, 0.985, 0.0}, "removal middle");
    EXPECT_TRUE(panel->isVisible()) << "still drawn while it leaves";
    frames(4);
    EXPECT_FALSE(panel->viewTransition().leaving());
    EXPECT_FALSE(panel->isVisible());
    expectLook(panel->viewTransition(), {0.0, 0.97, 0.0}, "removal end");
}

TEST_F(ViewTransitionTest, TheToastRisesFromItsBottomEdgeAndLeavesDownwardsAtFullSize) {
    QWidget window;
    auto* strip = new ActivityToastStrip(ActivityToast{ActivityToast::Kind::info, QStringLiteral("Saved"), std::nullopt,
                                                       std::nullopt, false},
                                         {}, &window);
    strip->hide();
    show(window, {500, 200});
    const double h = strip->sizeHint().height();
    ASSERT_GT(h, 0.0);

    strip->insertAnimated(SIX_FRAMES);
    expectLook(strip->viewTransition(), {0.0, 0.96, h}, "insertion start");
    frames(3);
    expectLook(strip->viewTransition(), {0.5, 0.98, h / 2}, "insertion middle");
    frames(4);
    expectLook(strip->viewTransition(), {1.0, 1.0, 0.0}, "insertion end");
    EXPECT_TRUE(strip->isVisible());

    strip->removeAnimated(SIX_FRAMES);
    frames(3);
    expectLook(strip->viewTransition(), {0.5, 1.0, h / 2}, "removal middle");
    frames(4);
    expectLook(strip->viewTransition(), {0.0, 1.0, h}, "removal end");
    EXPECT_FALSE(strip->isVisible());

    // Both anchored at the bottom centre.
    const Motion::TransitionPair pair = ActivityToastStrip::transition(40);
    EXPECT_EQ(pair.insertion.anchor, QPointF(0.5, 1.0));
    EXPECT_EQ(pair.removal.anchor, QPointF(0.5, 1.0));
}

TEST_F(ViewTransitionTest, TheStatePanelIsDrawnScaledAboutItsTopCentreAndFaded) {
    QWidget window;
    VelmarStatePanel* panel = makePanel(&window);
    show(window, {400, 200});
    const QImage settled = grab(window, QStringLiteral("settled"));
    const double settledAlpha = testing::regionStats(settled, QRect(150, 80, 100, 40)).meanAlpha();
    ASSERT_GT(settledAlpha, 100.0);
    ASSERT_GT(testing::regionStats(settled, QRect(0, 199, 400, 1)).max[3], 0) << "the border runs along the bottom row";

    panel->removeAnimated(SIX_FRAMES);
    frames(3);  // half-way: at half opacity, 0.985 of its size, so its bottom edge has risen 3 rows
    const QImage middle = grab(window, QStringLiteral("middle"));
    EXPECT_NEAR(testing::regionStats(middle, QRect(150, 80, 100, 40)).meanAlpha(), settledAlpha / 2, 12.0);
    EXPECT_EQ(testing::regionStats(middle, QRect(0, 198, 400, 2)).max[3], 0) << "nothing left in the bottom rows";
    EXPECT_GT(testing::regionStats(middle, QRect(100, 0, 200, 1)).max[3], 0) << "the top edge stays where it was";

    frames(4);
    EXPECT_EQ(testing::regionStats(grab(window, QStringLiteral("gone")), QRect(0, 0, 400, 200)).max[3], 0);
}

TEST_F(ViewTransitionTest, ALeavingPanelLetsClicksThroughAndTakesThemAgainOnceBack) {
    QWidget window;
    int beneath = 0;
    int actions = 0;
    auto* button = new QPushButton(QStringLiteral("Beneath"), &window);
    button->setGeometry(0, 0, 400, 200);
    QObject::connect(button, &QPushButton::clicked, [&] { ++beneath; });
    VelmarStatePanel* panel = makePanel(&window, [&] { ++actions; });
    panel->raise();
    show(window, {400, 200});
    ASSERT_NE(panel->actionChip(), nullptr);
    const QPoint chip = panel->actionChip()->mapTo(&window, panel->actionChip()->rect().center());
    const QPoint corner(6, 190);

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, corner);
    EXPECT_EQ(beneath, 0) << "a panel with an action takes clicks";

    panel->removeAnimated(SIX_FRAMES);
    frames(2);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->takesClicks());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, corner);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, chip);
    EXPECT_EQ(beneath, 2);
    EXPECT_EQ(actions, 0) << "its chip is out of reach too";

    // Turned back while leaving: it takes clicks again.
    panel->insertAnimated(SIX_FRAMES);
    frames(8);
    EXPECT_TRUE(panel->takesClicks());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, chip);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(beneath, 2);
}

TEST_F(ViewTransitionTest, AnOverlayStaysTransparentToClicksAfterComingBack) {
    QWidget window;
    auto* overlay = new VelmarStatePanel(S::noSignal, std::nullopt, std::nullopt, Style::overlay, std::nullopt, {}, {},
                                         std::nullopt, &window);
    show(window, {300, 100});
    overlay->removeAnimated(SIX_FRAMES);
    frames(8);
    overlay->insertAnimated(SIX_FRAMES);
    frames(8);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(overlay->takesClicks());
}

TEST_F(ViewTransitionTest, UnderReduceMotionBothOnlyFadeOverTheShortFade) {
    forceReduceMotion(true);
    QWidget window;
    VelmarStatePanel* panel = makePanel(&window);
    auto* strip = new ActivityToastStrip(ActivityToast{ActivityToast::Kind::success, QStringLiteral("Exported"),
                                                       std::nullopt, std::nullopt, false},
                                         {}, &window);
    panel->hide();
    strip->hide();
    show(window, {500, 300});
    struct Case {
        const char* name;
        QWidget* widget;
        const ViewTransition* transition;
        std::function<void()> insert;
        std::function<void()> remove;
    };
    const Case cases[] = {
        {"state panel", panel, &panel->viewTransition(), [&] { panel->insertAnimated(Motion::settle); },
         [&] { panel->removeAnimated(Motion::settle); }},
        {"toast strip", strip, &strip->viewTransition(), [&] { strip->insertAnimated(Motion::soft); },
         [&] { strip->removeAnimated(Motion::soft); }},
    };
    for (const Case& c : cases) {
        for (bool inserting : {true, false}) {
            (inserting ? c.insert : c.remove)();
            double last = inserting ? 0.0 : 1.0;
            // The ease-out fade of 0.12 s: still going after seven frames (0.117 s), done at the
            // eighth, whatever the caller's animation was.
            for (int frame = 1; frame <= 8; ++frame) {
                frames(1);
                SCOPED_TRACE(::testing::Message() << c.name << (inserting ? " in" : " out") << " frame " << frame);
                EXPECT_EQ(c.transition->scale(), 1.0);
                EXPECT_EQ(c.transition->offset(), QPointF(0, 0));
                const double opacity = c.transition->opacity();
                EXPECT_TRUE(inserting ? opacity > last : opacity < last);
                last = opacity;
                EXPECT_EQ(c.transition->entering() || c.transition->leaving(), frame < 8);
            }
            EXPECT_EQ(last, inserting ? 1.0 : 0.0);
            EXPECT_EQ(c.widget->isVisible(), inserting);
        }
    }
}

TEST_F(ViewTransitionTest, WithAnimationsOffInsertionAndRemovalAreImmediate) {
    forceAnimations(false);
    QWidget window;
    VelmarStatePanel* panel = makePanel(&window, [] {});
    panel->hide();
    show(window, {400, 200});
    panel->insertAnimated();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->viewTransition().entering());
    EXPECT_EQ(panel->viewTransition().opacity(), 1.0);
    EXPECT_EQ(panel->graphicsEffect(), nullptr);
    panel->removeAnimated();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->viewTransition().leaving());
    EXPECT_TRUE(panel->takesClicks()) << "its own click rule is back for the next time it shows";
}

}  // namespace view_transition_test
}  // namespace velmar::ui::kit
