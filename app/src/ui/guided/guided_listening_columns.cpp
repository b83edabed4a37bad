#include "ui/guided/guided_listening_columns.h"

#include <algorithm>

namespace velmar::ui::guided {

GuidedListeningColumns::GuidedListeningColumns(int spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

GuidedListeningColumns::~GuidedListeningColumns() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void GuidedListeningColumns::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* GuidedListeningColumns::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* GuidedListeningColumns::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int GuidedListeningColumns::idealWidth() const {
    if (items_.size() != 3) return 0;
    const int w1 = items_[0]->sizeHint().width();
    const int w2 = items_[1]->sizeHint().width();
    const int w3 = items_[2]->sizeHint().width();
    return 2 * std::max(w1, w3) + w2 + 2 * spacing_;
}

QSize GuidedListeningColumns::sizeThatFits(std::optional<int> proposedWidth) const {
    if (items_.size() != 3) return {0, 0};
    const int ideal = idealWidth();
    int height = 0;
    for (QLayoutItem* item : items_) height = std::max(height, item->sizeHint().height());
    const int width = proposedWidth && *proposedWidth > ideal ? *proposedWidth : ideal;
    return {width, height};
}

QSize GuidedListeningColumns::sizeHint() const { return sizeThatFits(std::nullopt); }
// The host decides when the columns no longer fit (and arranges its controls otherwise): the
// layout itself does not hold its widget at the ideal width.
QSize GuidedListeningColumns::minimumSize() const { return {0, sizeThatFits(std::nullopt).height()}; }

void GuidedListeningColumns::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (items_.size() != 3) return;
    const QSize first = items_[0]->sizeHint();
    const QSize middle = items_[1]->sizeHint();
    const QSize last = items_[2]->sizeHint();
    const double midY = rect.top() + rect.height() / 2.0;
    const auto top = [midY](const QSize& size) { return int(midY - size.height() / 2.0); };
    items_[0]->setGeometry(QRect(QPoint(rect.left(), top(first)), first));
    const int centreX = rect.left() + rect.width() / 2;
    items_[1]->setGeometry(QRect(QPoint(centreX - middle.width() / 2, top(middle)), middle));
    items_[2]->setGeometry(QRect(QPoint(rect.left() + rect.width() - last.width(), top(last)), last));
}

}  // namespace velmar::ui::guided
