#include "ui/studio/chips/cleanup_toggle_chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <functional>

#include "ui/kit/text.h"

namespace velmar::ui::main {

using kit::Theme;

CleanupToggleChip::CleanupToggleChip(const QString& title, bool on, const kit::AdaptiveColor& color,
                                     const std::optional<QString>& accessibilityName, QWidget* parent)
    : kit::KitButtonBase(parent), title_(title), on_(on), color_(color) {
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(accessibilityName && !accessibilityName->isEmpty() ? *accessibilityName : title);
}

void CleanupToggleChip::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    refreshLook();
    update();
}

QString CleanupToggleChip::accessibleValue() const { return on_ ? QStringLiteral("On") : QStringLiteral("Off"); }

QFont CleanupToggleChip::titleFont() const {
    QFont font = kit::kitFont(9.0, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.75);
    return font;
}

QSizeF CleanupToggleChip::contentSize() const {
    const QFontMetricsF metrics(titleFont());
    const double text = metrics.horizontalAdvance(title_);
    const double height = std::max(DOT, metrics.height());
    return {std::ceil(PAD_X * 2 + DOT + SPACING + text), std::ceil(PAD_Y * 2 + height)};
}

void CleanupToggleChip::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = color_.resolve();
    const double radius = rect.height() / 2.0;
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = on_ ? color : Theme::moduleFill.resolve();
    if (on_) fill.setAlphaF(0.13 * color.alphaF());
    QColor border = on_ ? color : Theme::stroke.resolve();
    if (on_) border.setAlphaF(0.28 * color.alphaF());
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);

    const QRectF dot(rect.left() + PAD_X, rect.center().y() - DOT / 2.0, DOT, DOT);
    if (on_) {
        // The glow: a soft halo of the colour around the dot.
        QColor glow = color;
        glow.setAlphaF(0.35 * 0.35);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(dot.adjusted(-2.5, -2.5, 2.5, 2.5));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(on_ ? color : QColor(255, 255, 255, int(0.18 * 255)));
    painter.drawEllipse(dot);

    painter.setFont(titleFont());
    painter.setPen((on_ ? Theme::textPrimary : Theme::textDim).resolve());
    const QRectF text(dot.right() + SPACING, rect.top(), rect.right() - dot.right() - SPACING, rect.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title_);
}

CleanupToggleChip* cleanupToggleChip(const QString& title, bool on, const kit::AdaptiveColor& color,
                                     const std::optional<QString>& accessibilityName, std::function<void()> action,
                                     QWidget* parent) {
    auto* chip = new CleanupToggleChip(title, on, color, accessibilityName, parent);
    if (action) QObject::connect(chip, &QAbstractButton::clicked, chip, [action = std::move(action)] { action(); });
    return chip;
}

}  // namespace velmar::ui::main
