#include "ui/stem_repair/stem_spectral_selection_overlay.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "document/app_model.h"
#include "ui/kit/theme.h"
#include "ui/stem_repair/stem_repair_rules.h"

namespace velmar::ui::stems {

using kit::Theme;

StemSpectralSelectionOverlay::StemSpectralSelectionOverlay(document::AppModel& model, model::Stem stem,
                                                           model::RepairSpectrogram spectrum, QWidget* parent)
    : QWidget(parent), model_(model), stem_(std::move(stem)), spectrum_(std::move(spectrum)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Drag to select a time and frequency repair patch"));
    setCursor(Qt::CrossCursor);
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::stemRepairDraft) update();
    });
}

void StemSpectralSelectionOverlay::setStem(const model::Stem& stem) {
    stem_ = stem;
    update();
}

void StemSpectralSelectionOverlay::setSpectrum(const model::RepairSpectrogram& spectrum) {
    spectrum_ = spectrum;
    update();
}

StemSpectralMap StemSpectralSelectionOverlay::map() const { return StemSpectralMap::of(spectrum_, width(), height()); }

std::optional<QRectF> StemSpectralSelectionOverlay::selectionRect() const {
    return stemSpectralSelectionRect(model_.stemRepair(stem_), map());
}

void StemSpectralSelectionOverlay::paintEvent(QPaintEvent*) {
    const auto rect = selectionRect();
    if (!rect) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::accent.toQColor();
    fill.setAlphaF(0.2f);
    painter.fillRect(*rect, fill);
    painter.setPen(QPen(Theme::accent.toQColor(), 1.5));
    painter.drawRect(*rect);
}

void StemSpectralSelectionOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = event->position();
    dragging_ = false;
}

void StemSpectralSelectionOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return QWidget::mouseMoveEvent(event);
    const QPointF point = event->position();
    if (!dragging_ && std::hypot(point.x() - pressed_->x(), point.y() - pressed_->y()) < MIN_DRAG) return;
    dragging_ = true;
    dragTo(point);
}

void StemSpectralSelectionOverlay::mouseReleaseEvent(QMouseEvent*) {
    // Every change of the drag has written already; the release only ends it.
    pressed_.reset();
    dragging_ = false;
}

void StemSpectralSelectionOverlay::dragTo(QPointF point) {
    const auto next = stemSpectralDragged(model_.stemRepair(stem_), map(), *pressed_, point);
    if (!next) return;
    model_.stemRepairBinding(stem_).set(*next);
    update();
}

}  // namespace velmar::ui::stems
