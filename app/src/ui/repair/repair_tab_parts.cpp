#include "ui/repair/repair_tab_parts.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/theme_state.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;

RepairTabCard::RepairTabCard(QWidget* parent, double lift, double radius)
    : QWidget(parent), lift_(lift), radius_(radius) {
    kit::repaintOnThemeChange(this);
}

void RepairTabCard::setOutline(const std::optional<kit::AdaptiveColor>& outline) {
    if (outline == outline_) return;
    outline_ = outline;
    update();
}

void RepairTabCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(Theme::lift(lift_).resolve());
    painter.drawRoundedRect(shape, radius_, radius_);
    if (outline_) {
        painter.setPen(QPen(outline_->resolve(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape, radius_, radius_);
    }
}

RepairTabDivider::RepairTabDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    kit::repaintOnThemeChange(this);
}

void RepairTabDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::stroke.resolve());
}

RepairTabDot::RepairTabDot(const kit::AdaptiveColor& color, double diameter, QWidget* parent)
    : QWidget(parent), color_(color) {
    setFixedSize(int(diameter), int(diameter));
    kit::repaintOnThemeChange(this);
}

void RepairTabDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_.resolve());
    painter.drawEllipse(QRectF(rect()));
}

TextLabel* repairTabSectionLabel(const QString& text, QWidget* parent) {
    auto* label = new TextLabel(text, kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

RepairTabStat::RepairTabStat(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = new TextLabel(label, kitFont(8, QFont::Black), Theme::textDim, this);
    title->setTracking(0.6);
    value_ = new TextLabel(QString(), kitFont(13, QFont::Black), Theme::textPrimary, this);
    value_->setTabularDigits(true);
    column->addWidget(title);
    column->addWidget(value_);
}

void RepairTabStat::setValue(const QString& value, const kit::AdaptiveColor& color) {
    value_->setText(value);
    value_->setColor(color);
}

void RepairAutoStart::check() {
    const std::optional<std::string> path = probe_.path();
    if (!path) return;  // no working source: nothing to measure
    if (started_ && startedFor_ == path) return;
    if (probe_.current() || probe_.running()) return;
    started_ = true;
    startedFor_ = path;
    probe_.start();
}

}  // namespace velmar::ui::repair
