#include "ui/stem_repair/stem_editor_pieces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::stems {

using kit::Theme;

StemCapsuleButton::StemCapsuleButton(const QString& text, double hPad, double vPad, QWidget* parent)
    : QAbstractButton(parent), hPad_(hPad), vPad_(vPad) {
    setText(text);
    setAccessibleName(text);
    setFont(kit::kitFont(Theme::Typography::control));
    setCursor(Qt::PointingHandCursor);
    kit::repaintOnThemeChange(this);
}

QSize StemCapsuleButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 2 * hPad_ + 2)),
            int(std::ceil(metrics.height() + 2 * vPad_ + 2))};
}

void StemCapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(body, body.height() / 2, body.height() / 2);
    painter.fillPath(capsule, Theme::lift(0.05).resolve());
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.drawPath(capsule);
    painter.setFont(font());
    QColor ink = Theme::textSecondary.resolve();
    if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.45f);
    painter.setPen(ink);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

StemPlainSymbolButton::StemPlainSymbolButton(const QString& text, const QString& symbol, double sizePt, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), sizePt_(sizePt) {
    setText(text);
    setAccessibleName(text);
    setFont(kit::kitFont(sizePt, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    kit::repaintOnThemeChange(this);
}

QSize StemPlainSymbolButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(sizePt_ + 4 + metrics.horizontalAdvance(text()) + 4)), int(std::ceil(metrics.height() + 4))};
}

void StemPlainSymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = Theme::textSecondary.resolve();
    if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.45f);
    if (isDown()) ink.setAlphaF(ink.alphaF() * 0.7f);
    const double h = height();
    const QRectF glyph(2, (h - sizePt_) / 2, sizePt_, sizePt_);
    kit::Glyphs::paint(painter, glyph, symbol_, ink);
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(QRectF(glyph.right() + 4, 0, width() - glyph.right() - 4, h), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

}  // namespace velmar::ui::stems
