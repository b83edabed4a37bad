// The repair view row's words and switches by hand-derived numbers: the region pill's text, the
// zoom readout and when each zoom button is on.
#include "ui/repair/repair_view_row_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmar::ui::repair {
namespace repair_view_row_rules_test {

TEST(RepairViewRowRules, TimesAndRegionReadLowToHigh) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {-1.0, "0:00.00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00.00"},
        {std::numeric_limits<double>::infinity(), "0:00.00"}, {83.456, "1:23.46"}, {90.0, "1:30.00"},
        {5.5, "0:05.50"}, {600.0, "10:00.00"},
        // Rounded before the split: the seconds never read 60.00.
        {59.994, "0:59.99"}, {59.996, "1:00.00"}, {119.999, "2:00.00"}, {1e300, "16666666666:40.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(RepairViewRowRules::time(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    const QString expected = QString::fromUtf8("1:23.46 – 1:30.00  ·  6.54s");
    EXPECT_EQ(RepairViewRowRules::regionLabel(83.456, 90.0), expected);
    EXPECT_EQ(RepairViewRowRules::regionLabel(90.0, 83.456), expected);  // reversed reads the same
    EXPECT_EQ(RepairViewRowRules::regionLabel(1.0, std::nullopt), QStringLiteral("No region selected"));
    EXPECT_EQ(RepairViewRowRules::regionLabel(std::nullopt, std::nullopt), QStringLiteral("No region selected"));
}

TEST(RepairViewRowRules, ZoomReadoutAndButtons) {
    struct Label {
        double start, end;
        const char* text;
    };
    const Label labels[] = {
        {0.0, 1.0, "1.0×"}, {0.25, 0.5, "4.0×"}, {0.0, 0.02, "50×"}, {0.0, 0.1, "10×"},
        {0.0, 0.1000001, "10.0×"}, {0.5, 0.5, "1000000×"},
    };
    for (const Label& l : labels)
        EXPECT_EQ(RepairViewRowRules::zoomLabel(l.start, l.end), QString::fromUtf8(l.text)) << l.start << "…" << l.end;
    // Not zoomed: both ends inside 0.0001 of the track's ends.
    EXPECT_FALSE(RepairViewRowRules::zoomed(0.0, 1.0));
    EXPECT_FALSE(RepairViewRowRules::zoomed(0.0001, 0.9999));
    EXPECT_TRUE(RepairViewRowRules::zoomed(0.00011, 1.0));
    EXPECT_TRUE(RepairViewRowRules::zoomed(0.0, 0.9998));
    EXPECT_EQ(RepairViewRowRules::ZOOM_OUT_REASON, QStringLiteral("Already showing the whole track."));
    // A 10 s track: the smallest span is 0.0005, zooming in stops at 1.05 × that.
    EXPECT_TRUE(RepairViewRowRules::zoomInEnabled(0.0, 0.00053, 10.0));
    EXPECT_FALSE(RepairViewRowRules::zoomInEnabled(0.0, 0.00052, 10.0));
    EXPECT_TRUE(RepairViewRowRules::zoomInEnabled(0.0, 1.0, 10.0));
    EXPECT_FALSE(RepairViewRowRules::zoomInEnabled(0.0, 1.0, 0.001));  // 1 ms: never
    EXPECT_FALSE(RepairViewRowRules::zoomInEnabled(0.0, 1.0, 0.0));
    EXPECT_TRUE(RepairViewRowRules::zoomToSelectionEnabled(1.0, 2.0));
    EXPECT_FALSE(RepairViewRowRules::zoomToSelectionEnabled(1.0, std::nullopt));
    EXPECT_FALSE(RepairViewRowRules::zoomToSelectionEnabled(std::nullopt, 2.0));
}

}  // namespace repair_view_row_rules_test
}  // namespace velmar::ui::repair
