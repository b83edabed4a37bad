// The activity toast value: equality field by field, progress compared as numbers, and when its
// detail line shows.
#include "ui/kit/activity_toast.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmar::ui::kit {
namespace activity_toast_test {

ActivityToast exporting() {
    return {ActivityToast::Kind::progress, QStringLiteral("Exporting master…"), std::nullopt, 0.5, true};
}

TEST(ActivityToastValue, EqualFieldByFieldWithProgressComparedAsNumbers) {
    EXPECT_EQ(exporting(), exporting());
    auto other = exporting();
    other.progress = 0.51;
    EXPECT_FALSE(other == exporting());
    other = exporting();
    other.progress = std::nullopt;
    EXPECT_FALSE(other == exporting());
    other = exporting();
    other.showsCancel = false;
    EXPECT_FALSE(other == exporting());
    other = exporting();
    other.detail = QString();
    EXPECT_FALSE(other == exporting());  // an empty detail is still a detail
    other = exporting();
    other.progress = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(other == other);
    auto zero = exporting();
    zero.progress = 0.0;
    auto negativeZero = exporting();
    negativeZero.progress = -0.0;
    EXPECT_EQ(zero, negativeZero);
}

TEST(ActivityToastValue, DetailShowsOnlyWhenPresentAndNotEmpty) {
    auto toast = exporting();
    EXPECT_FALSE(toast.showsDetail());
    toast.detail = QString();
    EXPECT_FALSE(toast.showsDetail());
    toast.detail = QStringLiteral("Quality warning");
    EXPECT_TRUE(toast.showsDetail());
}

TEST(ActivityToastValue, KindNames) {
    EXPECT_EQ(activityToastKindName(ActivityToast::Kind::progress), "progress");
    EXPECT_EQ(activityToastKindName(ActivityToast::Kind::success), "success");
    EXPECT_EQ(activityToastKindName(ActivityToast::Kind::info), "info");
    EXPECT_EQ(activityToastKindName(ActivityToast::Kind::warning), "warning");
}

}  // namespace activity_toast_test
}  // namespace velmar::ui::kit
