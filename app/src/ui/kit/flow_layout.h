#pragma once
// A layout that places its items at their ideal sizes from left to right and starts a new row
// when the next item would pass the right edge. Items keep their order; an item (a whole group of
// pills, say) is never split, and an item wider than the whole width gets a row of its own. Items
// in a row are centred vertically on the row. Heights follow the width (heightForWidth), so a
// parent layout gives the wrapped rows the room they need.
#include <QLayout>
#include <QList>

namespace velmar::ui::kit {

class FlowLayout final : public QLayout {
    Q_OBJECT
public:
    // `spacing`: between items of a row; `rowSpacing`: between rows.
    explicit FlowLayout(QWidget* parent = nullptr, double spacing = 9.0, double rowSpacing = 8.0);
    ~FlowLayout() override;

    double itemSpacing() const { return spacing_; }
    double rowSpacing() const { return rowSpacing_; }
    void setItemSpacing(double spacing);
    void setRowSpacing(double spacing);

    // The number of rows the items take at `width` (content width, margins excluded).
    int rowCount(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    // Everything on one row.
    QSize sizeHint() const override;
    // The widest item: narrower than that, an item would have to be cut.
    QSize minimumSize() const override;

private:
    // Lays the items out in `rect` (content area); with `apply` sets their geometry. Returns the
    // height used and, through `rows`, how many rows it took.
    int arrange(const QRect& rect, bool apply, int* rows = nullptr) const;

    QList<QLayoutItem*> items_;
    double spacing_;
    double rowSpacing_;
};

}  // namespace velmar::ui::kit
