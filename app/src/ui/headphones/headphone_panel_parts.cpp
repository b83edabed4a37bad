#include "ui/headphones/headphone_panel_parts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::headphones {

using kit::Theme;

HeadphoneModuleCard::HeadphoneModuleCard(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    kit::repaintOnThemeChange(this);
}

void HeadphoneModuleCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(card, Theme::moduleFill.resolve());
}

HeadphoneDivider::HeadphoneDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    kit::repaintOnThemeChange(this);
}

void HeadphoneDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::stroke.resolve());
}

HeadphoneTextButton::HeadphoneTextButton(const QString& title, QWidget* parent) : kit::KitButtonBase(parent) {
    setText(title);
    setAccessibleName(title);
    setButtonStyle(kit::PlainButtonStyle{});
    kit::repaintOnThemeChange(this);
}

QSizeF HeadphoneTextButton::contentSize() const {
    const QFontMetricsF metrics(kit::kitFont(11, QFont::Normal));
    return {std::ceil(metrics.horizontalAdvance(text())) + 2, std::ceil(metrics.height())};
}

void HeadphoneTextButton::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setFont(kit::kitFont(11, QFont::Normal));
    painter.setPen(Theme::accent.toQColor());
    painter.drawText(rect, Qt::AlignCenter, text());
}

HeadphoneMenuButton::HeadphoneMenuButton(QWidget* parent) : kit::KitButtonBase(parent) {
    setButtonStyle(kit::PlainButtonStyle{});
    kit::repaintOnThemeChange(this);
}

void HeadphoneMenuButton::setTitle(const QString& title) {
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void HeadphoneMenuButton::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    update();
}

void HeadphoneMenuButton::setTitleWeight(QFont::Weight weight) {
    weight_ = weight;
    updateGeometry();
    update();
}

QSizeF HeadphoneMenuButton::contentSize() const {
    const QFontMetricsF metrics(kit::kitFont(10, weight_));
    const double width = 12 + 5 + metrics.horizontalAdvance(text()) + 12;
    return {std::min(MAX_WIDTH, std::ceil(width)), std::ceil(metrics.height()) + 6};
}

void HeadphoneMenuButton::paintContent(QPainter& painter, const QRectF& rect) {
    const QFont font = kit::kitFont(10, weight_);
    const QFontMetricsF metrics(font);
    const QColor ink = Theme::textPrimary.resolve();
    kit::Glyphs::paint(painter, QRectF(rect.left(), rect.center().y() - 6, 12, 12), symbol_, ink);
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF title(rect.left() + 17, rect.top(), rect.width() - 17 - 12, rect.height());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text(), Qt::ElideRight, title.width()));
    kit::Glyphs::paint(painter, QRectF(rect.right() - 9, rect.center().y() - 4, 8, 8), QStringLiteral("chevron.down"),
                       Theme::textSecondary.resolve());
}

}  // namespace velmar::ui::headphones
