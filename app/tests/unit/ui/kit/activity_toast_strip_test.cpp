// The activity toast strip: the Cancel chip only with both the toast's permission and a cancel
// action, the bar and percentage only with a progress (0 as an empty bar and 0%), the detail line
// only when present and not empty, the leading mark by kind, and its accessible label and value.
#include "ui/kit/activity_toast_strip.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/kit/buttons.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace activity_toast_strip_test {

using Kind = ActivityToast::Kind;

class ActivityToastStripTest : public testing::ViewTest {};

TEST_F(ActivityToastStripTest, TheCancelChipNeedsTheToastsPermissionAndACancelAction) {
    struct Case {
        bool showsCancel;
        bool onCancel;
        bool chip;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        int cancelled = 0;
        ActivityToastStrip strip({Kind::progress, QStringLiteral("Exporting master…"), std::nullopt, 0.5, c.showsCancel},
                                 c.onCancel ? std::function<void()>([&] { ++cancelled; }) : std::function<void()>());
        show(strip, {520, 80});
        ASSERT_EQ(strip.cancelChip() != nullptr, c.chip) << c.showsCancel << c.onCancel;
        if (!c.chip) continue;
        EXPECT_EQ(strip.cancelChip()->title(), "Cancel");
        EXPECT_EQ(strip.cancelChip()->kind(), VelmarChipKind::quiet);
        EXPECT_TRUE(strip.cancelChip()->compact());
        EXPECT_EQ(strip.cancelChip()->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(strip.cancelChip(), Qt::LeftButton);
        EXPECT_EQ(cancelled, 1);
    }
}

TEST_F(ActivityToastStripTest, ABarAndPercentageOnlyWithAProgressAndZeroIsAnEmptyBar) {
    ActivityToastStrip none({Kind::info, QStringLiteral("Updating export master…"), std::nullopt, std::nullopt, false}, {});
    EXPECT_EQ(none.bar(), nullptr);
    EXPECT_EQ(none.percentLabel(), nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&none)->text(QAccessible::Value), "");

    ActivityToastStrip zero({Kind::progress, QStringLiteral("Exporting master…"), std::nullopt, 0.0, false}, {});
    show(zero, {520, 80});
    ASSERT_NE(zero.bar(), nullptr);
    ASSERT_NE(zero.percentLabel(), nullptr);
    EXPECT_EQ(zero.bar()->fillWidth(), 0.0);
    EXPECT_EQ(zero.bar()->height(), 4);
    EXPECT_EQ(zero.percentLabel()->text(), "0%");

    zero.setToast({Kind::progress, QStringLiteral("Exporting master…"), QStringLiteral("MP3"), 0.999, true});
    ASSERT_NE(zero.percentLabel(), nullptr);
    EXPECT_EQ(zero.percentLabel()->text(), "99%");
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&zero);
    EXPECT_EQ(access->text(QAccessible::Name), "Exporting master…");
    EXPECT_EQ(access->text(QAccessible::Value), "MP3, 99%");
}

TEST_F(ActivityToastStripTest, AnEmptyDetailShowsOnlyTheTitleLine) {
    ActivityToastStrip empty({Kind::success, QStringLiteral("Export finished"), QString(), std::nullopt, false}, {});
    ActivityToastStrip absent({Kind::success, QStringLiteral("Export finished"), std::nullopt, std::nullopt, false}, {});
    ActivityToastStrip detailed({Kind::success, QStringLiteral("Export finished"), QStringLiteral("3 files"), std::nullopt,
                                 false},
                                {});
    EXPECT_EQ(empty.detailLabel(), nullptr);
    EXPECT_EQ(empty.sizeHint().height(), absent.sizeHint().height());
    ASSERT_NE(detailed.detailLabel(), nullptr);
    EXPECT_GT(detailed.sizeHint().height(), empty.sizeHint().height());
}

TEST_F(ActivityToastStripTest, TheLeadingMarkFollowsTheKind) {
    struct Case {
        Kind kind;
        bool spinner;
        const char* symbol;
    };
    const Case cases[] = {{Kind::progress, true, ""},
                          {Kind::success, false, "checkmark.circle.fill"},
                          {Kind::info, false, "info.circle.fill"},
                          {Kind::warning, false, "exclamationmark.triangle.fill"}};
    for (const auto& c : cases) {
        ActivityToastStrip strip({c.kind, QStringLiteral("Title"), std::nullopt, std::nullopt, false}, {});
        EXPECT_EQ(strip.spinner() != nullptr, c.spinner) << activityToastKindName(c.kind).toStdString();
        EXPECT_EQ(strip.leadingSymbol(), QString::fromUtf8(c.symbol));
    }
}

}  // namespace activity_toast_strip_test
}  // namespace velmar::ui::kit
