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
    return arrowOnTop_ ? QRectF(0, ARROW, width(), height() - ARROW) : QRectF(0, 0, width(), height() - ARROW);
}

void Popover::place() {
    adjustSize();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    resize(size);
    if (!anchor_) return;
    const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    QScreen* screen = anchor_->screen() != nullptr ? anchor_->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 100000, 100000);
    arrowOnTop_ = anchor.bottom() + 1 + size.height() <= area.bottom() - SCREEN_MARGIN || anchor.top() - size.height() < area.top();
    layout()->setContentsMargins(0, arrowOnTop_ ? ARROW : 0, 0, arrowOnTop_ ? 0 : ARROW);
    const int lowX = area.left() + SCREEN_MARGIN;
    const int highX = std::max(lowX, area.right() - SCREEN_MARGIN - size.width());
    const int x = std::clamp(anchor.center().x() - size.width() / 2, lowX, highX);
    const int y = arrowOnTop_ ? anchor.bottom() + 1 : anchor.top() - size.height();
    move(x, y);
    arrowX_ = std::clamp(anchor.center().x() - x, int(RADIUS) + ARROW, std::max(int(RADIUS) + ARROW, size.width() - int(RADIUS) - ARROW));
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
    const double tipY = arrowOnTop_ ? 0.5 : height() - 0.5;
    const double baseY = arrowOnTop_ ? body.top() + 1 : body.bottom() - 1;
    arrow.moveTo(arrowX_ - ARROW, baseY);
    arrow.lineTo(arrowX_, tipY);
    arrow.lineTo(arrowX_ + ARROW, baseY);
    arrow.closeSubpath();
    path = path.united(arrow);
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(fill_.resolve());
    painter.drawPath(path);
}

}  // namespace velmar::ui::kit
