#include "ui/studio/stems/stem_editor_chips.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"

namespace velmar::ui::studio::stems {

using kit::Theme;

namespace {

QFont trackedChipFont(QFont font, double tracking) {
    if (tracking != 0.0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

}  // namespace

StemEditorChip::StemEditorChip(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    look_.font = kit::kitFont(Theme::Typography::control);
    look_.trailingFont = look_.font;
}

void StemEditorChip::setLook(const StemChipLook& look) {
    look_ = look;
    setText(look.label);
    setAccessibleName(look.label);
    updateGeometry();
    update();
}

void StemEditorChip::setBadge(bool badge) {
    setAttribute(Qt::WA_TransparentForMouseEvents, badge);
    setFocusPolicy(badge ? Qt::NoFocus : Qt::TabFocus);
    if (badge) unsetCursor();
}

QSize StemEditorChip::sizeHint() const {
    const QFontMetricsF fm(trackedChipFont(look_.font, look_.tracking));
    double width = 2 * look_.padX;
    double height = fm.height();
    int parts = 0;
    if (!look_.symbol.isEmpty()) width += look_.symbolSize, ++parts, height = std::max(height, look_.symbolSize);
    if (!look_.label.isEmpty()) width += fm.horizontalAdvance(look_.label), ++parts;
    if (!look_.trailing.isEmpty()) width += QFontMetricsF(look_.trailingFont).horizontalAdvance(look_.trailing), ++parts;
    if (look_.dot) width += 5, ++parts;
    if (parts > 1) width += look_.spacing * (parts - 1);
    return {int(std::ceil(width + 1)), int(std::ceil(height + 2 * look_.padY))};
}

void StemEditorChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    if (look_.gradient) {
        QLinearGradient fill(r.topLeft(), r.topRight());
        fill.setColorAt(0.0, Theme::accentStart.toQColor());
        fill.setColorAt(0.5, Theme::accentMid.toQColor());
        fill.setColorAt(1.0, Theme::accentEnd.toQColor());
        p.setBrush(fill);
    } else if (look_.fill) {
        p.setBrush(look_.fill->resolve());
    } else {
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(QPen(look_.border.resolve(), 1.0));
    p.drawRoundedRect(r, radius, radius);
    double x = look_.padX;
    if (!look_.symbol.isEmpty()) {
        kit::Glyphs::paint(p, QRectF(x, (height() - look_.symbolSize) / 2, look_.symbolSize, look_.symbolSize),
                           look_.symbol, look_.ink.resolve());
        x += look_.symbolSize + look_.spacing;
    }
    if (!look_.label.isEmpty()) {
        const QFont font = trackedChipFont(look_.font, look_.tracking);
        p.setFont(font);
        p.setPen(look_.ink.resolve());
        const double w = QFontMetricsF(font).horizontalAdvance(look_.label);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, look_.label);
        x += w + look_.spacing;
    }
    if (!look_.trailing.isEmpty()) {
        p.setFont(look_.trailingFont);
        p.setPen(look_.trailingInk.resolve());
        const double w = QFontMetricsF(look_.trailingFont).horizontalAdvance(look_.trailing);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, look_.trailing);
        x += w + look_.spacing;
    }
    if (look_.dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(look_.dotInk.resolve());
        p.drawEllipse(QRectF(x, (height() - 5) / 2.0, 5, 5));
    }
}

}  // namespace velmar::ui::studio::stems
