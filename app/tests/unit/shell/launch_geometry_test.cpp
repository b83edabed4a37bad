// The main window's launch size and the growth of a small remembered frame, over screen rectangles.
#include <gtest/gtest.h>

#include <optional>

#include "shell/launch_geometry.h"

namespace velmar::shell {
namespace launch_geometry_test {

struct SizeCase {
    std::optional<QRectF> screen;
    QSizeF expected;
};

TEST(LaunchGeometry, ContentSizeIsTheSmallerOfTheScreenShareAndTheCap) {
    // 94 % of the width and 92 % of the height, at most 1280 × 880; no screen counts as 1440 × 900.
    const SizeCase cases[] = {
        {QRectF(0, 0, 2560, 1415), QSizeF(1280, 880)},  // 2406.4 × 1301.8 capped
        {QRectF(0, 0, 1440, 875), QSizeF(1280, 805)},   // 1353.6 capped, 875 × 0.92 = 805
        {std::nullopt, QSizeF(1280, 828)},              // 900 × 0.92 = 828
        {QRectF(0, 25, 1000, 700), QSizeF(940, 644)},   // both shares below the caps
    };
    for (const SizeCase& c : cases) {
        const QSizeF size = launchContentSize(c.screen);
        EXPECT_DOUBLE_EQ(size.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(size.height(), c.expected.height());
    }
}

TEST(LaunchGeometry, SmallRestoredFrameGrowsToTheLaunchSizeCentredOnItsScreen) {
    const QRectF screen(0, 0, 1440, 875);
    const auto frame = expandedRestoredFrame(QRectF(10, 20, 900, 600), screen, screen);
    ASSERT_TRUE(frame.has_value());
    EXPECT_DOUBLE_EQ(frame->width(), 1280);
    EXPECT_DOUBLE_EQ(frame->height(), 805);
    // Centred: (1440 − 1280) / 2 = 80, (875 − 805) / 2 = 35.
    EXPECT_DOUBLE_EQ(frame->x(), 80);
    EXPECT_DOUBLE_EQ(frame->y(), 35);
}

TEST(LaunchGeometry, FrameAtLeastTheLaunchSizeIsKept) {
    const QRectF screen(0, 0, 1440, 875);
    EXPECT_FALSE(expandedRestoredFrame(QRectF(5, 5, 1300, 900), screen, screen).has_value());
    EXPECT_FALSE(expandedRestoredFrame(QRectF(5, 5, 1280, 805), screen, screen).has_value());
    // One direction short is enough to grow; the wider side stays as it was.
    const auto grown = expandedRestoredFrame(QRectF(0, 0, 1400, 700), screen, screen);
    ASSERT_TRUE(grown.has_value());
    EXPECT_DOUBLE_EQ(grown->width(), 1400);
    EXPECT_DOUBLE_EQ(grown->height(), 805);
}

TEST(LaunchGeometry, GrownFrameStaysInsideTheWindowsOwnScreen) {
    // The target comes from the main screen (1280 × 880); the window sits on a small second screen
    // at 2000, 100 of 1024 × 700, which limits and centres it.
    const auto frame = expandedRestoredFrame(QRectF(2100, 150, 800, 500), QRectF(2000, 100, 1024, 700),
                                             QRectF(0, 0, 2560, 1415));
    ASSERT_TRUE(frame.has_value());
    EXPECT_DOUBLE_EQ(frame->width(), 1024);
    EXPECT_DOUBLE_EQ(frame->height(), 700);
    EXPECT_DOUBLE_EQ(frame->x(), 2000);
    EXPECT_DOUBLE_EQ(frame->y(), 100);
    // Without any screen the fallback area serves for both.
    const auto fallback = expandedRestoredFrame(QRectF(0, 0, 100, 100), std::nullopt, std::nullopt);
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(*fallback, QRectF(80, 36, 1280, 828));
}

}  // namespace launch_geometry_test
}  // namespace velmar::shell
