// The wrap layout: its arrangement as pure geometry (rows, gaps, a child wider than the width, no
// width, a width below one) and as a layout of widgets (placement, height for width, hidden
// widgets, a host held narrower than its column).
#include "ui/kit/studio_wrap_layout.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "view_test.h"

namespace velmar::ui::kit {
namespace studio_wrap_layout_test {

using Child = StudioWrapLayout::Child;

Child fixed(double w, double h) { return Child{QSizeF(w, h), {}}; }

TEST(StudioWrapLayoutTest, NoChildrenIsEmpty) {
    const auto out = StudioWrapLayout::arrange({}, 300.0, 8, 6);
    EXPECT_EQ(out.size, QSizeF(0, 0));
    EXPECT_TRUE(out.frames.empty());
}

TEST(StudioWrapLayoutTest, ThreeHundredsWithSpacing8In250WrapTheThird) {
    const auto out = StudioWrapLayout::arrange({fixed(100, 30), fixed(100, 20), fixed(100, 24)}, 250.0, 8, 6);
    ASSERT_EQ(out.frames.size(), 3u);
    EXPECT_EQ(out.frames[0], QRectF(0, 0, 100, 30));
    EXPECT_EQ(out.frames[1], QRectF(108, 0, 100, 20));
    // The second row starts below the tallest of the first plus the row spacing.
    EXPECT_EQ(out.frames[2], QRectF(0, 36, 100, 24));
    EXPECT_EQ(out.size, QSizeF(208, 60));
    // Exactly wide enough for two (100 + 8 + 100): the second stays on the first row.
    const auto tight = StudioWrapLayout::arrange({fixed(100, 10), fixed(100, 10)}, 208.0, 8, 6);
    EXPECT_EQ(tight.frames[1].topLeft(), QPointF(108, 0));
    const auto under = StudioWrapLayout::arrange({fixed(100, 10), fixed(100, 10)}, 207.9, 8, 6);
    EXPECT_EQ(under.frames[1].topLeft(), QPointF(0, 16));
}

TEST(StudioWrapLayoutTest, NoWidthLaysOneRowOfTheIdealWidthsAndGaps) {
    for (const std::optional<double> width : {std::optional<double>(), std::optional<double>(HUGE_VAL)}) {
        const auto out = StudioWrapLayout::arrange({fixed(40, 10), fixed(60, 12), fixed(30, 8)}, width, 5, 6);
        EXPECT_EQ(out.size, QSizeF(40 + 5 + 60 + 5 + 30, 12));
        EXPECT_EQ(out.frames[2].topLeft(), QPointF(110, 0));
    }
}

TEST(StudioWrapLayoutTest, AChildWiderThanTheWidthTakesItsOwnNarrowedRow) {
    // Text that wraps: twice as tall at half its width.
    const Child wide{QSizeF(400, 20), [](double w) { return w < 400 ? 40.0 : 20.0; }};
    const auto out = StudioWrapLayout::arrange({fixed(50, 10), wide, fixed(50, 10)}, 200.0, 8, 4);
    EXPECT_EQ(out.frames[0], QRectF(0, 0, 50, 10));
    EXPECT_EQ(out.frames[1], QRectF(0, 14, 200, 40));
    EXPECT_EQ(out.frames[2], QRectF(0, 58, 50, 10));
    EXPECT_EQ(out.size, QSizeF(200, 68));
}

TEST(StudioWrapLayoutTest, AWidthBelowOneCountsAsOne) {
    const auto out = StudioWrapLayout::arrange({fixed(30, 10), fixed(30, 10)}, 0.5, 8, 2);
    EXPECT_EQ(out.frames[0], QRectF(0, 0, 1, 10));
    EXPECT_EQ(out.frames[1], QRectF(0, 12, 1, 10));
}

class StudioWrapLayoutWidgetTest : public testing::ViewTest {};

TEST_F(StudioWrapLayoutWidgetTest, TheWrapLayoutPlacesWidgetsAndAnswersHeightForWidth) {
    QWidget host;
    auto* layout = new StudioWrapLayout(8, 6, &host);
    for (int i = 0; i < 3; ++i) {
        auto* child = new QWidget(&host);
        child->setFixedSize(100, 30);
        layout->addWidget(child);
    }
    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->heightForWidth(250), 66);
    EXPECT_EQ(layout->heightForWidth(400), 30);
    EXPECT_EQ(layout->sizeHint(), QSize(316, 30));
    show(host, QSize(250, 80));
    EXPECT_EQ(layout->itemAt(1)->widget()->geometry(), QRect(108, 0, 100, 30));
    EXPECT_EQ(layout->itemAt(2)->widget()->geometry(), QRect(0, 36, 100, 30));
    // A hidden widget takes no room.
    layout->itemAt(1)->widget()->hide();
    layout->activate();
    EXPECT_EQ(layout->itemAt(2)->widget()->geometry().topLeft(), QPoint(108, 0));
}

// A widget that asks for a size but accepts any: the layout alone decides how wide it is.
class Asking final : public QWidget {
public:
    explicit Asking(QSize hint, QWidget* parent = nullptr) : QWidget(parent), hint_(hint) {}
    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    QSize hint_;
};

TEST_F(StudioWrapLayoutWidgetTest, AWidgetWiderThanTheHostIsNarrowedOnARowOfItsOwnAndRowsStartAtTheLeft) {
    QWidget host;
    auto* layout = new StudioWrapLayout(8, 10, &host);
    auto* small = new Asking(QSize(40, 20), &host);
    auto* wide = new Asking(QSize(300, 24), &host);
    auto* tall = new Asking(QSize(50, 36), &host);
    auto* low = new Asking(QSize(30, 12), &host);
    for (QWidget* w : {static_cast<QWidget*>(small), static_cast<QWidget*>(wide), static_cast<QWidget*>(tall),
                       static_cast<QWidget*>(low)})
        layout->addWidget(w);
    // 200 wide: 40 | 300 narrowed to 200 | 50 and 30 (50 + 8 + 30 = 88) top-aligned on the third row.
    EXPECT_EQ(layout->heightForWidth(200), 20 + 10 + 24 + 10 + 36);
    show(host, QSize(200, 100));
    EXPECT_EQ(small->geometry(), QRect(0, 0, 40, 20));
    EXPECT_EQ(wide->geometry(), QRect(0, 30, 200, 24));
    EXPECT_EQ(tall->geometry(), QRect(0, 64, 50, 36));
    EXPECT_EQ(low->geometry(), QRect(58, 64, 30, 12));
}

TEST_F(StudioWrapLayoutWidgetTest, AHostNarrowerThanItsColumnWrapsAtItsOwnWidth) {
    QWidget column;
    auto* rows = new QVBoxLayout(&column);
    auto* host = new QWidget;
    auto* layout = new StudioWrapLayout(9, 8, host);
    std::vector<QWidget*> items;
    for (int i = 0; i < 3; ++i) {
        auto* item = new QWidget(host);
        item->setFixedSize(60, 20);
        layout->addWidget(item);
        items.push_back(item);
    }
    host->setFixedWidth(130);  // two items a row: 60 + 9 + 60 = 129
    rows->addWidget(host, 0, Qt::AlignLeft);
    rows->addStretch(1);
    EXPECT_EQ(layout->heightForWidth(500), 20 + 8 + 20);
    show(column, QSize(500, 200));
    EXPECT_EQ(host->height(), 48);
    EXPECT_EQ(items[2]->geometry().topLeft(), QPoint(0, 28));
}

}  // namespace studio_wrap_layout_test
}  // namespace velmar::ui::kit
