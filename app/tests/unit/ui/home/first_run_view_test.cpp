// The first-run introduction: its first page, Return walking the four pages with "Get Started" on
// the last and finishing once there, "Skip" and Escape finishing at once on any page,
// the indicator's wide capsule, and the fade-only motion under reduce motion.
#include "ui/home/first_run_view.h"

#include <QTest>

#include <gtest/gtest.h>

#include "ui/kit/buttons.h"
#include "ui/kit/text.h"
#include "view_test.h"

namespace velmar::ui::home {
namespace first_run_view_test {

class FirstRunViewTest : public testing::ViewTest {};

TEST_F(FirstRunViewTest, TheFirstPageWelcomesWithSkipAndNext) {
    int finished = 0;
    FirstRunView view([&finished] { ++finished; });
    show(view, QSize(FirstRunView::WIDTH, FirstRunView::HEIGHT));
    EXPECT_EQ(view.size(), QSize(520, 420));
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Welcome to Velmar"));
    EXPECT_EQ(view.skipChip()->title(), QStringLiteral("Skip"));
    EXPECT_EQ(view.primaryChip()->title(), QStringLiteral("Next"));
    EXPECT_DOUBLE_EQ(view.capsuleWidth(0), 20.0);
    for (int page = 1; page < 4; ++page) EXPECT_DOUBLE_EQ(view.capsuleWidth(page), 7.0) << page;
    // Neither chip takes the keyboard focus.
    EXPECT_EQ(view.skipChip()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(view.primaryChip()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(finished, 0);
}

TEST_F(FirstRunViewTest, ReturnWalksThePagesAndFinishesOnceOnTheLast) {
    int finished = 0;
    FirstRunView view([&finished] { ++finished; });
    show(view, QSize(FirstRunView::WIDTH, FirstRunView::HEIGHT));
    view.activateWindow();
    view.setFocus();
    const char* titles[] = {"Smart Analysis does the first pass", "Refine by section", "Compare, then deliver"};
    for (int page = 1; page < 4; ++page) {
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(view.step(), page);
        EXPECT_EQ(view.titleLabel()->text(), QString::fromUtf8(titles[page - 1]));
        EXPECT_DOUBLE_EQ(view.capsuleWidth(page), 20.0);
        EXPECT_DOUBLE_EQ(view.capsuleWidth(page - 1), 7.0);
        EXPECT_EQ(finished, 0);
    }
    EXPECT_EQ(view.primaryChip()->title(), QStringLiteral("Get Started"));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(view.step(), 3);
}

TEST_F(FirstRunViewTest, EscapeFinishesOnTheFirstAndOnALaterPageAsSkipDoes) {
    for (int advances : {0, 2}) {
        int finished = 0;
        FirstRunView view([&finished] { ++finished; });
        show(view, QSize(FirstRunView::WIDTH, FirstRunView::HEIGHT));
        view.activateWindow();
        view.setFocus();
        for (int i = 0; i < advances; ++i) view.advance();
        QTest::keyClick(&view, Qt::Key_Escape);
        EXPECT_EQ(finished, 1) << advances;
        EXPECT_EQ(view.step(), advances);
    }
}

TEST_F(FirstRunViewTest, SkipFinishesOnTheFirstAndOnTheLastPage) {
    for (int advances : {0, 3}) {
        int finished = 0;
        FirstRunView view([&finished] { ++finished; });
        show(view, QSize(FirstRunView::WIDTH, FirstRunView::HEIGHT));
        for (int i = 0; i < advances; ++i) view.primaryChip()->click();
        EXPECT_EQ(finished, 0) << advances;
        view.skipChip()->click();
        EXPECT_EQ(finished, 1) << advances;
    }
}

TEST_F(FirstRunViewTest, ReduceMotionAdvancesWithTheFadeOnly) {
    for (bool reduce : {false, true}) {
        forceReduceMotion(reduce);
        forceAnimations(true);
        FirstRunView view([] {});
        show(view, QSize(FirstRunView::WIDTH, FirstRunView::HEIGHT));
        view.primaryChip()->click();
        EXPECT_EQ(view.lastPageMotion(), reduce ? kit::Motion::fadeOnly : kit::Motion::soft) << reduce;
        scheduler().advanceMs(1000);
        EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Smart Analysis does the first pass"));
        EXPECT_DOUBLE_EQ(view.capsuleWidth(1), 20.0);
        EXPECT_DOUBLE_EQ(view.capsuleWidth(0), 7.0);
    }
}

// Every page's title, paragraph and chips fit the sheet's fixed 520 x 420 points whole: the
// fourth page's paragraph ends with "at once." on screen too.
TEST_F(FirstRunViewTest, EveryPageFitsTheSheetWhole) {
    FirstRunView view([] {});
    show(view, QSize(FirstRunView::WIDTH, FirstRunView::HEIGHT));
    for (int page = 0; page < 4; ++page) {
        if (page > 0) view.advance();
        scheduler().advanceMs(1000);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.size(), QSize(FirstRunView::WIDTH, FirstRunView::HEIGHT));
        EXPECT_EQ(testing::textsThatDoNotFit(view), std::vector<std::string>{}) << "page " << page + 1;
        EXPECT_EQ(view.bodyLabel()->text(), QString::fromUtf8(FirstRunView::pages()[size_t(page)].body));
    }
}

}  // namespace first_run_view_test
}  // namespace velmar::ui::home
