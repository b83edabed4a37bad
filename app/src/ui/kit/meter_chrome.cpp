#include "ui/kit/meter_chrome.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/kit/kit_accessibility.h"
#include "ui/kit/theme.h"

namespace velmar::ui::kit {

QString MeterState::text() const {
    switch (kind_) {
        case Kind::value: return text_;
        case Kind::none: return QStringLiteral("\u2014");
        case Kind::off: return QCoreApplication::translate("MeterState", "Off");
        case Kind::bypassed: return QCoreApplication::translate("MeterState", "Bypassed");
        case Kind::zero: return QStringLiteral("0.0");
    }
    return {};
}

double meterFraction(double level, double minVal, double maxVal) {
    const double fraction = (level - minVal) / (maxVal - minVal);
    if (std::isnan(fraction)) return 1.0;
    if (fraction <= 0.0) return 0.0;
    if (fraction >= 1.0) return 1.0;
    return fraction;
}

double meterScaleLabelCentre(double fraction, double width) {
    return std::max(std::min(fraction * width, width - 12.0), 12.0);
}

double progressDrawnFraction(double progress) {
    if (!std::isfinite(progress)) return 0.0;
    return std::clamp(progress, 0.0, 1.0);
}

QString progressPercentLabel(double progress) {
    // Clamped before the conversion, so no value can overflow the integer.
    const int percent = static_cast<int>(std::trunc(progressDrawnFraction(progress) * 100.0));
    return QCoreApplication::translate("ProgressBar", "%1%").arg(percent);
}

ProgressBar::ProgressBar(double progress, SeekAction onSeek, QWidget* parent)
    : QWidget(parent), progress_(progress), onSeek_(std::move(onSeek)) {
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    updateAccessibleValue();
}

void ProgressBar::setProgress(double progress) {
    progress_ = progress;
    updateAccessibleValue();
    update();
}

void ProgressBar::setOnSeek(SeekAction onSeek) {
    onSeek_ = std::move(onSeek);
    update();
}

void ProgressBar::updateAccessibleValue() { setKitAccessibleValue(this, progressPercentLabel(progress_)); }

double ProgressBar::fillWidth() const { return width() * progressDrawnFraction(progress_); }

QRectF ProgressBar::handleRect() const {
    if (!onSeek_) return {};
    const double r = hovering_ ? 5.5 : 4.0;
    const double left = std::max(0.0, fillWidth() - r);
    return {left, height() / 2.0 - r, 2 * r, 2 * r};
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double capsule = bounds.height() / 2.0;
    QPainterPath clip;
    clip.addRoundedRect(bounds, capsule, capsule);
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::trackFill.resolve());
    painter.drawRoundedRect(bounds, capsule, capsule);
    const double fill = fillWidth();
    if (fill > 0.0) {
        QLinearGradient gradient(0, 0, fill, 0);
        gradient.setColorAt(0.0, Theme::accentStart.toQColor());
        gradient.setColorAt(0.5, Theme::accentMid.toQColor());
        gradient.setColorAt(1.0, Theme::accentEnd.toQColor());
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(0, 0, fill, bounds.height()), capsule, capsule);
    }
    if (onSeek_) {
        const QRectF handle = handleRect();
        QColor glow = Theme::accent.toQColor();
        glow.setAlphaF(0.55 * 0.5);
        painter.setBrush(glow);
        painter.drawEllipse(handle.adjusted(-1.5, -1.5, 1.5, 1.5));
        painter.setBrush(Theme::textPrimary.resolve());
        painter.drawEllipse(handle);
    }
}

void ProgressBar::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void ProgressBar::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ProgressBar::seekTo(double x) {
    const double w = width();
    const double raw = w < 1.0 ? x : x / w;
    const double fraction = std::isnan(raw) ? 0.0 : std::clamp(raw, 0.0, 1.0);
    onSeek_(fraction);
}

void ProgressBar::mousePressEvent(QMouseEvent* event) {
    if (!onSeek_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = true;
    seekTo(event->position().x());
}

void ProgressBar::mouseMoveEvent(QMouseEvent* event) {
    if (!onSeek_ || !dragging_) {
        event->ignore();
        return;
    }
    seekTo(event->position().x());
}

void ProgressBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!onSeek_ || !dragging_) {
        event->ignore();
        return;
    }
    dragging_ = false;
    seekTo(event->position().x());
}

}  // namespace velmar::ui::kit
