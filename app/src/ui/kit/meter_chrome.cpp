#include "ui/kit/meter_chrome.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "ui/kit/kit_accessibility.h"
#include "ui/kit/text.h"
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

MeterReadout::MeterReadout(MeterState state, QString placeholder, double size, QColor color, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), placeholder_(std::move(placeholder)), size_(size), color_(color) {
    setKitAccessibleValue(this, state_.text());
}

void MeterReadout::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    update();
}

void MeterReadout::setState(MeterState state) {
    const QFont font = readoutFont();
    const bool wider = keptAdvance(font, state.text()) != keptAdvance(font, state_.text());
    state_ = std::move(state);
    setKitAccessibleValue(this, state_.text());
    if (wider) updateGeometry();
    update();
}

QFont MeterReadout::readoutFont() const {
    return kitFont(Theme::TypeStyle{size_, QFont::Black, true});
}

QSize MeterReadout::sizeHint() const {
    const QFont font = readoutFont();
    const QFontMetricsF metrics(font);
    const double width = std::max(keptAdvance(font, placeholder_), keptAdvance(font, state_.text()));
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height()))};
}

void MeterReadout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(0.38);
    painter.setFont(readoutFont());
    painter.setPen(color_);
    painter.drawText(QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, state_.text());
}

MeterScale::MeterScale(std::vector<Label> labels, QWidget* parent) : QWidget(parent), labels_(std::move(labels)) {
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setKitAccessibleValue(this, {});
}

std::vector<QRectF> MeterScale::labelBoxes() const {
    std::vector<QRectF> boxes;
    boxes.reserve(labels_.size());
    for (const auto& label : labels_) {
        const double centre = meterScaleLabelCentre(label.fraction, width());
        boxes.emplace_back(centre - 12.0, 0.0, 24.0, 12.0);
    }
    return boxes;
}

void MeterScale::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(kitFont(Theme::TypeStyle{8, QFont::Medium, true}));
    painter.setPen(Theme::ink(0.3).resolve());
    const auto boxes = labelBoxes();
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        const double f = labels_[i].fraction;
        const Qt::Alignment horizontal = f == 0.0 ? Qt::AlignLeft : f == 1.0 ? Qt::AlignRight : Qt::AlignHCenter;
        painter.drawText(boxes[i], horizontal | Qt::AlignVCenter, labels_[i].text);
    }
}

LiveMeterBar::LiveMeterBar(float value, std::optional<float> hold, float minVal, float maxVal, float warnAt,
                           float dangerAt, QString label, Readout readout, QWidget* parent)
    : QWidget(parent), value_(value), hold_(hold), minVal_(minVal), maxVal_(maxVal), warnAt_(warnAt),
      dangerAt_(dangerAt), readout_(std::move(readout)) {
    updateAccessibleValue();
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LiveMeterBar::setLevels(float value, std::optional<float> hold) {
    value_ = value;
    hold_ = hold;
    updateAccessibleValue();
    update();
}

void LiveMeterBar::updateAccessibleValue() { setKitAccessibleValue(this, readout_ ? readout_(value_) : QString()); }

double LiveMeterBar::fraction(float level) const { return meterFraction(level, minVal_, maxVal_); }

QRectF LiveMeterBar::barRect() const { return QRectF(0, 2, width(), std::max(0, height() - 4)); }

double LiveMeterBar::fillWidth() const { return std::max(0.0, barRect().width() * fraction(value_)); }

bool LiveMeterBar::showsDot() const { return fraction(value_) > 0.015; }

std::optional<double> LiveMeterBar::holdLeft() const {
    if (!hold_) return std::nullopt;
    const double w = barRect().width();
    return std::max(0.0, std::min(w * fraction(*hold_) - 1.0, w - 2.0));
}

double LiveMeterBar::warnStop() const {
    const double w = fraction(warnAt_);
    const double d = fraction(dangerAt_);
    return std::min(std::max((w + d) / 2.0, w), 1.0);
}

void LiveMeterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    const double w = bar.width();
    const double h = bar.height();
    const double round = h / 2.0;
    // Track and its inner border.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::sink(0.28).resolve());
    painter.drawRoundedRect(bar, round, round);
    painter.setPen(QPen(Theme::lift(0.075).resolve(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, round - 0.5), std::max(0.0, round - 0.5));
    // Graduation: 24 slots inside 5 at either end, every fourth line taller and stronger.
    painter.setPen(Qt::NoPen);
    const double inner = std::max(0.0, w - 10.0);
    for (int slot = 0; slot < 24; ++slot) {
        const bool major = slot % 4 == 0;
        const double lineHeight = h * (major ? 0.62 : 0.38);
        const double x = bar.left() + 5.0 + inner * (slot + 0.5) / 24.0;
        painter.setBrush(Theme::ink(major ? 0.085 : 0.035).resolve());
        painter.drawRect(QRectF(x - 0.5, bar.center().y() - lineHeight / 2.0, 1.0, lineHeight));
    }
    // Fill and dot, clipped to the bar's shape.
    const double fill = fillWidth();
    if (fill > 0.0) {
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(bar, round, round);
        painter.setClipPath(clip);
        QLinearGradient gradient(bar.left(), 0, bar.left() + fill, 0);
        QColor safeStart = Theme::meterSafe.resolve();
        safeStart.setAlphaF(0.7f);
        gradient.setColorAt(0.0, safeStart);
        gradient.setColorAt(std::clamp(fraction(warnAt_), 0.0, 1.0), Theme::meterSafe.resolve());
        gradient.setColorAt(warnStop(), Theme::meterWarn.toQColor());
        gradient.setColorAt(1.0, Theme::meterDanger.toQColor());
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(bar.left(), bar.top(), fill, h), 3.0, 3.0);
        if (showsDot()) {
            const double diameter = std::min(h * 0.48, 8.0);
            const QRectF dot(bar.left() + fill - diameter + 2.0, bar.center().y() - diameter / 2.0, diameter, diameter);
            painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.45f * 0.5f));
            painter.drawEllipse(dot.adjusted(-2, -2, 2, 2));
            painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.88f));
            painter.drawEllipse(dot);
        }
        painter.restore();
    }
    // Hold marker, not clipped: it stands 2 out above and below.
    if (const auto left = holdLeft()) {
        const QRectF marker(bar.left() + *left, bar.top() - 2.0, 2.0, h + 4.0);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.92f));
        painter.drawRoundedRect(marker, 1.0, 1.0);
    }
}

}  // namespace velmar::ui::kit
