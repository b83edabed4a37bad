#include "ui/studio/stems/stem_editor_chips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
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

QColor mixedChipColor(const QColor& from, const QColor& to, double t) {
    const auto at = [t](float a, float b) { return a + float(t) * (b - a); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()),
                            at(from.alphaF(), to.alphaF()));
}

// The look's fill (its gradient or its colour), drawn at `opacity`.
void paintChipFill(QPainter& p, const QRectF& r, double radius, const StemChipLook& look, double opacity) {
    if (opacity <= 0.0 || (!look.gradient && !look.fill)) return;
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.setPen(Qt::NoPen);
    if (look.gradient) {
        QLinearGradient fill(r.topLeft(), r.topRight());
        fill.setColorAt(0.0, Theme::accentStart.toQColor());
        fill.setColorAt(0.5, Theme::accentMid.toQColor());
        fill.setColorAt(1.0, Theme::accentEnd.toQColor());
        p.setBrush(fill);
    } else {
        p.setBrush(look.fill->resolve());
    }
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

// The chip as assistive technology sees it: a button with its value, selected while checked (the
// selected tab).
class StemChipAccessible final : public QAccessibleWidget {
public:
    explicit StemChipAccessible(StemEditorChip* chip) : QAccessibleWidget(chip, QAccessible::Button) {}
    StemEditorChip* chip() const { return static_cast<StemEditorChip*>(object()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return chip()->accessibleValue();
        if (t == QAccessible::Name && chip()->accessibleName().isEmpty()) return chip()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (chip()->isCheckable()) {
            state.checkable = true;
            state.checked = chip()->isChecked();
            state.selected = chip()->isChecked();
        }
        return state;
    }
};

QAccessibleInterface* stemChipAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(StemEditorChip::staticMetaObject.className()) && object && object->isWidgetType())
        return new StemChipAccessible(static_cast<StemEditorChip*>(object));
    return nullptr;
}

}  // namespace

StemEditorChip::StemEditorChip(QWidget* parent) : QAbstractButton(parent), blend_([this](double) { update(); }, 1.0) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(stemChipAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    look_.font = kit::kitFont(Theme::Typography::control);
    look_.trailingFont = look_.font;
}

void StemEditorChip::setLook(const StemChipLook& look) {
    if (look == look_) return;
    blend_.jumpTo(1.0);
    from_ = look;
    look_ = look;
    setText(look.label);
    setAccessibleName(look.label);
    updateGeometry();
    update();
}

void StemEditorChip::setLook(const StemChipLook& look, const kit::MotionToken& motion) {
    if (look == look_) return;
    from_ = look_;
    look_ = look;
    blend_.jumpTo(0.0);
    blend_.animateTo(1.0, motion);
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
    const double t = std::clamp(blend_.value(), 0.0, 1.0);
    paintChipFill(p, r, radius, from_, 1.0 - t);
    paintChipFill(p, r, radius, look_, t);
    const auto blended = [t](const kit::AdaptiveColor& from, const kit::AdaptiveColor& to) {
        return t >= 1.0 ? to.resolve() : mixedChipColor(from.resolve(), to.resolve(), t);
    };
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(blended(from_.border, look_.border), 1.0));
    p.drawRoundedRect(r, radius, radius);
    const QColor ink = blended(from_.ink, look_.ink);
    double x = look_.padX;
    if (!look_.symbol.isEmpty()) {
        kit::Glyphs::paint(p, QRectF(x, (height() - look_.symbolSize) / 2, look_.symbolSize, look_.symbolSize),
                           look_.symbol, ink);
        x += look_.symbolSize + look_.spacing;
    }
    if (!look_.label.isEmpty()) {
        const QFont font = trackedChipFont(look_.font, look_.tracking);
        p.setFont(font);
        p.setPen(ink);
        const double w = QFontMetricsF(font).horizontalAdvance(look_.label);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, look_.label);
        x += w + look_.spacing;
    }
    if (!look_.trailing.isEmpty()) {
        p.setFont(look_.trailingFont);
        p.setPen(blended(from_.trailingInk, look_.trailingInk));
        const double w = QFontMetricsF(look_.trailingFont).horizontalAdvance(look_.trailing);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, look_.trailing);
        x += w + look_.spacing;
    }
    if (look_.dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(blended(from_.dotInk, look_.dotInk));
        p.drawEllipse(QRectF(x, (height() - 5) / 2.0, 5, 5));
    }
}

}  // namespace velmar::ui::studio::stems
