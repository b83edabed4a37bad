#pragma once
// The Stems card's own capsule button (the processing pill, the monitor and recheck pills, the
// footer's dismiss buttons) and the colour helpers the card and its footer share. Main thread only.
#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/studio/stems/stems_rules.h"

namespace velmar::ui::studio::stems {

// The kit's fixed colours (one value for both schemes) and its adaptive ones, at an opacity.
inline kit::AdaptiveColor same(const kit::Rgba& color) { return {color, color}; }
inline kit::AdaptiveColor fade(const kit::Rgba& color, double alpha) { return same(color.withAlpha(color.a * alpha)); }
inline kit::AdaptiveColor fade(const kit::AdaptiveColor& color, double alpha) {
    return {color.dark.withAlpha(color.dark.a * alpha), color.light.withAlpha(color.light.a * alpha)};
}

// A plain button that draws a capsule (or circle) with symbols and a text, in one colour.
class CapsuleButton final : public QAbstractButton {
public:
    CapsuleButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    QString symbol;
    QString label;
    kit::AdaptiveColor ink = kit::Theme::textPrimary;
    kit::AdaptiveColor fill = kit::Theme::lift(0.05);
    kit::AdaptiveColor border = kit::Theme::stroke;
    double symbolSize = 11.0;
    double fontSize = 11.0;
    bool round = false;
    double drawnOpacity = 1.0;
    int badge = 0;
    kit::AdaptiveColor badgeFill = fade(kit::Theme::positive, 0.28);
    bool chevron = false;
    bool chevronDown = false;
    kit::AdaptiveColor chevronInk = kit::Theme::textDim;

    QSize sizeHint() const override {
        if (round) return {22, 22};
        const QFontMetricsF fm(kit::kitFont(fontSize, QFont::Bold));
        double width = 18.0;
        if (!symbol.isEmpty()) width += symbolSize + (label.isEmpty() ? 0 : 5);
        width += fm.horizontalAdvance(label);
        if (badge > 0) width += 5 + std::max(14.0, fm.horizontalAdvance(QString::number(badge)) + 6);
        if (chevron) width += 5 + 8;
        return {int(std::ceil(width)), 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? drawnOpacity : std::min(drawnOpacity, RESET_OFF_OPACITY));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = r.height() / 2;
        p.setPen(QPen(border.resolve(), 1.0));
        p.setBrush(fill.resolve());
        p.drawRoundedRect(r, radius, radius);
        if (round) {
            kit::Glyphs::paint(p, QRectF(r.center() - QPointF(symbolSize / 2, symbolSize / 2), QSizeF(symbolSize, symbolSize)),
                               symbol, ink.resolve());
            return;
        }
        double x = 9.0;
        if (!symbol.isEmpty()) {
            kit::Glyphs::paint(p, QRectF(x, (height() - symbolSize) / 2, symbolSize, symbolSize), symbol, ink.resolve());
            x += symbolSize + 5;
        }
        const QFont font = kit::kitFont(fontSize, QFont::Bold);
        p.setFont(font);
        p.setPen(ink.resolve());
        const QFontMetricsF fm(font);
        if (!label.isEmpty()) {
            p.drawText(QRectF(x, 0, fm.horizontalAdvance(label) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
            x += fm.horizontalAdvance(label) + 5;
        }
        if (badge > 0) {
            const QString n = QString::number(badge);
            const QRectF b(x, 6, std::max(14.0, fm.horizontalAdvance(n) + 6), height() - 12);
            p.setPen(Qt::NoPen);
            p.setBrush(badgeFill.resolve());
            p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
            p.setFont(kit::kitFont(9, QFont::Black));
            p.setPen(kit::Theme::textPrimary.resolve());
            p.drawText(b, Qt::AlignCenter, n);
            x = b.right() + 5;
        }
        if (chevron) {
            p.save();
            p.translate(x + 4, height() / 2.0);
            if (!chevronDown) p.rotate(-90);
            kit::Glyphs::paint(p, QRectF(-4, -4, 8, 8), QStringLiteral("chevron.down"), chevronInk.resolve());
            p.restore();
        }
    }
};

}  // namespace velmar::ui::studio::stems
