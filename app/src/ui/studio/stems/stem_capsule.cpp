#include "ui/studio/stems/stem_capsule.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"

namespace velmar::ui::studio::stems {

namespace {
constexpr double GAP = 5.0;
constexpr double SPINNER = 11.0;
}  // namespace

StemCapsule::StemCapsule(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QFont StemCapsule::font() const {
    QFont f = kit::kitFont(look_.fontSize, look_.weight);
    if (look_.tracking != 0.0) f.setLetterSpacing(QFont::AbsoluteSpacing, look_.tracking);
    return f;
}

double StemCapsule::textWidth() const {
    return look_.monoDigits ? kit::tabularWidth(look_.text, font()) : QFontMetricsF(font()).horizontalAdvance(look_.text);
}

void StemCapsule::setLook(const Look& look) {
    if (look == look_ && (spinner_ != nullptr) == look.spinner) return;
    const bool resized = look.text != look_.text || look.symbol != look_.symbol || look.round != look_.round ||
                         look.spinner != look_.spinner || look.minWidth != look_.minWidth;
    look_ = look;
    setAccessibleName(look_.text.isEmpty() ? look_.symbol : look_.text);
    if (look_.spinner && !spinner_) {
        spinner_ = new kit::Spinner(SPINNER, this);
        spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
        spinner_->show();
    } else if (!look_.spinner && spinner_) {
        delete spinner_;
        spinner_ = nullptr;
    }
    if (resized) updateGeometry();
    resizeEvent(nullptr);
    update();
}

QSize StemCapsule::sizeHint() const {
    if (look_.round) return {int(look_.roundSize), int(look_.roundSize)};
    const QFontMetricsF fm(font());
    double width = 2 * look_.padX + textWidth();
    if (look_.spinner) width += SPINNER + (look_.text.isEmpty() ? 0 : GAP);
    else if (!look_.symbol.isEmpty()) width += look_.symbolSize + (look_.text.isEmpty() ? 0 : GAP);
    width = std::max(width, look_.minWidth);
    const double height = std::max(fm.height(), look_.symbolSize) + 2 * look_.padY;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void StemCapsule::resizeEvent(QResizeEvent*) {
    if (!spinner_) return;
    const double contentW = sizeHint().width() - 2 * look_.padX;
    const double left = std::max(look_.padX, (width() - contentW) / 2);
    spinner_->setGeometry(int(left), int((height() - SPINNER) / 2), int(SPINNER), int(SPINNER));
}

void StemCapsule::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look_.opacity);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    if (look_.accentGradient) {
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0.0, kit::Theme::accentStart.toQColor());
        g.setColorAt(0.5, kit::Theme::accentMid.toQColor());
        g.setColorAt(1.0, kit::Theme::accentEnd.toQColor());
        p.setBrush(g);
        p.setPen(Qt::NoPen);
    } else {
        p.setBrush(look_.fill.resolve());
        p.setPen(QPen(look_.border.resolve(), 1.0));
    }
    if (look_.round) p.drawEllipse(r);
    else p.drawRoundedRect(r, radius, radius);
    const QColor ink = look_.ink.resolve();
    if (look_.round) {
        const double s = look_.symbolSize;
        kit::Glyphs::paint(p, QRectF(r.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), look_.symbol, ink);
        return;
    }
    const QFont f = font();
    double contentW = textWidth();
    const bool lead = look_.spinner || !look_.symbol.isEmpty();
    const double leadW = look_.spinner ? SPINNER : look_.symbolSize;
    if (lead) contentW += leadW + (look_.text.isEmpty() ? 0 : GAP);
    double x = std::max(look_.padX, (width() - contentW) / 2);
    if (lead) {
        if (!look_.spinner)
            kit::Glyphs::paint(p, QRectF(x, (height() - leadW) / 2, leadW, leadW), look_.symbol, ink);
        x += leadW + GAP;
    }
    p.setPen(ink);
    if (look_.monoDigits) {
        kit::drawTabularText(p, QRectF(x, 0, width() - x, height()), look_.text, f, Qt::AlignLeft);
        return;
    }
    p.setFont(f);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, look_.text);
}

}  // namespace velmar::ui::studio::stems
