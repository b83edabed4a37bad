#include "ui/viz/repair_minimap_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::viz {

namespace {

QColor minimapTint(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

}  // namespace

QPainterPath RepairMinimapView::waveShape(const std::vector<float>& peaks, const QRectF& rect) {
    QPainterPath path;
    const std::size_t k = peaks.size();
    if (k <= 1) return path;
    const double y0 = rect.center().y();
    const auto x = [&](std::size_t i) { return rect.left() + rect.width() * double(i) / double(k - 1); };
    path.moveTo(rect.left(), y0);
    for (std::size_t i = 0; i < k; ++i) path.lineTo(x(i), y0 - rect.height() * peaks[i] * 0.5);
    for (std::size_t i = k; i-- > 0;) path.lineTo(x(i), y0 + rect.height() * peaks[i] * 0.5);
    path.closeSubpath();
    return path;
}

RepairMinimapView::RepairMinimapView(std::function<void(double, double)> onWindow, QWidget* parent)
    : QWidget(parent), onWindow_(std::move(onWindow)) {
    setObjectName(QStringLiteral("repairMinimap"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(inputs_.height));
    kit::repaintOnThemeChange(this);
}

QSize RepairMinimapView::sizeHint() const { return {300, int(inputs_.height)}; }

void RepairMinimapView::setInputs(Inputs inputs) {
    // The envelope follows the peak count only: values changing at the same count keep it.
    if (inputs.peaks.size() != envelopeCount_) {
        envelopeCount_ = inputs.peaks.size();
        envelope_ = RepairMinimapRules::downsample(inputs.peaks, RepairMinimapRules::ENVELOPE_VALUES);
    }
    if (inputs.height != inputs_.height) setFixedHeight(int(inputs.height));
    inputs_ = std::move(inputs);
    update();
}

double RepairMinimapView::fractionAt(double x) const {
    return std::clamp(x / std::max<double>(contentsRect().width(), 1.0), 0.0, 1.0);
}

void RepairMinimapView::write(const std::optional<RepairMinimapDrag::Window>& window) {
    if (!window) return;
    inputs_.viewStart = window->start;
    inputs_.viewEnd = window->end;
    if (onWindow_) onWindow_(window->start, window->end);
    update();
}

void RepairMinimapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    const double a = fractionAt(event->position().x());
    write(drag_.begin(a, std::max<double>(contentsRect().width(), 1.0), {inputs_.viewStart, inputs_.viewEnd}));
    write(drag_.apply(a, inputs_.minSpan));
}

void RepairMinimapView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_.mode() == RepairMinimapDrag::Mode::none) return QWidget::mouseMoveEvent(event);
    event->accept();
    write(drag_.apply(fractionAt(event->position().x()), inputs_.minSpan));
}

void RepairMinimapView::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_.mode() == RepairMinimapDrag::Mode::none) return QWidget::mouseReleaseEvent(event);
    event->accept();
    drag_.end();
    update();
}

void RepairMinimapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const kit::ColorScheme scheme = kit::ThemeState::instance().scheme();
    const double w = std::max<double>(contentsRect().width(), 1.0);
    const double h = height();
    const double x0 = w * std::clamp(inputs_.viewStart, 0.0, 1.0);
    const double x1 = w * std::clamp(inputs_.viewEnd, 0.0, 1.0);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(0, 0, w, h), 7, 7);
    painter.fillPath(ground, kit::Theme::sink(0.28).resolve(scheme));
    painter.fillPath(waveShape(envelope_, QRectF(3, 5, w - 6, h - 10)),
                     minimapTint(kit::Theme::textDim.resolve(scheme), 0.45));
    if (inputs_.selectionStart && inputs_.selectionEnd && *inputs_.selectionStart < *inputs_.selectionEnd) {
        const double s = *inputs_.selectionStart;
        const double e = *inputs_.selectionEnd;
        painter.fillRect(QRectF(w * s, 0, std::max(w * (e - s), 1.5), h),
                         minimapTint(kit::Theme::positive.resolve(scheme), 0.35));
    }
    const QColor shade = kit::Theme::sink(0.42).resolve(scheme);
    painter.fillRect(QRectF(0, 0, std::max(x0, 0.0), h), shade);
    painter.fillRect(QRectF(x1, 0, std::max(w - x1, 0.0), h), shade);
    const QColor accent = kit::Theme::accent.toQColor();
    const QRectF window(x0, 1, std::max(x1 - x0, RepairMinimapRules::MIN_WINDOW_PT), h - 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(minimapTint(accent, drag_.mode() == RepairMinimapDrag::Mode::pan ? 0.22 : 0.12));
    painter.drawRoundedRect(window, 5, 5);
    painter.setPen(QPen(minimapTint(accent, 0.85), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(window.adjusted(0.75, 0.75, -0.75, -0.75), 4.25, 4.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(drag_.mode() == RepairMinimapDrag::Mode::resizeLeft ? accent : minimapTint(accent, 0.9));
    painter.drawRoundedRect(QRectF(x0 - 2, 1, 6, h - 2), 3, 3);
    painter.setBrush(drag_.mode() == RepairMinimapDrag::Mode::resizeRight ? accent : minimapTint(accent, 0.9));
    painter.drawRoundedRect(QRectF(x1 - 4, 1, 6, h - 2), 3, 3);
}

}  // namespace velmar::ui::viz
