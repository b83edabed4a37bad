#include "ui/headphones/room_chip.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::headphones {

using kit::Theme;

RoomChip::RoomChip(RoomModel room, QWidget* parent) : kit::KitButtonBase(parent), room_(std::move(room)) {
    setObjectName(QStringLiteral("roomChip.") + QString::fromStdString(room_.id));
    setAccessibleName(roomChipAccessibleLabel(room_));
    setButtonStyle(kit::QuietChipButtonStyle{});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);
    kit::tip(this, QString::fromStdString(room_.blurb));
}

void RoomChip::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
    refreshLook();
}

QString RoomChip::symbol() const {
    return selected_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

QString RoomChip::accessibleValue() const {
    return selected_ ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

QSizeF RoomChip::contentSize() const {
    const QFontMetricsF name(kit::kitFont(Theme::Typography::control));
    const QFontMetricsF kind(kit::kitFont(10, QFont::Normal));
    // The grid column sets the width; at least the name's room.
    return {10 + 40 + 10, std::max(MIN_HEIGHT, 10 + name.height() + 5 + kind.height() + 10)};
}

void RoomChip::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath chip;
    chip.addRoundedRect(shape, RADIUS, RADIUS);
    QColor accent = Theme::accent.toQColor();
    QColor fill = accent;
    fill.setAlphaF(0.18f);
    accent.setAlphaF(0.55f);
    painter.fillPath(chip, selected_ ? fill : Theme::chipFill.resolve());
    painter.setPen(QPen(selected_ ? accent : Theme::hairline.resolve(), 1));
    painter.drawPath(chip);

    const QRectF inner = rect.adjusted(10, 10, -10, -10);
    const QFont nameFont = kit::kitFont(Theme::Typography::control);
    const QFontMetricsF nameMetrics(nameFont);
    const double glyph = 12;
    const QRectF check(inner.right() - glyph, inner.top() + (nameMetrics.height() - glyph) / 2, glyph, glyph);
    kit::Glyphs::paint(painter, check, symbol(),
                       selected_ ? Theme::accent.toQColor() : Theme::textDim.resolve());
    painter.setPen(Theme::textPrimary.resolve());
    painter.setFont(nameFont);
    const QRectF nameRect(inner.left(), inner.top(), inner.width() - glyph - 6, nameMetrics.height());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(QString::fromStdString(room_.name), Qt::ElideRight, nameRect.width()));
    const QFont kindFont = kit::kitFont(10, QFont::Normal);
    painter.setFont(kindFont);
    painter.setPen(Theme::textSecondary.resolve());
    painter.drawText(QRectF(inner.left(), nameRect.bottom() + 5, inner.width(), QFontMetricsF(kindFont).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, roomKind(room_));
}

}  // namespace velmar::ui::headphones
