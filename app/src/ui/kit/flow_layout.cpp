#include "ui/kit/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmar::ui::kit {

FlowLayout::FlowLayout(QWidget* parent, double spacing, double rowSpacing)
    : QLayout(parent), spacing_(spacing), rowSpacing_(rowSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::setItemSpacing(double spacing) {
    spacing_ = spacing;
    invalidate();
}

void FlowLayout::setRowSpacing(double spacing) {
    rowSpacing_ = spacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::rowCount(int width) const {
    int rows = 0;
    arrange(QRect(0, 0, width, 0), false, &rows);
    return rows;
}

int FlowLayout::heightForWidth(int width) const {
    // A parent layout asks with the room it has, but the host can be no wider than its maximum
    // (an item aligned in a wider column); the rows are laid out at that width.
    if (const QWidget* host = parentWidget(); host != nullptr && host->layout() == this)
        width = std::min(width, host->maximumWidth());
    const QMargins m = contentsMargins();
    return arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

QSize FlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    if (shown > 1) width += static_cast<int>(std::ceil(spacing_ * (shown - 1)));
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width = std::max(width, item->sizeHint().width());
        height = std::max(height, item->sizeHint().height());
    }
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

int FlowLayout::arrange(const QRect& rect, bool apply, int* rows) const {
    struct Placed {
        QLayoutItem* item;
        QSize size;
        double x;
    };
    std::vector<Placed> row;
    double y = rect.y();
    int rowsUsed = 0;
    const auto finishRow = [&]() {
        if (row.empty()) return;
        int height = 0;
        for (const Placed& p : row) height = std::max(height, p.size.height());
        if (apply) {
            for (const Placed& p : row) {
                const int top = static_cast<int>(std::lround(y + (height - p.size.height()) / 2.0));
                p.item->setGeometry(QRect(QPoint(static_cast<int>(std::lround(p.x)), top), p.size));
            }
        }
        y += height + rowSpacing_;
        ++rowsUsed;
        row.clear();
    };
    double x = rect.x();
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // A new row when this item would pass the right edge (never before the row's first item).
        if (!row.empty() && x + size.width() > rect.x() + rect.width() + 0.001) {
            finishRow();
            x = rect.x();
        }
        row.push_back({item, QSize(std::min(size.width(), std::max(rect.width(), size.width())), size.height()), x});
        x += size.width() + spacing_;
    }
    finishRow();
    if (rows) *rows = rowsUsed;
    if (rowsUsed == 0) return 0;
    return static_cast<int>(std::lround(y - rowSpacing_ - rect.y()));
}

}  // namespace velmar::ui::kit
