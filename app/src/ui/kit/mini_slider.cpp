#include "ui/kit/mini_slider.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/kit/kit_accessibility.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

namespace {

double mini_slider_clamp(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

}  // namespace

MiniSlider::MiniSlider(double value, QWidget* parent) : QWidget(parent), value_(mini_slider_clamp(value)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(18);
    repaintOnThemeChange(this);
    updateAccessibleValue();
}

void MiniSlider::setValue(double value) {
    const double clamped = mini_slider_clamp(value);
    if (clamped == value_) return;
    value_ = clamped;
    updateAccessibleValue();
    update();
}

void MiniSlider::setTint(std::optional<Rgba> tint) {
    if (tint_ == tint) return;
    tint_ = tint;
    update();
}

void MiniSlider::setValueText(std::function<QString(double)> text) {
    valueText_ = std::move(text);
    updateAccessibleValue();
}

void MiniSlider::updateAccessibleValue() {
    setKitAccessibleValue(this, valueText_ ? valueText_(value_) : progressPercentLabel(value_));
}

double MiniSlider::thumbCentre() const {
    const double half = THUMB / 2.0;
    return half + value_ * std::max(0.0, width() - THUMB);
}

double MiniSlider::valueAt(double x) const {
    const double span = width() - THUMB;
    if (span <= 0.0) return 0.0;
    return mini_slider_clamp((x - THUMB / 2.0) / span);
}

bool MiniSlider::showsFocusRing() const { return hasFocus() && keyboardFocus_; }

void MiniSlider::edit(double value) {
    const double clamped = mini_slider_clamp(value);
    if (clamped == value_) return;
    if (!gestureStarted_) {
        gestureStarted_ = true;
        emit editStarted();
    }
    value_ = clamped;
    updateAccessibleValue();
    update();
    emit valueEdited(value_);
}

void MiniSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = true;
    gestureStarted_ = false;
    edit(valueAt(event->position().x()));
}

void MiniSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        event->ignore();
        return;
    }
    edit(valueAt(event->position().x()));
}

void MiniSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    edit(valueAt(event->position().x()));
    dragging_ = false;
    const bool changed = gestureStarted_;
    gestureStarted_ = false;
    if (changed) emit editFinished();
}

void MiniSlider::keyPressEvent(QKeyEvent* event) {
    double target = value_;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: target = value_ - KEY_STEP; break;
    case Qt::Key_Right:
    case Qt::Key_Up: target = value_ + KEY_STEP; break;
    case Qt::Key_PageDown: target = value_ - PAGE_STEP; break;
    case Qt::Key_PageUp: target = value_ + PAGE_STEP; break;
    case Qt::Key_Home: target = 0.0; break;
    case Qt::Key_End: target = 1.0; break;
    default: QWidget::keyPressEvent(event); return;
    }
    if (dragging_) return;  // a key during a drag belongs to no step of its own
    // Each step is a gesture of its own; the value is kept on the hundredths the keys reach.
    gestureStarted_ = false;
    edit(std::round(target * 1e6) / 1e6);
    const bool changed = gestureStarted_;
    gestureStarted_ = false;
    if (changed) emit editFinished();
}

void MiniSlider::focusInEvent(QFocusEvent* event) {
    // The ring is for keyboard focus only; a window or popup change keeps how focus came.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: keyboardFocus_ = true; break;
    case Qt::MouseFocusReason: keyboardFocus_ = false; break;
    default: break;
    }
    update();
    QWidget::focusInEvent(event);
}

void MiniSlider::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void MiniSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.38);
    const double cy = height() / 2.0;
    const QRectF track(THUMB / 2.0, cy - TRACK_HEIGHT / 2.0, std::max(0.0, width() - THUMB), TRACK_HEIGHT);
    const double round = TRACK_HEIGHT / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::trackFill.resolve());
    painter.drawRoundedRect(track, round, round);
    const double x = thumbCentre();
    if (x > track.left()) {
        QLinearGradient gradient(track.left(), 0, x, 0);
        gradient.setColorAt(0.0, Theme::accentStart.toQColor());
        gradient.setColorAt(0.5, Theme::accentMid.toQColor());
        gradient.setColorAt(1.0, Theme::accentEnd.toQColor());
        if (tint_) painter.setBrush(tint_->toQColor());
        else painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(track.left(), track.top(), x - track.left(), TRACK_HEIGHT), round, round);
    }
    const QRectF thumb(x - THUMB / 2.0, cy - THUMB / 2.0, THUMB, THUMB);
    QColor shadow = Theme::shadowDeep.resolve();
    painter.setBrush(shadow);
    painter.drawEllipse(thumb.translated(0, 1));
    painter.setBrush(Theme::textPrimary.resolve());
    painter.drawEllipse(thumb);
    if (showsFocusRing()) {
        painter.setPen(QPen(Theme::accent.toQColor(), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(thumb.adjusted(-2, -2, 2, 2));
    }
}

}  // namespace velmar::ui::kit
