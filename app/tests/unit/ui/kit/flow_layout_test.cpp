// The flow layout, with fixed-size items: left to right at their ideal sizes 9 apart, a new row
// 8 below when the next item would pass the edge, rows centred vertically, an item wider than the
// width on a row of its own, hidden items taking no room, and heights that follow the width.
#include "ui/kit/flow_layout.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "view_test.h"

namespace velmar::ui::kit {
namespace flow_layout_test {

class FlowLayoutTest : public testing::ViewTest {
protected:
    // Items of the given sizes in a host of `width`.
    std::vector<QWidget*> fill(QWidget& host, FlowLayout& flow, const std::vector<QSize>& sizes) {
        std::vector<QWidget*> items;
        for (const QSize& size : sizes) {
            auto* item = new QWidget(&host);
            item->setFixedSize(size);
            flow.addWidget(item);
            items.push_back(item);
        }
        return items;
    }
};

TEST_F(FlowLayoutTest, ItemsWrapInOrderWithTheirSpacing) {
    QWidget host;
    auto* flow = new FlowLayout(&host, 9, 8);
    // 100 + 9 + 60 + 9 + 80 = 258: the third does not fit 250.
    const auto items = fill(host, *flow, {{100, 20}, {60, 30}, {80, 20}, {40, 10}});
    EXPECT_EQ(flow->sizeHint(), QSize(100 + 60 + 80 + 40 + 3 * 9, 30));
    EXPECT_EQ(flow->rowCount(250), 2);
    EXPECT_EQ(flow->heightForWidth(250), 30 + 8 + 20);
    show(host, QSize(250, flow->heightForWidth(250)));
    EXPECT_EQ(items[0]->geometry(), QRect(0, 5, 100, 20));  // centred on the 30-high row
    EXPECT_EQ(items[1]->geometry(), QRect(109, 0, 60, 30));
    EXPECT_EQ(items[2]->geometry(), QRect(0, 38, 80, 20));
    EXPECT_EQ(items[3]->geometry(), QRect(89, 43, 40, 10));

    // Exactly wide enough: one row.
    EXPECT_EQ(flow->rowCount(100 + 60 + 80 + 40 + 27), 1);
    EXPECT_EQ(flow->rowCount(100 + 60 + 80 + 40 + 26), 2);
}

TEST_F(FlowLayoutTest, AWideItemTakesARowOfItsOwnAndHiddenItemsTakeNoRoom) {
    QWidget host;
    auto* flow = new FlowLayout(&host, 9, 8);
    const auto items = fill(host, *flow, {{30, 10}, {200, 10}, {30, 10}, {30, 10}});
    items[2]->hide();
    EXPECT_EQ(flow->rowCount(120), 3);  // 30 | 200 | 30
    EXPECT_EQ(flow->minimumSize().width(), 200);
    show(host, QSize(120, flow->heightForWidth(120)));
    EXPECT_EQ(items[0]->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(items[1]->geometry().topLeft(), QPoint(0, 18));
    EXPECT_EQ(items[3]->geometry().topLeft(), QPoint(0, 36));
    EXPECT_EQ(flow->heightForWidth(120), 46);
    EXPECT_EQ(flow->rowCount(1000), 1);
}

TEST_F(FlowLayoutTest, AHostNarrowerThanItsColumnWrapsAtItsOwnWidth) {
    QWidget column;
    auto* rows = new QVBoxLayout(&column);
    auto* host = new QWidget;
    auto* flow = new FlowLayout(host, 9, 8);
    const auto items = fill(*host, *flow, {{60, 20}, {60, 20}, {60, 20}});
    host->setFixedWidth(130);  // two items a row
    rows->addWidget(host, 0, Qt::AlignLeft);
    rows->addStretch(1);
    EXPECT_EQ(flow->heightForWidth(500), 48);
    show(column, QSize(500, 200));
    EXPECT_EQ(host->height(), 48);
    EXPECT_EQ(items[2]->geometry().topLeft(), QPoint(0, 28));
}

}  // namespace flow_layout_test
}  // namespace velmar::ui::kit
