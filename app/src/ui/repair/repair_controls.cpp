#include "ui/repair/repair_controls.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/repair/repair_panel_rules.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::Theme;

namespace {

constexpr double REPAIR_CONTROLS_SPINNER = 10.0;

QFont repair_controls_title_font(const RepairButtonLook& look) { return kitFont(look.titleSize, look.titleWeight); }

double repair_controls_lead_width(const RepairButtonLook& look) {
    if (look.spinner) return REPAIR_CONTROLS_SPINNER;
    return look.symbol.isEmpty() ? 0.0 : look.symbolSize + 1.0;
}

QPainterPath repair_controls_shape(const QRectF& rect, double radius) {
    QPainterPath path;
    const double r = radius < 0 ? rect.height() / 2 : radius;
    path.addRoundedRect(rect, r, r);
    return path;
}

}  // namespace

RepairButton::RepairButton(const RepairButtonLook& look, QWidget* parent) : KitButtonBase(parent) {
    setButtonStyle(kit::PlainButtonStyle{});
    setKeyboardFocusable(true);
    kit::repaintOnThemeChange(this);
    setLook(look);
}

void RepairButton::setLook(const RepairButtonLook& look) {
    const bool resize = look.title != look_.title || look.symbol != look_.symbol || look.height != look_.height ||
                        look.spinner != look_.spinner || look.titleSize != look_.titleSize;
    look_ = look;
    setAccessibleName(look_.title);
    setSizePolicy(look_.stretch || look_.leading ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (look_.spinner && !spinner_) spinner_ = new kit::Spinner(REPAIR_CONTROLS_SPINNER, this);
    if (spinner_) spinner_->setVisible(look_.spinner);
    placeSpinner();
    if (resize) updateGeometry();
    update();
}

QSizeF RepairButton::contentSize() const {
    const QFontMetricsF metrics(repair_controls_title_font(look_));
    const double lead = repair_controls_lead_width(look_);
    double width = look_.padX * 2 + metrics.horizontalAdvance(look_.title);
    if (lead > 0) width += lead + (look_.title.isEmpty() ? 0.0 : look_.spacing);
    if (look_.leading) width += 16;
    return {width, look_.height};
}

void RepairButton::resizeEvent(QResizeEvent* event) {
    KitButtonBase::resizeEvent(event);
    placeSpinner();
}

void RepairButton::placeSpinner() {
    if (!spinner_ || !look_.spinner) return;
    const QRectF content = contentRect();
    const QFontMetricsF metrics(repair_controls_title_font(look_));
    const double inner = REPAIR_CONTROLS_SPINNER + look_.spacing + metrics.horizontalAdvance(look_.title);
    const double left = look_.leading ? content.left() + look_.padX : content.center().x() - inner / 2;
    spinner_->setGeometry(QRect(int(left), int(content.center().y() - REPAIR_CONTROLS_SPINNER / 2),
                                int(REPAIR_CONTROLS_SPINNER), int(REPAIR_CONTROLS_SPINNER)));
}

void RepairButton::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = repair_controls_shape(shape, look_.radius);
    if (look_.shadow) {
        painter.save();
        painter.translate(0, 2);
        painter.fillPath(path, Theme::shadowSoft.resolve());
        painter.restore();
    }
    switch (look_.fill) {
    case RepairButtonLook::Fill::none: break;
    case RepairButtonLook::Fill::solid: painter.fillPath(path, look_.fillFrom.resolve()); break;
    case RepairButtonLook::Fill::horizontalGradient:
    case RepairButtonLook::Fill::verticalGradient: {
        const bool across = look_.fill == RepairButtonLook::Fill::horizontalGradient;
        QLinearGradient gradient(shape.topLeft(), across ? shape.topRight() : shape.bottomLeft());
        gradient.setColorAt(0, look_.fillFrom.resolve());
        gradient.setColorAt(1, look_.fillTo.resolve());
        painter.fillPath(path, gradient);
        break;
    }
    }
    if (look_.border) {
        painter.setPen(QPen(look_.border->resolve(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    const QColor ink = look_.ink.resolve();
    const QFont font = repair_controls_title_font(look_);
    const QFontMetricsF metrics(font);
    const double lead = repair_controls_lead_width(look_);
    const double titleWidth = metrics.horizontalAdvance(look_.title);
    const double inner = lead + (lead > 0 && !look_.title.isEmpty() ? look_.spacing : 0.0) + titleWidth;
    double x = look_.leading ? rect.left() + look_.padX : rect.center().x() - inner / 2;
    if (!look_.spinner && !look_.symbol.isEmpty()) {
        kit::Glyphs::paint(painter, QRectF(x, rect.center().y() - look_.symbolSize / 2, look_.symbolSize, look_.symbolSize),
                           look_.symbol, ink);
    }
    if (lead > 0) x += lead + look_.spacing;
    painter.setFont(font);
    painter.setPen(ink);
    const double available = rect.right() - x - (look_.leading ? look_.padX + 12 : 0.0);
    painter.drawText(QRectF(x, rect.top(), std::max(available, titleWidth), rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(look_.title, Qt::ElideRight, available));
    if (look_.leading && look_.mark != RepairButtonLook::Mark::none) {
        const double right = rect.right() - look_.padX;
        if (look_.mark == RepairButtonLook::Mark::dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(QRectF(right - 5, rect.center().y() - 2.5, 5, 5));
        } else {
            kit::Glyphs::paint(painter, QRectF(right - 11, rect.center().y() - 5.5, 11, 11),
                               QStringLiteral("speaker.wave.2.fill"), ink);
        }
    }
    if (look_.statusDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look_.statusDot->resolve());
        painter.drawEllipse(QRectF(rect.right() - 4 - 5, rect.top() + 4, 5, 5));
    }
}

RepairButtonLook repairRegionPillLook(const QString& title, const QString& icon) {
    RepairButtonLook look;
    look.symbol = icon;
    look.symbolSize = 9;
    look.title = title;
    look.titleSize = 10;
    look.ink = Theme::textSecondary;
    look.fill = RepairButtonLook::Fill::solid;
    look.fillFrom = Theme::lift(0.05);
    look.border = Theme::stroke;
    look.height = 24;
    look.padX = 9;
    look.spacing = 4;
    return look;
}

RepairButtonLook repairScopeButtonLook(const QString& title, const QString& icon, bool active) {
    RepairButtonLook look;
    look.symbol = active ? QStringLiteral("checkmark.circle.fill") : icon;
    look.symbolSize = 9;
    look.title = title;
    look.ink = active ? Theme::textPrimary : Theme::textSecondary;
    if (active) {
        look.fill = RepairButtonLook::Fill::horizontalGradient;
        look.fillFrom = look.fillTo = repairFixed(Theme::accent.withAlpha(0.2));
    } else {
        look.fill = RepairButtonLook::Fill::solid;
        look.fillFrom = Theme::lift(0.05);
        look.border = Theme::stroke;
    }
    look.height = 26;
    look.padX = 10;
    look.selected = active;
    return look;
}

RepairButtonLook repairHeaderActionLook(const QString& title, const QString& icon, const kit::AdaptiveColor& tint,
                                        bool emphasis) {
    RepairButtonLook look;
    look.symbol = icon;
    look.title = title;
    look.ink = emphasis ? tint : repairFaded(Theme::textPrimary, 0.88);
    if (emphasis) {
        look.fill = RepairButtonLook::Fill::solid;
        look.fillFrom = repairFaded(tint, 0.14);
        look.border = repairFaded(tint, 0.4);
    } else {
        look.fill = RepairButtonLook::Fill::verticalGradient;
        look.fillFrom = Theme::lift(0.1);
        look.fillTo = Theme::lift(0.04);
        look.border = Theme::lift(0.14);
    }
    look.height = 28;
    look.padX = 11;
    look.shadow = true;
    return look;
}

RepairRegionPill::RepairRegionPill(const QString& title, const QString& icon, QWidget* parent)
    : RepairButton(repairRegionPillLook(title, icon), parent) {
    setObjectName(QStringLiteral("repairRegionPill"));
}

RepairStatusChip::RepairStatusChip(const QString& text, const kit::AdaptiveColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);
}

QSize RepairStatusChip::sizeHint() const {
    const QFontMetricsF metrics(kitFont(9, QFont::Black));
    return {int(std::ceil(metrics.horizontalAdvance(text_) + 16)), int(std::ceil(metrics.height() + 6))};
}

void RepairStatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = repair_controls_shape(shape, -1);
    painter.fillPath(path, repairFaded(color_, 0.12).resolve());
    painter.setPen(QPen(repairFaded(color_, 0.32).resolve(), 1.0));
    painter.drawPath(path);
    painter.setFont(kitFont(9, QFont::Black));
    painter.setPen(color_.resolve());
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

RepairTrack::RepairTrack(const kit::AdaptiveColor& fill, const kit::AdaptiveColor& border, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border) {
    kit::repaintOnThemeChange(this);
}

void RepairTrack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = repair_controls_shape(shape, -1);
    painter.fillPath(path, fill_.resolve());
    painter.setPen(QPen(border_.resolve(), 1.0));
    painter.drawPath(path);
}

}  // namespace velmar::ui::repair
