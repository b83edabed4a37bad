#include "ui/kit/popover.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::kit {

Popover::Popover(QWidget* anchor, QWidget* content, QWidget* parent)
    : QWidget(parent != nullptr ? parent : anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      anchor_(anchor),
      content_(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    content->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, ARROW, 0, 0);
    layout->addWidget(content);
    TooltipLayer::ensure(this);
    repaintOnThemeChange(this);
}

QRectF Popover::bodyRect() const {
    switch (arrowEdge_) {
    case ArrowEdge::top: return QRectF(0, ARROW, width(), height() - ARROW);
    case ArrowEdge::bottom: return QRectF(0, 0, width(), height() - ARROW);
    case ArrowEdge::left: return QRectF(ARROW, 0, width() - ARROW, height());
    case ArrowEdge::right: return QRectF(0, 0, width() - ARROW, height());
    }
    return QRectF(rect());
}

void Popover::place() {
    // The arrow's room is a margin of the layout: measured without it, then added on its edge.
    layout()->setContentsMargins(0, 0, 0, 0);
    adjustSize();
    const QSize body = sizeHint().expandedTo(minimumSizeHint());
    if (!anchor_) {
        resize(body.width(), body.height() + ARROW);
        layout()->setContentsMargins(0, ARROW, 0, 0);
        return;
    }
    const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    QScreen* screen = anchor_->screen() != nullptr ? anchor_->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 100000, 100000);
    const int minimumArrowAt = int(RADIUS) + ARROW;
    if (placement_ == Placement::besideTrailing) {
        const QSize size(body.width() + ARROW, body.height());
        const bool after = anchor.right() + 1 + size.width() <= area.right() - SCREEN_MARGIN ||
                           anchor.left() - size.width() < area.left() + SCREEN_MARGIN;
        arrowEdge_ = after ? ArrowEdge::left : ArrowEdge::right;
        layout()->setContentsMargins(after ? ARROW : 0, 0, after ? 0 : ARROW, 0);
        resize(size);
        const int lowY = area.top() + SCREEN_MARGIN;
        const int highY = std::max(lowY, area.bottom() - SCREEN_MARGIN - size.height());
        const int y = std::clamp(anchor.center().y() - size.height() / 2, lowY, highY);
        move(after ? anchor.right() + 1 : anchor.left() - size.width(), y);
        arrowAt_ = std::clamp(anchor.center().y() - y, minimumArrowAt, std::max(minimumArrowAt, size.height() - minimumArrowAt));
        return;
    }
    const QSize size(body.width(), body.height() + ARROW);
    const bool below = anchor.bottom() + 1 + size.height() <= area.bottom() - SCREEN_MARGIN || anchor.top() - size.height() < area.top();
    arrowEdge_ = below ? ArrowEdge::top : ArrowEdge::bottom;
    layout()->setContentsMargins(0, below ? ARROW : 0, 0, below ? 0 : ARROW);
    resize(size);
    const int lowX = area.left() + SCREEN_MARGIN;
    const int highX = std::max(lowX, area.right() - SCREEN_MARGIN - size.width());
    const int x = std::clamp(anchor.center().x() - size.width() / 2, lowX, highX);
    const int y = below ? anchor.bottom() + 1 : anchor.top() - size.height();
    move(x, y);
    arrowAt_ = std::clamp(anchor.center().x() - x, minimumArrowAt, std::max(minimumArrowAt, size.width() - minimumArrowAt));
}

void Popover::setFill(const AdaptiveColor& fill) {
    fill_ = fill;
    update();
}

void Popover::open() {
    place();
    show();
    raise();
}

void Popover::dismiss() {
    closingOnRequest_ = true;
    hide();
    closingOnRequest_ = false;
}

void Popover::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) {
        hide();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Popover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!closingOnRequest_) emit dismissed();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = bodyRect().adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, RADIUS, RADIUS);
    QPainterPath arrow;
    const bool vertical = arrowEdge_ == ArrowEdge::top || arrowEdge_ == ArrowEdge::bottom;
    if (vertical) {
        const double tipY = arrowEdge_ == ArrowEdge::top ? 0.5 : height() - 0.5;
        const double baseY = arrowEdge_ == ArrowEdge::top ? body.top() + 1 : body.bottom() - 1;
        arrow.moveTo(arrowAt_ - ARROW, baseY);
        arrow.lineTo(arrowAt_, tipY);
        arrow.lineTo(arrowAt_ + ARROW, baseY);
    } else {
        const double tipX = arrowEdge_ == ArrowEdge::left ? 0.5 : width() - 0.5;
        const double baseX = arrowEdge_ == ArrowEdge::left ? body.left() + 1 : body.right() - 1;
        arrow.moveTo(baseX, arrowAt_ - ARROW);
        arrow.lineTo(tipX, arrowAt_);
        arrow.lineTo(baseX, arrowAt_ + ARROW);
    }
    arrow.closeSubpath();
    path = path.united(arrow);
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(fill_.resolve());
    painter.drawPath(path);
}

}  // namespace velmar::ui::kit
