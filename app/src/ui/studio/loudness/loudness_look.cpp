#include "ui/studio/loudness/loudness_look.h"

#include <QLinearGradient>
#include <QPainter>

namespace velmar::ui::studio::loudness {

RoundedPanel::RoundedPanel(double radius, const kit::AdaptiveColor& fill, const kit::AdaptiveColor& border,
                           QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), border_(border) {}

void RoundedPanel::setFill(const kit::AdaptiveColor& fill, std::optional<kit::AdaptiveColor> middle,
                           std::optional<kit::AdaptiveColor> end) {
    fill_ = fill;
    middle_ = middle;
    end_ = end;
    update();
}

void RoundedPanel::setBorder(const kit::AdaptiveColor& border) {
    border_ = border;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = radius_ < 0 ? shape.height() / 2.0 : std::min(radius_, shape.height() / 2.0);
    if (end_) {
        QLinearGradient gradient(shape.topLeft(), shape.bottomRight());
        gradient.setColorAt(0.0, fill_.resolve());
        if (middle_) gradient.setColorAt(0.5, middle_->resolve());
        gradient.setColorAt(1.0, end_->resolve());
        painter.setBrush(gradient);
    } else {
        painter.setBrush(fill_.resolve());
    }
    painter.setPen(QPen(border_.resolve(), 1.0));
    painter.drawRoundedRect(shape, radius, radius);
}

}  // namespace velmar::ui::studio::loudness
