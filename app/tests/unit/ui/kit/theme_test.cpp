// Design tokens, theme state, motion and width classes: the adaptive colour functions at their
// limits, width classes at their thresholds, and animations that honour reduce motion and jump
// when animations are off.
#include "ui/kit/env_scope.h"
#include "ui/kit/frame_pace.h"
#include "ui/kit/motion.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/width_tier_reader.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "manual_frame_source.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace theme_test {

using testing::ViewTest;
using WidthTier = Theme::Layout::WidthTier;

class ThemeTest : public ViewTest {};

TEST_F(ThemeTest, AdaptiveFunctionsClampTheLightValue) {
    struct Case {
        AdaptiveColor color;
        double darkAlpha;
        double lightAlpha;
    };
    const std::vector<Case> cases{
        {Theme::lift(0.01), 0.01, 0.32},  // 10·0.01 = 0.1, raised to the lower limit
        {Theme::lift(0.05), 0.05, 0.5},
        {Theme::lift(0.1), 0.1, 0.88},    // 1.0, cut to the upper limit
        {Theme::sink(1), 1.0, 0.06},      // 0.2, cut to the upper limit
        {Theme::sink(0.1), 0.1, 0.028},   // 0.02, raised to the lower limit
        {Theme::ink(0.5), 0.5, 0.675},
        {Theme::ink(0.9), 0.9, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.color.resolve(ColorScheme::dark).alphaF(), c.darkAlpha, 1e-4);
        EXPECT_NEAR(c.color.resolve(ColorScheme::light).alphaF(), c.lightAlpha, 1e-4);
    }
    EXPECT_EQ(Theme::lift(0.01).resolve(ColorScheme::light).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(Theme::sink(1).resolve(ColorScheme::dark).rgb(), QColor(Qt::black).rgb());
    EXPECT_TRUE(testing::near(Theme::sink(1).resolve(ColorScheme::light), QColor::fromRgbF(0.13f, 0.11f, 0.17f, 0.06f), 1));
}

TEST_F(ThemeTest, TokensResolvePerSchemeAndAliasesShareTheirColour) {
    EXPECT_TRUE(testing::near(Theme::cardFill.resolve(ColorScheme::dark), QColor(19, 19, 24), 1));
    EXPECT_TRUE(testing::near(Theme::cardFill.resolve(ColorScheme::light), QColor(252, 251, 254), 1));
    EXPECT_EQ(&Theme::card, &Theme::cardFill);
    EXPECT_EQ(&Theme::meterSafe, &Theme::positive);
    // Resolved against the current state at the moment of asking.
    forceScheme(ColorScheme::light);
    EXPECT_EQ(Theme::textPrimary.resolve(), Theme::textPrimary.resolve(ColorScheme::light));
    forceScheme(ColorScheme::dark);
    EXPECT_EQ(Theme::textPrimary.resolve(), QColor(Qt::white));
    const auto lightFace = Theme::knobFace(ColorScheme::light);
    EXPECT_TRUE(testing::near(lightFace[2], QColor::fromRgbF(0.926f, 0.922f, 0.948f), 1));
    const auto darkFace = Theme::knobFace(ColorScheme::dark);
    EXPECT_EQ(darkFace[1], Theme::knobFill.resolve(ColorScheme::dark));
    EXPECT_EQ(darkFace[2], Theme::cardFill.resolve(ColorScheme::dark));
}

TEST_F(ThemeTest, WidthClassesChangeAtTheirThresholdsOnly) {
    struct Case {
        double width;
        WidthTier current;
        WidthTier expected;
    };
    const std::vector<Case> cases{
        {1199.5, WidthTier::standard, WidthTier::compact}, {1200, WidthTier::compact, WidthTier::standard},
        {1479.9, WidthTier::wide, WidthTier::standard},    {1480, WidthTier::standard, WidthTier::wide},
        {1.0, WidthTier::wide, WidthTier::wide},            {0.5, WidthTier::compact, WidthTier::compact},
        {0.0, WidthTier::wide, WidthTier::wide},            {1.5, WidthTier::wide, WidthTier::compact},
        {std::numeric_limits<double>::quiet_NaN(), WidthTier::wide, WidthTier::wide},
    };
    for (const Case& c : cases) EXPECT_EQ(widthTierFor(c.width, c.current), c.expected) << c.width;
    EXPECT_EQ(Theme::Layout::tierFromName("wide"), WidthTier::wide);
    EXPECT_EQ(Theme::Layout::tierFromName("Wide"), std::nullopt);
    EXPECT_EQ(Theme::Layout::name(WidthTier::compact), "compact");
}

TEST_F(ThemeTest, TheReaderWritesTheTierOnlyWhenTheClassChanges) {
    QWidget window;
    auto* reader = new WidthTierReader(&window);
    QSignalSpy spy(reader, &WidthTierReader::tierChanged);
    show(window, {1300, 400});
    EXPECT_EQ(spy.count(), 0);  // standard from the start
    window.resize(1400, 400);
    reader->reportWidth(1.0);
    reader->reportWidth(0.5);
    EXPECT_EQ(spy.count(), 0);
    window.resize(1100, 400);
    QApplication::processEvents();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(EnvScope::widthTier(&window), WidthTier::compact);
    window.resize(1000, 400);
    QApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    window.resize(1600, 400);
    QApplication::processEvents();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(reader->tier(), WidthTier::wide);
}

TEST_F(ThemeTest, ReduceMotionTurnsEveryTokenIntoTheShortFade) {
    for (const MotionToken& token : {Motion::micro, Motion::soft, Motion::settle, Motion::tabFade, Motion::disclosure}) {
        EXPECT_EQ(Motion::effective(token, true), Motion::fadeOnly);
        EXPECT_EQ(Motion::effective(token, false), token);
    }
    for (const auto kind : {Motion::TransitionKind::headerChip, Motion::TransitionKind::fade,
                            Motion::TransitionKind::statePanel, Motion::TransitionKind::disclosure}) {
        EXPECT_EQ(Motion::transition(kind, true), Motion::TransitionPair{});  // plain opacity
    }
    const Motion::TransitionPair chip = Motion::headerChip(false);
    EXPECT_DOUBLE_EQ(chip.insertion.scale, 0.88);
    EXPECT_EQ(chip.insertion.offset, QPointF(12, 0));
    EXPECT_DOUBLE_EQ(chip.removal.scale, 0.92);
    EXPECT_DOUBLE_EQ(Motion::transition(Motion::TransitionKind::statePanel, false).insertion.scale, 0.97);
}

TEST_F(ThemeTest, CurvesStartAtZeroAndSettleAtOne) {
    // Ease-out: fast start, so past half-way at half time; ease-in-out symmetric about the middle.
    EXPECT_GT(Motion::micro.progress(0.07), 0.5);
    EXPECT_NEAR(Motion::tabFade.progress(0.09), 0.5, 1e-6);
    EXPECT_EQ(Motion::micro.progress(0.14), 1.0);
    // A spring with damping below 1 overshoots a little and then settles.
    double peak = 0.0;
    for (double t = 0.0; t < 1.0; t += 0.001) peak = std::max(peak, Motion::soft.progress(t));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.01);
    EXPECT_NEAR(Motion::soft.progress(Motion::soft.settleSec()), 1.0, 1e-3);
}

TEST_F(ThemeTest, AnimationsStepOnTheSchedulerAndJumpWhenOff) {
    std::vector<double> values;
    Animator animator([&](double v) { values.push_back(v); }, 0.0);
    animator.animateTo(10.0, Motion::micro);  // animations are off in tests by default
    EXPECT_EQ(values, std::vector<double>{10.0});
    EXPECT_FALSE(animator.running());

    forceAnimations(true);
    values.clear();
    animator.animateTo(0.0, Motion::micro);
    EXPECT_TRUE(values.empty());  // nothing until the scheduler moves
    scheduler().advanceMs(70);
    ASSERT_FALSE(values.empty());
    EXPECT_GT(animator.value(), 0.0);
    EXPECT_LT(animator.value(), 10.0);
    scheduler().advanceMs(90);  // the first frame at or after 0.14 s sets the end
    EXPECT_EQ(animator.value(), 0.0);
    EXPECT_FALSE(animator.running());

    // The 0.14 s token is still running after 134 ms (frames every 1/60 s) ...
    animator.animateTo(10.0, Motion::micro);
    scheduler().advanceMs(134);
    EXPECT_LT(animator.value(), 10.0);
    scheduler().runAll();
    // ... but under reduce motion it is the 0.12 s fade, finished by then.
    forceReduceMotion(true);
    animator.animateTo(0.0, Motion::micro);
    scheduler().advanceMs(118);
    EXPECT_GT(animator.value(), 0.0);
    scheduler().advanceMs(16);
    EXPECT_EQ(animator.value(), 0.0);
}

// On the display's frames an animation steps once a frame and never on a timer: the same values,
// step for step, as one on timers. A frame that comes at once (the one the step was asked in)
// steps nothing; a jump takes the asked frame back. Without a source, or not asked to, it keeps
// its timers.
TEST_F(ThemeTest, AnimationsOnTheDisplaysFramesStepOnceAFrame) {
    forceAnimations(true);
    test::ManualFrameSource frames;
    const test::ManualFrameSourceScope scope(&frames);
    std::vector<double> onFrames, onTimers;
    Animator framed([&](double v) { onFrames.push_back(v); }, 0.0);
    Animator timed([&](double v) { onTimers.push_back(v); }, 0.0);
    framed.setOnDisplayFrames(true);
    framed.animateTo(10.0, Motion::micro);
    timed.animateTo(10.0, Motion::micro);
    ASSERT_EQ(frames.asked.size(), 1u);  // the timed one asks no frame
    frames.frame();                      // within the frame it was asked in: no step
    EXPECT_TRUE(onFrames.empty());
    ASSERT_EQ(frames.asked.size(), 1u);
    scheduler().advanceMs(1000.0 / 60.0);  // the timer steps the timed one alone
    EXPECT_EQ(onTimers.size(), 1u);
    EXPECT_TRUE(onFrames.empty());
    for (int i = 0; i < 20 && framed.running(); ++i) {
        frames.frame();
        scheduler().advanceMs(1000.0 / 60.0);
    }
    scheduler().runAll();
    EXPECT_FALSE(framed.running());
    EXPECT_TRUE(frames.asked.empty());
    EXPECT_EQ(onFrames, onTimers);
    ASSERT_FALSE(onFrames.empty());
    EXPECT_EQ(onFrames.back(), 10.0);

    // Time alone moves nothing; a jump takes the frame back.
    framed.animateTo(0.0, Motion::micro);
    scheduler().advanceMs(500.0);
    EXPECT_EQ(framed.value(), 10.0);
    ASSERT_EQ(frames.asked.size(), 1u);
    framed.jumpTo(3.0);
    EXPECT_TRUE(frames.asked.empty());
    EXPECT_FALSE(framed.running());

    // Not asked to, it stays on its timers beside an installed source.
    framed.setOnDisplayFrames(false);
    framed.animateTo(0.0, Motion::micro);
    EXPECT_TRUE(frames.asked.empty());
    scheduler().advanceMs(1000.0 / 60.0);
    EXPECT_LT(framed.value(), 3.0);
}

}  // namespace theme_test
}  // namespace velmar::ui::kit
