#include "ui/kit/buttons.h"

#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::kit {

namespace {

ColorScheme buttons_scheme() { return ThemeState::instance().scheme(); }

QColor buttons_rgba(const Rgba& rgba, double alpha) { return rgba.withAlpha(alpha).toQColor(); }

QColor buttons_alpha(const AdaptiveColor& color, double factor) {
    QColor c = color.resolve();
    c.setAlphaF(float(c.alphaF() * factor));
    return c;
}

// A border lying wholly inside a rounded shape.
void buttons_stroke_inside(QPainter& painter, const QRectF& shape, double radius, const QBrush& brush, double width) {
    const double half = width / 2.0;
    painter.setPen(QPen(brush, width));
    painter.setBrush(Qt::NoBrush);
    const double r = std::max(0.0, radius - half);
    painter.drawRoundedRect(shape.adjusted(half, half, -half, -half), r, r);
}

// A soft shadow of a rounded shape: rings fading out to `blur` around it, moved by `offsetY`.
void buttons_soft_shadow(QPainter& painter, const QRectF& shape, double radius, QColor color, double blur, double offsetY) {
    if (color.alpha() == 0 || blur <= 0) return;
    const double base = color.alphaF();
    const int steps = 5;
    painter.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * i / steps * 0.5;
        color.setAlphaF(float(base / steps));
        painter.setBrush(color);
        painter.drawRoundedRect(shape.translated(0, offsetY).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
}

double buttons_capsule_radius(const QRectF& rect) { return std::min(rect.width(), rect.height()) / 2.0; }

double buttons_text_width(const QFont& font, const QString& text) { return std::ceil(QFontMetricsF(font).horizontalAdvance(text)); }
double buttons_line_height(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

void buttons_notify_value(QObject* object, const QString& value) {
    QAccessibleValueChangeEvent event(object, value);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

double chipBorderWidth(bool increasedContrast) { return increasedContrast ? 1.75 : 1.0; }

ButtonFeedback buttonFeedback(const KitButtonStyle& style, bool enabled, bool hovered, bool pressed, bool reduceMotion) {
    ButtonFeedback feedback;
    if (!enabled) {
        feedback.opacity = KitButtonBase::DISABLED_OPACITY;
        return feedback;
    }
    if (std::holds_alternative<QuietChipButtonStyle>(style) || std::holds_alternative<VelmarActionButtonStyle>(style)) {
        feedback.opacity = pressed ? 0.88 : 1.0;
        feedback.scale = pressed && !reduceMotion ? 0.98 : 1.0;
        if (hovered) feedback.hoverFill = std::holds_alternative<QuietChipButtonStyle>(style) ? 1.0 : 0.35;
    } else if (std::holds_alternative<VelmarUtilityButtonStyle>(style)) {
        feedback.opacity = pressed ? 0.75 : 1.0;
        if (hovered || pressed) feedback.hoverFill = 0.45;
    }
    return feedback;
}

// ---------------------------------------------------------------------------------------------
// Base

KitButtonBase::KitButtonBase(QWidget* parent)
    : QAbstractButton(parent),
      press_([this](double) { update(); }),
      hover_([this](double) { update(); }),
      ring_([this](double) { update(); }) {
    installKitAccessibility();
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::pressed, this, &KitButtonBase::refreshLook);
    connect(this, &QAbstractButton::released, this, &KitButtonBase::refreshLook);
    repaintOnThemeChange(this);
}

void KitButtonBase::setButtonStyle(const KitButtonStyle& style) {
    style_ = style;
    updateGeometry();
    refreshLook();
}

void KitButtonBase::setDisabledReason(const std::optional<QString>& reason) {
    disabledReason_ = reason;
    reasonManaged_ = true;
    applyDisabledReason();
}

void KitButtonBase::applyDisabledReason() {
    if (!reasonManaged_) return;
    const std::optional<QString> reason = isEnabled() ? std::nullopt : disabledReason_;
    const bool shows = reason && !reason->isEmpty();
    // Without a reason of its own the button leaves the hover help it was given alone.
    if (!shows && !reasonTipShown_) return;
    DisabledReasonTip::apply(this, reason);
    reasonTipShown_ = shows;
}

void KitButtonBase::setKeyboardFocusable(bool focusable) { setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus); }

QRectF KitButtonBase::contentRect() const {
    return QRectF(rect()).adjusted(ringRoom_, ringRoom_, -ringRoom_, -ringRoom_);
}

void KitButtonBase::setRingRoom(int room) {
    ringRoom_ = room;
    updateGeometry();
    update();
}

QSize KitButtonBase::sizeHint() const {
    const QSizeF content = contentSize();
    return {int(std::ceil(content.width())) + 2 * ringRoom_, int(std::ceil(content.height())) + 2 * ringRoom_};
}

double KitButtonBase::drawnOpacity() const {
    const bool reduce = ThemeState::instance().reduceMotion();
    const ButtonFeedback rest = buttonFeedback(style_, isEnabled(), hovered_, false, reduce);
    const ButtonFeedback down = buttonFeedback(style_, isEnabled(), hovered_, true, reduce);
    return rest.opacity + (down.opacity - rest.opacity) * press_.value();
}

double KitButtonBase::drawnScale() const {
    const bool reduce = ThemeState::instance().reduceMotion();
    const ButtonFeedback rest = buttonFeedback(style_, isEnabled(), hovered_, false, reduce);
    const ButtonFeedback down = buttonFeedback(style_, isEnabled(), hovered_, true, reduce);
    return rest.scale + (down.scale - rest.scale) * press_.value();
}

void KitButtonBase::refreshLook() {
    press_.animateTo(isEnabled() && isDown() ? 1.0 : 0.0, Motion::micro);
    hover_.animateTo(isEnabled() && hovered_ ? 1.0 : 0.0, Motion::micro);
    update();
}

bool KitButtonBase::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        hovered_ = true;
        refreshLook();
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        hovered_ = false;
        refreshLook();
        break;
    case QEvent::ToolTip:
        return true;  // the kit's bubble only
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void KitButtonBase::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        applyDisabledReason();
        refreshLook();
    }
    QAbstractButton::changeEvent(event);
}

void KitButtonBase::focusInEvent(QFocusEvent* event) {
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        keyboardFocus_ = true;
        break;
    case Qt::MouseFocusReason:
        keyboardFocus_ = false;
        break;
    default:
        break;  // window or popup changes keep how focus came
    }
    ring_.animateTo(keyboardFocus_ ? 1.0 : 0.0, Motion::micro);
    QAbstractButton::focusInEvent(event);
}

void KitButtonBase::focusOutEvent(QFocusEvent* event) {
    ring_.animateTo(0.0, Motion::micro);
    QAbstractButton::focusOutEvent(event);
}

void KitButtonBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = contentRect();
    painter.save();
    painter.setOpacity(drawnOpacity());
    const double scale = drawnScale();
    if (scale != 1.0) {
        painter.translate(content.center());
        painter.scale(scale, scale);
        painter.translate(-content.center());
    }
    const double hover = hover_.value();
    if (std::holds_alternative<QuietChipButtonStyle>(style_) && hover > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(buttons_alpha(Theme::chipFill, hover));
        painter.drawRoundedRect(content, QuietChipButtonStyle::HOVER_RADIUS, QuietChipButtonStyle::HOVER_RADIUS);
    } else if (std::holds_alternative<VelmarUtilityButtonStyle>(style_)) {
        const double fill = std::max(hover, isEnabled() && isDown() ? 1.0 : 0.0) * 0.45;
        painter.setPen(Qt::NoPen);
        painter.setBrush(buttons_alpha(Theme::trackFill, fill));
        if (fill > 0) painter.drawRoundedRect(content, 8, 8);
        if (ThemeState::instance().increasedContrast())
            buttons_stroke_inside(painter, content, 8, Theme::stroke.resolve(), 1.0);
    }
    painter.save();
    paintContent(painter, content);
    painter.restore();
    if (const auto* action = std::get_if<VelmarActionButtonStyle>(&style_); action != nullptr && hover > 0) {
        const double radius = action->compact ? 8 : 10;
        painter.setPen(Qt::NoPen);
        painter.setBrush(buttons_alpha(Theme::chipFill, 0.35 * hover));
        painter.drawRoundedRect(content, radius, radius);
    }
    painter.restore();
    const double ring = ring_.value();
    if (ring > 0 && hasFocus()) {
        painter.setOpacity(0.9 * ring);
        if (const std::optional<double> radius = rectRingRadius()) {
            buttons_stroke_inside(painter, content, *radius, Theme::accent.toQColor(), 2.0);
        } else {
            const QRectF grown = content.adjusted(-2, -2, 2, 2);
            buttons_stroke_inside(painter, grown, buttons_capsule_radius(grown), Theme::accent.toQColor(), 2.0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Chip surface

const AdaptiveColor& chipInk(VelmarChipKind kind) {
    switch (kind) {
    case VelmarChipKind::primary: return Theme::selectedAccentInk;
    case VelmarChipKind::quiet: return Theme::textPrimary;
    case VelmarChipKind::signal: return Theme::Semantic::warningInk;
    case VelmarChipKind::positive: return Theme::positive;
    }
    return Theme::textPrimary;
}

void paintChipSurface(QPainter& painter, const QRectF& rect, VelmarChipKind kind, bool compact) {
    const double radius = compact ? 8 : 10;
    const double border = chipBorderWidth(ThemeState::instance().increasedContrast());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case VelmarChipKind::primary: {
        buttons_soft_shadow(painter, rect, radius, Theme::selectedAccentShadow.resolve(), 5, 2);
        QLinearGradient fill(rect.topLeft(), rect.topRight());
        fill.setColorAt(0.0, Theme::accentStart.toQColor());
        fill.setColorAt(0.5, Theme::accentMid.toQColor());
        fill.setColorAt(1.0, Theme::accentEnd.toQColor());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, radius, radius);
        buttons_stroke_inside(painter, rect, radius, Theme::selectedAccentStroke.resolve(), border);
        break;
    }
    case VelmarChipKind::quiet:
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::chipFill.resolve());
        painter.drawRoundedRect(rect, radius, radius);
        buttons_stroke_inside(painter, rect, radius, Theme::idleChipStroke.resolve(), border);
        break;
    case VelmarChipKind::signal: {
        QLinearGradient fill(rect.topLeft(), rect.bottomRight());
        fill.setColorAt(0.0, buttons_rgba(Theme::meterWarn, 0.18));
        fill.setColorAt(1.0, buttons_rgba(Theme::meterWarn, 0.08));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, radius, radius);
        QLinearGradient stroke(rect.topLeft(), rect.bottomRight());
        stroke.setColorAt(0.0, buttons_rgba(Theme::meterWarn, 0.55));
        stroke.setColorAt(1.0, buttons_rgba(Theme::meterWarn, 0.22));
        buttons_stroke_inside(painter, rect, radius, stroke, border);
        break;
    }
    case VelmarChipKind::positive: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(buttons_alpha(Theme::positive, 0.12));
        painter.drawRoundedRect(rect, radius, radius);
        buttons_stroke_inside(painter, rect, radius, buttons_alpha(Theme::positive, 0.35), border);
        break;
    }
    }
    painter.restore();
}

// ---------------------------------------------------------------------------------------------
// Titled button in a style

VelmarButton::VelmarButton(const QString& title, const KitButtonStyle& style, QWidget* parent) : KitButtonBase(parent) {
    setText(title);
    setAccessibleName(title);
    setButtonStyle(style);
}

QSizeF VelmarButton::contentSize() const {
    if (const auto* action = std::get_if<VelmarActionButtonStyle>(&buttonStyle())) {
        const QFont font = kitFont(action->compact ? Theme::Typography::control : Theme::Typography::action);
        const double insetX = action->compact ? 11 : 14;
        const double insetY = action->compact ? 6 : 7;
        return {buttons_text_width(font, text()) + 2 * insetX, buttons_line_height(font) + 2 * insetY};
    }
    if (std::holds_alternative<VelmarUtilityButtonStyle>(buttonStyle()))
        return {buttons_text_width(kitFont(11, QFont::Medium), text()) + 16, 30};
    const QFont font = kitFont(Theme::Typography::action);
    return {buttons_text_width(font, text()) + 16, buttons_line_height(font) + 8};
}

void VelmarButton::paintContent(QPainter& painter, const QRectF& rect) {
    if (const auto* action = std::get_if<VelmarActionButtonStyle>(&buttonStyle())) {
        paintChipSurface(painter, rect, action->kind, action->compact);
        painter.setPen(chipInk(action->kind).resolve());
        painter.setFont(kitFont(action->compact ? Theme::Typography::control : Theme::Typography::action));
    } else if (std::holds_alternative<VelmarUtilityButtonStyle>(buttonStyle())) {
        painter.setPen(Theme::textSecondary.resolve());
        painter.setFont(kitFont(11, QFont::Medium));
    } else {
        painter.setPen(Theme::textPrimary.resolve());
        painter.setFont(kitFont(Theme::Typography::action));
    }
    painter.drawText(rect, Qt::AlignCenter, text());
}

// ---------------------------------------------------------------------------------------------
// VelmarChip

VelmarChip::VelmarChip(const QString& title, const std::optional<QString>& systemImage, VelmarChipKind kind,
                       bool compact, bool enabled, const std::optional<QString>& disabledReason,
                       bool allowsKeyboardFocus, QWidget* parent)
    : KitButtonBase(parent), title_(title), systemImage_(systemImage), kind_(kind), compact_(compact) {
    setButtonStyle(QuietChipButtonStyle{});
    setAccessibleName(title);
    setKeyboardFocusable(kind == VelmarChipKind::primary || allowsKeyboardFocus);
    setEnabled(enabled);
    setDisabledReason(disabledReason);
}

void VelmarChip::setTitle(const QString& title) {
    if (title_ == title) return;
    title_ = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

double VelmarChip::borderWidth() const { return chipBorderWidth(ThemeState::instance().increasedContrast()); }

double VelmarChip::titleOffset() const {
    const double insetX = compact_ ? 11 : 14;
    if (!systemImage_) return insetX;
    return insetX + (compact_ ? 9 : 11) + (compact_ ? 5 : 6);
}

QSizeF VelmarChip::contentSize() const {
    const QFont font = kitFont(compact_ ? 11 : 12, QFont::DemiBold);
    const double insetY = compact_ ? 6 : 7;
    const double symbol = compact_ ? 9 : 11;
    const double height = std::max(buttons_line_height(font), systemImage_ ? symbol : 0.0);
    return {titleOffset() + buttons_text_width(font, title_) + (compact_ ? 11 : 14), height + 2 * insetY};
}

void VelmarChip::paintContent(QPainter& painter, const QRectF& rect) {
    paintChipSurface(painter, rect, kind_, compact_);
    const QColor ink = chipInk(kind_).resolve();
    if (systemImage_) {
        const double symbol = compact_ ? 9 : 11;
        const double x = rect.left() + (compact_ ? 11 : 14);
        Glyphs::paint(painter, QRectF(x, rect.center().y() - symbol / 2, symbol, symbol), *systemImage_, ink);
    }
    painter.setPen(ink);
    painter.setFont(kitFont(compact_ ? 11 : 12, QFont::DemiBold));
    painter.drawText(QRectF(rect.left() + titleOffset(), rect.top(), rect.width() - titleOffset(), rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title_);
}

// ---------------------------------------------------------------------------------------------
// Bypass chip

VelmarBypassChip::VelmarBypassChip(bool isEnabled, const QString& accessibilityName, bool compact,
                                   const std::optional<QString>& scope, QWidget* parent)
    : KitButtonBase(parent), on_(isEnabled), compact_(compact), scope_(scope) {
    setButtonStyle(QuietChipButtonStyle{});
    setAccessibleName(accessibilityName);
    updateAccessibility();
}

void VelmarBypassChip::setProcessorEnabled(bool on) {
    if (on == on_) return;
    on_ = on;
    updateAccessibility();
    buttons_notify_value(this, accessibleValue());
    updateGeometry();
    update();
}

void VelmarBypassChip::setScope(const std::optional<QString>& scope) {
    if (scope == scope_) return;
    scope_ = scope;
    updateGeometry();
    update();
}

QString VelmarBypassChip::text() const {
    const QString state = on_ ? tr("On") : tr("Bypassed");
    return scope_ ? *scope_ + QStringLiteral(" \u00B7 ") + state : state;
}

QString VelmarBypassChip::symbol() const { return on_ ? QStringLiteral("power.circle.fill") : QStringLiteral("power.circle"); }

double VelmarBypassChip::borderWidth() const { return chipBorderWidth(ThemeState::instance().increasedContrast()); }

QString VelmarBypassChip::accessibleValue() const { return on_ ? tr("On") : tr("Bypassed"); }

void VelmarBypassChip::updateAccessibility() {
    setAccessibleDescription(on_ ? tr("Bypasses processing while preserving its settings.")
                                 : tr("Restores processing with its preserved settings."));
}

QSizeF VelmarBypassChip::contentSize() const {
    const QFont font = kitFont(compact_ ? 10 : 11.5, QFont::DemiBold);
    const double symbol = compact_ ? 11 : 12;
    const double row = symbol + (compact_ ? 6 : 7) + buttons_text_width(font, text());
    const double width = std::max(row, double(compact_ ? 78 : 94)) + 2 * (compact_ ? 10 : 13);
    return {width, std::max(buttons_line_height(font), symbol) + 2 * (compact_ ? 6 : 7)};
}

void VelmarBypassChip::paintContent(QPainter& painter, const QRectF& rect) {
    const double radius = buttons_capsule_radius(rect);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::chipFill.resolve());
    painter.drawRoundedRect(rect, radius, radius);
    buttons_stroke_inside(painter, rect, radius, Theme::idleChipStroke.resolve(), borderWidth());
    const QFont font = kitFont(compact_ ? 10 : 11.5, QFont::DemiBold);
    const double symbol = compact_ ? 11 : 12;
    const double spacing = compact_ ? 6 : 7;
    const double row = symbol + spacing + buttons_text_width(font, text());
    const double x = rect.center().x() - row / 2;
    Glyphs::paint(painter, QRectF(x, rect.center().y() - symbol / 2, symbol, symbol), this->symbol(),
                  (on_ ? Theme::positive : Theme::textSecondary).resolve());
    painter.setPen((on_ ? Theme::textPrimary : Theme::textSecondary).resolve());
    painter.setFont(font);
    painter.drawText(QRectF(x + symbol + spacing, rect.top(), row, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---------------------------------------------------------------------------------------------
// Option chip

VelmarOptionChip::VelmarOptionChip(const QString& title, const QString& systemImage, bool isOn, bool enabled, QWidget* parent)
    : KitButtonBase(parent), title_(title), systemImage_(systemImage), on_(isOn) {
    setButtonStyle(QuietChipButtonStyle{});
    setAccessibleName(title);
    setEnabled(enabled);
}

void VelmarOptionChip::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    buttons_notify_value(this, accessibleValue());
    update();
}

double VelmarOptionChip::borderWidth() const { return chipBorderWidth(ThemeState::instance().increasedContrast()); }

QString VelmarOptionChip::accessibleValue() const { return on_ ? tr("On") : tr("Off"); }

QSizeF VelmarOptionChip::contentSize() const {
    const QFont font = kitFont(Theme::Typography::control);
    const double symbol = 11;
    return {symbol + 5 + buttons_text_width(font, title_) + 22, std::max(buttons_line_height(font), symbol) + 12};
}

void VelmarOptionChip::paintContent(QPainter& painter, const QRectF& rect) {
    const double radius = buttons_capsule_radius(rect);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on_ ? buttons_rgba(Theme::accent, 0.2) : Theme::chipFill.resolve());
    painter.drawRoundedRect(rect, radius, radius);
    buttons_stroke_inside(painter, rect, radius, on_ ? buttons_rgba(Theme::accent, 0.55) : Theme::idleChipStroke.resolve(),
                          borderWidth());
    const QColor ink = Theme::textPrimary.resolve();
    Glyphs::paint(painter, QRectF(rect.left() + 11, rect.center().y() - 5.5, 11, 11), systemImage_, ink);
    painter.setPen(ink);
    painter.setFont(kitFont(Theme::Typography::control));
    painter.drawText(rect.adjusted(11 + 11 + 5, 0, -11, 0), Qt::AlignLeft | Qt::AlignVCenter, title_);
}

// ---------------------------------------------------------------------------------------------
// Listen chip

ListenChip::ListenChip(bool on, bool enabled, bool compact, bool shortTitle, const std::optional<QString>& disabledReason,
                       QWidget* parent)
    : KitButtonBase(parent), on_(on), compact_(compact), short_(shortTitle) {
    setButtonStyle(PlainButtonStyle{});
    setAccessibleName(tr("Hear processing changes"));
    setEnabled(enabled);
    setDisabledReason(disabledReason);
}

void ListenChip::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    buttons_notify_value(this, accessibleValue());
    update();
}

QString ListenChip::title() const { return short_ ? QStringLiteral("\u0394") : tr("Changes"); }
QString ListenChip::symbol() const { return on_ ? QStringLiteral("ear.fill") : QStringLiteral("ear"); }
double ListenChip::borderWidth() const { return chipBorderWidth(ThemeState::instance().increasedContrast()); }
QString ListenChip::accessibleValue() const { return on_ ? tr("Listening") : tr("Off"); }

QSizeF ListenChip::contentSize() const {
    const QFont font = kitFont(compact_ ? 9 : 10, QFont::ExtraBold);
    const double symbol = compact_ ? 9 : 10;
    const double insetX = compact_ ? 9 : 11;
    const double insetY = compact_ ? 5 : 7;
    return {symbol + 4 + buttons_text_width(font, title()) + 2 * insetX,
            std::max(buttons_line_height(font), symbol) + 2 * insetY};
}

void ListenChip::paintContent(QPainter& painter, const QRectF& rect) {
    const double radius = buttons_capsule_radius(rect);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on_ ? buttons_rgba(Theme::accent, 0.18) : Theme::chipFill.resolve());
    painter.drawRoundedRect(rect, radius, radius);
    buttons_stroke_inside(painter, rect, radius, on_ ? buttons_rgba(Theme::accent, 0.55) : Theme::idleChipStroke.resolve(),
                          borderWidth());
    const double symbol = compact_ ? 9 : 10;
    const double insetX = compact_ ? 9 : 11;
    const QColor ink = Theme::textPrimary.resolve();
    Glyphs::paint(painter, QRectF(rect.left() + insetX, rect.center().y() - symbol / 2, symbol, symbol), this->symbol(), ink);
    painter.setPen(ink);
    painter.setFont(kitFont(compact_ ? 9 : 10, QFont::ExtraBold));
    painter.drawText(rect.adjusted(insetX + symbol + 4, 0, -insetX, 0), Qt::AlignLeft | Qt::AlignVCenter, title());
}

// ---------------------------------------------------------------------------------------------
// Icon button

VelmarIconButton::VelmarIconButton(const QString& title, const QString& systemImage, QWidget* parent)
    : KitButtonBase(parent), systemImage_(systemImage) {
    setButtonStyle(QuietChipButtonStyle{});
    setAccessibleName(title);
    tip(this, title);
}

void VelmarIconButton::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::chipFill.resolve());
    painter.drawRoundedRect(rect, 10, 10);
    buttons_stroke_inside(painter, rect, 10, Theme::idleChipStroke.resolve(), borderWidth());
    Glyphs::paint(painter, QRectF(rect.center().x() - 6, rect.center().y() - 6, 12, 12), systemImage_,
                  tint_ ? tint_->resolve() : Theme::textPrimary.resolve());
}

void VelmarIconButton::setSymbolTint(std::optional<AdaptiveColor> tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

// ---------------------------------------------------------------------------------------------
// Tips and fills

void DisabledReasonTip::apply(QWidget* control, const std::optional<QString>& reason) { tipIfPresent(control, reason); }

HudFill::HudFill(std::optional<double> radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
    repaintOnThemeChange(this);
}

QColor HudFill::color(ColorScheme scheme) {
    return scheme == ColorScheme::light ? QColor::fromRgbF(0.97f, 0.96f, 0.99f, 1.0f) : QColor::fromRgbF(0, 0, 0, 0.55f);
}

void HudFill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(buttons_scheme()));
    const QRectF shape(rect());
    const double radius = radius_ ? *radius_ : buttons_capsule_radius(shape);
    painter.drawRoundedRect(shape, radius, radius);
}

SchemeCardChrome::SchemeCardChrome(double radius, bool emphasized, QWidget* parent)
    : QWidget(parent), radius_(radius), emphasized_(emphasized) {
    setContentsMargins(SHADOW_ROOM, SHADOW_ROOM - 10, SHADOW_ROOM, SHADOW_ROOM + 10);
    repaintOnThemeChange(this);
}

QColor SchemeCardChrome::fill(ColorScheme scheme, bool emphasized) {
    if (scheme == ColorScheme::light)
        return emphasized ? QColor::fromRgbF(1, 0.998f, 1) : QColor::fromRgbF(0.988f, 0.984f, 0.996f);
    return emphasized ? QColor::fromRgbF(0.122f, 0.112f, 0.168f) : QColor::fromRgbF(0.082f, 0.077f, 0.115f);
}

QRectF SchemeCardChrome::shapeRect() const { return QRectF(contentsRect()); }

void SchemeCardChrome::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    buttons_soft_shadow(painter, shape, radius_, Theme::shadowDeep.resolve(), 14, 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill(buttons_scheme(), emphasized_));
    painter.drawRoundedRect(shape, radius_, radius_);
    buttons_stroke_inside(painter, shape, radius_, Theme::stroke.resolve(), 1.0);
}

}  // namespace velmar::ui::kit
