#pragma once
// Places its items left to right at their natural widths and starts a new row whenever the next
// would not fit, like words in a paragraph: rows of chips and buttons whose number and labels
// vary. Rows are left-aligned, items in a row top-aligned, a row as tall as its tallest item; an
// item wider than the width gets a row of its own, narrowed to the width (and may grow taller).
// No cache between passes: the arrangement is computed afresh from the items each time.
#include <QLayout>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

namespace velmar::ui::kit {

class StudioWrapLayout final : public QLayout {
    Q_OBJECT
public:
    // What the arrangement asks of one item: its ideal size, and its height at a given width.
    struct Child {
        QSizeF ideal;
        std::function<double(double width)> heightForWidth;  // empty: the ideal height at any width
    };
    struct Arrangement {
        QSizeF size{0, 0};
        std::vector<QRectF> frames;  // one per child, in child order, from the top-leading corner
    };
    // `width` none (or not finite): the natural single-row width. A width below 1 counts as 1.
    static Arrangement arrange(const std::vector<Child>& children, std::optional<double> width, double spacing,
                               double rowSpacing);

    StudioWrapLayout(double spacing, double rowSpacing, QWidget* parent = nullptr);
    ~StudioWrapLayout() override;

    double horizontalGap() const { return spacing_; }
    double rowSpacing() const { return rowSpacing_; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<Child> children() const;

    double spacing_;
    double rowSpacing_;
    std::vector<QLayoutItem*> items_;
};

}  // namespace velmar::ui::kit
