#include "ui/viz/low_end_focus_scale.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/kit/kit_accessibility.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"

namespace velmar::ui::viz {

using kit::Theme;

namespace {

constexpr double LOW_END_TRACK_HEIGHT = 7.0;
constexpr double LOW_END_CAPTION_HEIGHT = 10.0;
constexpr double LOW_END_SPACING = 4.0;

QFont low_end_caption_font() {
    QFont font = kit::kitFont(8, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

}  // namespace

LowEndFocusScale::LowEndFocusScale(double value, const QString& lowLabel, const QString& highLabel, QWidget* parent)
    : QWidget(parent), value_(value), lowLabel_(lowLabel), highLabel_(highLabel) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateAccessibility();
}

void LowEndFocusScale::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    updateAccessibility();
    update();
}

LowEndFocusScaleGeometry LowEndFocusScale::geometry(double width, double value) {
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, -1.0, 1.0);
    const double half = width / 2.0;
    const double mid = TRACK_AREA_HEIGHT / 2.0;
    const double bar = std::max(std::abs(v) * half, 2.0);
    LowEndFocusScaleGeometry g;
    g.track = QRectF(0, mid - LOW_END_TRACK_HEIGHT / 2, width, LOW_END_TRACK_HEIGHT);
    g.fill = QRectF(v >= 0 ? half : half - bar, mid - LOW_END_TRACK_HEIGHT / 2, bar, LOW_END_TRACK_HEIGHT);
    g.tick = QRectF(half, 0, 1, TRACK_AREA_HEIGHT);
    g.marker = QRectF(half + v * half - 4, mid - 4, 8, 8);
    return g;
}

QString LowEndFocusScale::spokenValue(double value) {
    const double scaled = value * 100.0;
    if (!std::isfinite(scaled)) return QStringLiteral("0 percent");
    // std::round takes halves away from zero.
    const long long n = static_cast<long long>(std::round(scaled));
    if (n < 0) return QStringLiteral("minus ") + QString::number(-n) + QStringLiteral(" percent");
    return QString::number(n) + QStringLiteral(" percent");
}

QString LowEndFocusScale::accessibleLabel() const {
    return QStringLiteral("Setting range from ") + lowLabel_ + QStringLiteral(" to ") + highLabel_;
}

void LowEndFocusScale::updateAccessibility() {
    kit::setKitAccessibleValue(this, spokenValue(value_));
    setAccessibleName(accessibleLabel());
}

QSize LowEndFocusScale::sizeHint() const {
    return {120, int(TRACK_AREA_HEIGHT + LOW_END_SPACING + LOW_END_CAPTION_HEIGHT)};
}

QSize LowEndFocusScale::minimumSizeHint() const {
    return {40, int(TRACK_AREA_HEIGHT + LOW_END_SPACING + LOW_END_CAPTION_HEIGHT)};
}

void LowEndFocusScale::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const LowEndFocusScaleGeometry g = geometry(width(), value_);
    p.setPen(Qt::NoPen);
    const double r = LOW_END_TRACK_HEIGHT / 2;
    p.setBrush(Theme::sink(0.28).resolve());
    p.drawRoundedRect(g.track, r, r);
    p.setBrush(Theme::accent.withAlpha(0.75).toQColor());
    p.drawRoundedRect(g.fill, std::min(r, g.fill.width() / 2), r);
    p.fillRect(g.tick, Theme::textDim.resolve());
    p.setBrush(Theme::accent.toQColor());
    p.drawEllipse(g.marker);

    const QFont font = low_end_caption_font();
    p.setFont(font);
    p.setPen(Theme::textDim.resolve());
    const QRectF caption(0, TRACK_AREA_HEIGHT + LOW_END_SPACING, width(), LOW_END_CAPTION_HEIGHT);
    kit::drawKeptText(p, caption, Qt::AlignLeft | Qt::AlignVCenter, lowLabel_);
    kit::drawKeptText(p, caption, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("NEUTRAL"));
    kit::drawKeptText(p, caption, Qt::AlignRight | Qt::AlignVCenter, highLabel_);
}

}  // namespace velmar::ui::viz
