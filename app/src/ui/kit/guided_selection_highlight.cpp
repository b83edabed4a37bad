#include "ui/kit/guided_selection_highlight.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

GuidedSelectionHighlight::GuidedSelectionHighlight(const QString& group, QWidget* parent, Surface surface)
    : QWidget(parent), group_(group), surface_(std::move(surface)), glide_([this](double t) { place(t); }, 1.0) {
    setObjectName(QStringLiteral("selectionHighlight-") + group);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decoration only: the selected button carries the selected trait.
    setAccessibleName(QString());
    repaintOnThemeChange(this);
    hide();
}

void GuidedSelectionHighlight::follow(QWidget* selected, const MotionToken& motion) {
    if (selected == selected_) {
        if (selected && !glide_.running()) {
            to_ = selected->geometry();
            place(1.0);
        }
        return;
    }
    if (selected_) selected_->removeEventFilter(this);
    QWidget* previous = selected_;
    selected_ = selected;
    if (!selected) {
        glide_.jumpTo(1.0);
        hide();
        return;
    }
    selected->installEventFilter(this);
    from_ = (previous && isVisible()) ? geometry() : selected->geometry();
    to_ = selected->geometry();
    lower();
    show();
    if (!previous || ThemeState::instance().reduceMotion()) {
        glide_.jumpTo(1.0);
        place(1.0);
        return;
    }
    glide_.jumpTo(0.0);
    glide_.animateTo(1.0, motion);
}

void GuidedSelectionHighlight::place(double progress) {
    if (!selected_) return;
    const auto mix = [progress](int a, int b) { return int(std::lround(a + (b - a) * progress)); };
    setGeometry(QRect(QPoint(mix(from_.left(), to_.left()), mix(from_.top(), to_.top())),
                      QSize(mix(from_.width(), to_.width()), mix(from_.height(), to_.height()))));
}

bool GuidedSelectionHighlight::eventFilter(QObject* watched, QEvent* event) {
    if (watched == selected_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        to_ = selected_->geometry();
        if (!glide_.running()) place(1.0);
    }
    return QWidget::eventFilter(watched, event);
}

void GuidedSelectionHighlight::surface(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, 8, 8);
    painter.fillPath(shape, Theme::accent.withAlpha(0.2).toQColor());
    QPainterPath border;
    border.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.setPen(QPen(Theme::accent.withAlpha(0.55).toQColor(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

void GuidedSelectionHighlight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area(rect());
    if (surface_)
        surface_(painter, area);
    else
        surface(painter, area);
}

}  // namespace velmar::ui::kit
