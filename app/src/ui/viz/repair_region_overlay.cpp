#include "ui/viz/repair_region_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/kit/buttons.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/viz/bar_glow.h"

namespace velmar::ui::viz {

const QString RepairRegionOverlay::HINT = QStringLiteral("Drag across the waveform to select a region to repair");

namespace {

RepairRegionDrag::Region boundOf(const RepairRegionOverlay::Inputs& in) { return {in.selectionStart, in.selectionEnd}; }

constexpr double GLOW_RADIUS = 4.0;

QColor regionTint(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

}  // namespace

RepairRegionOverlay::RepairRegionOverlay(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("repairRegionOverlay"));
    setMouseTracking(false);
    kit::repaintOnThemeChange(this);
}

void RepairRegionOverlay::setInputs(const Inputs& inputs) {
    if (inputs == inputs_) return;
    inputs_ = inputs;
    drag_.follow(boundOf(inputs_));  // between drags only
    update();
}

void RepairRegionOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    const QPointF at = event->position();
    const RepairRegionDrag::Region bound = boundOf(inputs_);
    if (!drag_.begin(at.x(), width(), axis(), bound)) return;
    pressAt_ = at;
    RepairRegionLog::write([&] { return RepairRegionLog::beginLine(drag_.mode(), at.x(), bound); });
    if (actions_.onBeginEdit) actions_.onBeginEdit();
    drag_.apply(at.x(), width(), axis());
    update();
}

void RepairRegionOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_) return QWidget::mouseMoveEvent(event);
    event->accept();
    drag_.apply(event->position().x(), width(), axis());
    update();
}

void RepairRegionOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressAt_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    const QPointF at = event->position();
    const QPointF d = at - *pressAt_;
    const double moved = std::hypot(d.x(), d.y());
    pressAt_.reset();
    const RepairRegionInteraction::Mode mode = drag_.mode();
    RepairRegionLog::write([&] { return RepairRegionLog::endLine(mode, moved, drag_.live()); });
    const RepairRegionDrag::Release release = drag_.end(at.x(), moved, width(), axis(), boundOf(inputs_));
    if (release.seekTo && actions_.onSeek) actions_.onSeek(*release.seekTo);
    if (release.commit && actions_.onCommit) actions_.onCommit(*release.commit->start, *release.commit->end);
    update();
}

void RepairRegionOverlay::paintHandle(QPainter& painter, double x, bool active) const {
    const QColor accent = kit::Theme::accent.toQColor();
    const QRectF handle(x - 4.0, 0.0, 8.0, height());
    // Only the handle being dragged glows.
    if (active) BarGlow::paint(painter, x, handle.width(), height(), GLOW_RADIUS, regionTint(accent, 0.7));
    painter.setPen(Qt::NoPen);
    painter.setBrush(active ? accent : regionTint(accent, 0.85));
    painter.drawRoundedRect(handle, 3, 3);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.9f));
    painter.drawRoundedRect(QRectF(x - 1.0, height() / 2.0 - 5.0, 2.0, 10.0), 1, 1);
}

void RepairRegionOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const kit::ColorScheme scheme = kit::ThemeState::instance().scheme();
    const double w = width();
    const double h = height();
    const RepairRegionDrag::Region& shown = drag_.live();
    if (!shown.start || !shown.end) {
        QFont font = painter.font();
        font.setPointSizeF(11);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(HINT) + 20.0, metrics.height() + 12.0);
        const QRectF capsule(QPointF((w - size.width()) / 2.0, (h - size.height()) / 2.0), size);
        const double radius = size.height() / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::HudFill::color(scheme));
        painter.drawRoundedRect(capsule, radius, radius);
        painter.setPen(QPen(kit::Theme::stroke.resolve(scheme), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.setPen(kit::Theme::textPrimary.resolve(scheme));
        painter.drawText(capsule, Qt::AlignCenter, HINT);
    } else {
        const RepairRegionAxis ax = axis();
        const double x0 = ax.xPos(std::min(*shown.start, *shown.end), w);
        const double x1 = ax.xPos(std::max(*shown.start, *shown.end), w);
        const QColor shade = kit::Theme::sink(0.45).resolve(scheme);
        painter.fillRect(QRectF(0, 0, std::max(x0, 0.0), h), shade);
        painter.fillRect(QRectF(x1, 0, std::max(w - x1, 0.0), h), shade);
        const QColor accent = kit::Theme::accent.toQColor();
        const QRectF band(x0, 0, std::max(x1 - x0, 1.0), h);
        painter.fillRect(band, regionTint(accent, drag_.mode() == RepairRegionInteraction::Mode::move ? 0.28 : 0.16));
        painter.setPen(QPen(regionTint(accent, 0.65), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band.adjusted(0.5, 0.5, -0.5, -0.5));
        paintHandle(painter, x0, drag_.mode() == RepairRegionInteraction::Mode::resizeLeft);
        paintHandle(painter, x1, drag_.mode() == RepairRegionInteraction::Mode::resizeRight);
    }
    if (inputs_.previewProgress) {
        const double x = axis().xPos(*inputs_.previewProgress, w);
        BarGlow::paint(painter, x, 2.0, h, GLOW_RADIUS, regionTint(kit::Theme::accent.toQColor(), 0.8));
        painter.fillRect(QRectF(x - 1.0, 0, 2.0, h), Qt::white);
    }
}

}  // namespace velmar::ui::viz
