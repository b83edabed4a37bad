#include "ui/viz/spectral_selection_overlay.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "ui/kit/theme.h"

namespace velmar::ui::viz {

SpectralSelectionOverlay::SpectralSelectionOverlay(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("spectralSelectionOverlay"));
}

SpectralSelectionAxes SpectralSelectionOverlay::axes() const {
    return SpectralSelectionAxes::of(width(), height(), inputs_.fMin, inputs_.fMax, inputs_.viewStart, inputs_.viewEnd);
}

void SpectralSelectionOverlay::setInputs(const Inputs& inputs) {
    if (inputs == inputs_) return;
    inputs_ = inputs;
    update();
}

void SpectralSelectionOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    press_ = event->position();
    anchor_.reset();
}

void SpectralSelectionOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!press_) return QWidget::mouseMoveEvent(event);
    event->accept();
    const QPointF at = event->position();
    if (!anchor_) {
        const QPointF d = at - *press_;
        if (std::hypot(d.x(), d.y()) < SpectralSelectionRules::MIN_DRAG_PT) return;
        anchor_ = *press_;
        if (actions_.checkpoint) actions_.checkpoint();
    }
    const auto written = SpectralSelectionRules::drag(axes(), anchor_->x(), anchor_->y(), at.x(), at.y());
    if (!written || !actions_.write) return;
    actions_.write({written->start, written->end, written->lowHz, written->highHz,
                    SpectralSelectionRules::amountAfterDrag(inputs_.spectralAmount)});
}

void SpectralSelectionOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (!press_) return QWidget::mouseReleaseEvent(event);
    event->accept();
    press_.reset();
    anchor_.reset();
}

void SpectralSelectionOverlay::paintEvent(QPaintEvent*) {
    if (!inputs_.selectionStart || !inputs_.selectionEnd) return;
    QPainter painter(this);
    const QRectF patch = SpectralSelectionRules::patch(axes(), *inputs_.selectionStart, *inputs_.selectionEnd,
                                                       inputs_.spectralLow, inputs_.spectralHigh);
    QColor accent = kit::Theme::accent.toQColor();
    QColor fill = accent;
    fill.setAlphaF(0.2f);
    painter.fillRect(patch, fill);
    painter.setPen(QPen(accent, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(patch.adjusted(0.75, 0.75, -0.75, -0.75));
}

}  // namespace velmar::ui::viz
