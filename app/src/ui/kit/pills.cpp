#include "ui/kit/pills.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/popover.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::kit {

namespace {

void pills_stroke_inside(QPainter& painter, const QRectF& shape, double radius, const QColor& color, double width) {
    if (width <= 0) return;
    const double half = width / 2.0;
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    const double r = std::max(0.0, radius - half);
    painter.drawRoundedRect(shape.adjusted(half, half, -half, -half), r, r);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pills

PillButton::PillButton(const QString& label, QWidget* parent)
    : KitButtonBase(parent), label_(label), tint_([this](double) { update(); }) {
    setButtonStyle(QuietChipButtonStyle{});
    setRingRoom(0);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PillButton::setSelected(bool selected, const MotionToken& motion) {
    if (selected == selected_) return;
    selected_ = selected;
    tint_.animateTo(selected ? 1.0 : 0.0, motion);
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

FittedText PillButton::fitted() const {
    return fitText(label_, kitFont(Theme::Typography::action), std::max(0.0, contentRect().width() - 8.0), MINIMUM_SCALE);
}

double PillButton::borderWidth() const {
    if (!selected_) return 0.0;
    return chipBorderWidth(ThemeState::instance().increasedContrast());
}

QSize PillButton::minimumSizeHint() const { return {24, sizeHint().height()}; }

QSizeF PillButton::contentSize() const {
    const QFont font = kitFont(Theme::Typography::action);
    const QFontMetricsF metrics(font);
    return {std::ceil(metrics.horizontalAdvance(label_)) + 8.0, std::ceil(metrics.height()) + 16.0};
}

void PillButton::paintContent(QPainter& painter, const QRectF& rect) {
    const double tint = std::clamp(tint_.value(), 0.0, 1.0);
    if (tint > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent.withAlpha(0.2 * tint).toQColor());
        painter.drawRoundedRect(rect, 8, 8);
        pills_stroke_inside(painter, rect, 8, Theme::accent.withAlpha(0.55 * tint).toQColor(),
                            chipBorderWidth(ThemeState::instance().increasedContrast()));
    }
    const FittedText text = fitted();
    painter.setPen(Theme::textPrimary.resolve());
    painter.setFont(text.font);
    painter.drawText(rect, Qt::AlignCenter, text.text);
}

PillSelector::PillSelector(std::vector<Option> options, const QVariant& selection, double spacing,
                           OptionTooltip optionTooltip, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(selection) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(TRACK_INSET, TRACK_INSET, TRACK_INSET, TRACK_INSET);
    row->setSpacing(int(std::lround(spacing)));
    for (const Option& option : options_) {
        auto* pill = new PillButton(option.label, this);
        if (optionTooltip) tipIfPresent(pill, optionTooltip(option.value));
        const QVariant value = option.value;
        connect(pill, &QAbstractButton::clicked, this, [this, value] {
            select(value, Motion::soft);
            emit selectionChanged(value);
        });
        row->addWidget(pill, 1);
        pills_.push_back(pill);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSelection(selection);
    for (PillButton* pill : pills_) pill->settleTint();
    repaintOnThemeChange(this);
}

void PillSelector::setSelection(const QVariant& selection) { select(selection, Motion::micro); }

QSize PillSelector::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (pills_.empty()) return hint;
    int widest = 0;
    for (const PillButton* pill : pills_) widest = std::max(widest, pill->sizeHint().width());
    const QMargins margins = layout()->contentsMargins();
    const int count = static_cast<int>(pills_.size());
    hint.setWidth(margins.left() + margins.right() + layout()->spacing() * (count - 1) + widest * count);
    return hint;
}

void PillSelector::select(const QVariant& selection, const MotionToken& motion) {
    selection_ = selection;
    for (size_t i = 0; i < pills_.size(); ++i) pills_[i]->setSelected(options_[i].value == selection_, motion);
}

int PillSelector::selectedIndex() const {
    for (size_t i = 0; i < options_.size(); ++i) {
        if (options_[i].value == selection_) return static_cast<int>(i);
    }
    return -1;
}

double PillSelector::trackBorderWidth() const { return chipBorderWidth(ThemeState::instance().increasedContrast()); }

void PillSelector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::sink(0.2).resolve());
    painter.drawRoundedRect(track, TRACK_RADIUS, TRACK_RADIUS);
    pills_stroke_inside(painter, track, TRACK_RADIUS, Theme::hairline.resolve(), trackBorderWidth());
}

// ---------------------------------------------------------------------------------------------
// Info dot

InfoDot::InfoDot(const QString& title, const QStringList& lines, QWidget* parent)
    : KitButtonBase(parent), title_(title), lines_(lines) {
    setButtonStyle(PlainButtonStyle{});
    setAccessibleName(tr("About %1").arg(title));
    setAccessibleDescription(tr("Shows how these controls work together."));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(INSET, INSET, INSET, INSET);
    column->setSpacing(8);
    auto* heading = new TextLabel(title, kitFont(Theme::Typography::control), Theme::textPrimary, content);
    heading->setTracking(0.5);
    heading->setWrapping(true);
    column->addWidget(heading);
    for (const QString& line : lines) {
        auto* paragraph = new TextLabel(line, kitFont(Theme::Typography::supporting), Theme::textSecondary, content);
        paragraph->setWrapping(true);
        column->addWidget(paragraph);
    }
    content->setFixedWidth(int(TEXT_WIDTH) + 2 * INSET);
    popover_ = new Popover(this, content);
    connect(popover_, &Popover::dismissed, this, [this] {
        if (!shown_) return;
        shown_ = false;
        QAccessibleValueChangeEvent event(this, accessibleValue());
        QAccessible::updateAccessibility(&event);
    });
    connect(this, &QAbstractButton::clicked, this, [this] { setShown(!shown_); });
}

void InfoDot::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (shown) popover_->open();
    else popover_->dismiss();
    QAccessibleValueChangeEvent event(this, accessibleValue());
    QAccessible::updateAccessibility(&event);
}

bool InfoDot::hitButton(const QPoint& pos) const {
    const QPointF offset = QPointF(pos) + QPointF(0.5, 0.5) - contentRect().center();
    return std::hypot(offset.x(), offset.y()) <= HIT_DIAMETER / 2;
}

QString InfoDot::accessibleValue() const { return shown_ ? tr("Open") : tr("Closed"); }

QSizeF InfoDot::contentSize() const {
    const double side = std::ceil(SYMBOL * 1.8);
    return {side, side};
}

void InfoDot::paintContent(QPainter& painter, const QRectF& rect) {
    Glyphs::paint(painter, QRectF(rect.center().x() - SYMBOL / 2, rect.center().y() - SYMBOL / 2, SYMBOL, SYMBOL),
                  QStringLiteral("info.circle"), Theme::textDim.resolve());
}

}  // namespace velmar::ui::kit
