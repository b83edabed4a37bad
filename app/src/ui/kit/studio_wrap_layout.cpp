#include "ui/kit/studio_wrap_layout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace velmar::ui::kit {

StudioWrapLayout::Arrangement StudioWrapLayout::arrange(const std::vector<Child>& children, std::optional<double> width,
                                                        double spacing, double rowSpacing) {
    Arrangement out;
    if (children.empty()) return out;
    double available = 0.0;
    if (width && std::isfinite(*width)) {
        available = *width;
    } else {
        available = spacing * double(children.size() - 1);
        for (const Child& child : children) available += child.ideal.width();
    }
    available = std::max(available, 1.0);

    double x = 0.0;
    double y = 0.0;
    double row = 0.0;
    double used = 0.0;
    out.frames.reserve(children.size());
    for (const Child& child : children) {
        const double w = std::min(child.ideal.width(), available);
        const double h = child.heightForWidth ? child.heightForWidth(w) : child.ideal.height();
        // The first item of a row never wraps.
        if (x > 0.0 && x + w > available) {
            y += rowSpacing + row;
            x = 0.0;
            row = 0.0;
        }
        out.frames.emplace_back(x, y, w, h);
        used = std::max(used, x + w);
        row = std::max(row, h);
        x += w + spacing;
    }
    out.size = QSizeF(used, y + row);
    return out;
}

StudioWrapLayout::StudioWrapLayout(double spacing, double rowSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), rowSpacing_(rowSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

StudioWrapLayout::~StudioWrapLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void StudioWrapLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

int StudioWrapLayout::count() const { return int(items_.size()); }

QLayoutItem* StudioWrapLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* StudioWrapLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

std::vector<StudioWrapLayout::Child> StudioWrapLayout::children() const {
    std::vector<Child> out;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;  // a hidden widget takes no room
        Child child;
        child.ideal = QSizeF(item->sizeHint());
        if (item->hasHeightForWidth()) {
            child.heightForWidth = [item](double w) { return double(item->heightForWidth(int(std::floor(w)))); };
        }
        out.push_back(std::move(child));
    }
    return out;
}

int StudioWrapLayout::heightForWidth(int width) const {
    // A parent layout asks with the room it has, but the host can be no wider than its maximum
    // (a row aligned in a wider column): the rows are laid out at the width the host will get.
    if (const QWidget* host = parentWidget(); host != nullptr && host->layout() == this)
        width = std::min(width, host->maximumWidth());
    return int(std::ceil(arrange(children(), double(width), spacing_, rowSpacing_).size.height()));
}

QSize StudioWrapLayout::sizeHint() const {
    const QSizeF size = arrange(children(), std::nullopt, spacing_, rowSpacing_).size;
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QSize StudioWrapLayout::minimumSize() const {
    // Any width will do (items narrow to it); the height follows heightForWidth.
    return QSize(1, 0);
}

void StudioWrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const Arrangement arrangement = arrange(children(), double(rect.width()), spacing_, rowSpacing_);
    size_t next = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QRectF frame = arrangement.frames[next++];
        item->setGeometry(QRect(rect.left() + int(std::lround(frame.x())), rect.top() + int(std::lround(frame.y())),
                                int(std::lround(frame.width())), int(std::lround(frame.height()))));
    }
}

}  // namespace velmar::ui::kit
