#include "ui/kit/tooltips.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "ui/kit/env_scope.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

namespace {

constexpr const char* TOOLTIPS_GUIDANCE_PROPERTY = "velmarStudioGuidance";

MotionToken tooltips_fade(double seconds) { return MotionToken{MotionToken::Curve::easeOut, seconds, 0, 0, 0}; }

// A stand-in for "the window number 0": the active window, else the first visible top-level
// window, else none.
constexpr const char* tooltips_root_property = "velmarTooltipRoot";

QWidget* tooltips_resolve_window(QWidget* window) {
    if (window != nullptr) return tooltipRootOf(window);
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !qobject_cast<TooltipLayer*>(top)) return top;
    }
    return nullptr;
}

}  // namespace

void setTooltipRoot(QWidget* root) {
    root->setProperty(tooltips_root_property, true);
    TooltipLayer::ensure(root);
}

QWidget* tooltipRootOf(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w->isWindow() || w->property(tooltips_root_property).toBool()) return const_cast<QWidget*>(w);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Studio guidance

void StudioGuidance::show(const QString& text, const QUuid& id, bool focused) {
    (focused ? focus_ : hover_) = Entry{id, text};
    recompute();
}

void StudioGuidance::clear(const QUuid& id, bool focused) {
    std::optional<Entry>& slot = focused ? focus_ : hover_;
    if (slot && slot->first == id) slot.reset();
    recompute();
}

void StudioGuidance::reset() {
    hover_.reset();
    focus_.reset();
    recompute();
}

void StudioGuidance::recompute() {
    std::optional<QString> next;
    if (hover_) next = hover_->second;
    else if (focus_) next = focus_->second;
    if (next == text_) return;
    text_ = std::move(next);
    emit textChanged();
}

StudioGuidance* StudioGuidance::of(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        const QVariant value = at->property(TOOLTIPS_GUIDANCE_PROPERTY);
        if (value.isValid()) return value.value<QPointer<StudioGuidance>>().data();
    }
    return nullptr;
}

void setStudioGuidance(QWidget* scope, StudioGuidance* guidance) {
    scope->setProperty(TOOLTIPS_GUIDANCE_PROPERTY,
                       guidance != nullptr ? QVariant::fromValue(QPointer<StudioGuidance>(guidance)) : QVariant());
}

// ---------------------------------------------------------------------------------------------
// The application's event watcher: sees presses, drags and wheel turns on their way, never keeps
// one, and dismisses every tip on the next turn of the main thread.

class TooltipEventWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool dismiss = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::Wheel:
            dismiss = true;
            break;
        case QEvent::MouseMove:
            dismiss = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
            break;
        default:
            break;
        }
        if (dismiss) {
            TooltipCenter& center = TooltipCenter::shared();
            if (!center.dismissQueued_) {
                center.dismissQueued_ = true;
                uiScheduler().schedule(0.0, [] {
                    TooltipCenter& c = TooltipCenter::shared();
                    c.dismissQueued_ = false;
                    c.dismissAll();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// ---------------------------------------------------------------------------------------------
// Center

TooltipCenter& TooltipCenter::shared() {
    static TooltipCenter* center = new TooltipCenter;
    return *center;
}

TooltipCenter::TooltipCenter() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(new TooltipEventWatcher(this));
}

void TooltipCenter::setActive(std::optional<Active> value) {
    if (value == active_) {
        active_ = std::move(value);
        return;
    }
    active_ = std::move(value);
    emit activeChanged();
}

void TooltipCenter::markShownOrHidden() {
    recent_ = true;
    if (recentExpiry_ != 0) uiScheduler().cancel(recentExpiry_);
    recentExpiry_ = uiScheduler().schedule(BROWSING_WINDOW_SEC, [this] {
        recentExpiry_ = 0;
        recent_ = false;
    });
}

void TooltipCenter::cancelReveal() {
    if (revealTask_ != 0) uiScheduler().cancel(revealTask_);
    revealTask_ = 0;
}

void TooltipCenter::hoverBegan(const QUuid& id, const QString& text, const QRectF& anchor, QWidget* window) {
    if (suspended_) return;
    QWidget* resolved = tooltips_resolve_window(window);
    if (resolved != nullptr) TooltipLayer::ensure(resolved);
    const bool shownHere = active_ && active_->id == id;
    if (pending_ == id || shownHere) {
        // The same control again: newer geometry, no new delay; a pending reveal keeps its text.
        pendingAnchor_ = anchor;
        pendingWindow_ = resolved;
        if (shownHere) setActive(Active{id, text, anchor, resolved});
        return;
    }
    pending_ = id;
    pendingAnchor_ = anchor;
    pendingWindow_ = resolved;
    cancelReveal();
    const double delay = (active_ || recent_) ? BROWSING_REVEAL_SEC : REVEAL_SEC;
    revealTask_ = uiScheduler().schedule(delay, [this, id, text] {
        revealTask_ = 0;
        reveal(id, text);
    });
}

void TooltipCenter::reveal(QUuid id, QString text) {
    if (suspended_ || pending_ != id) return;
    pending_.reset();
    markShownOrHidden();
    setActive(Active{id, std::move(text), pendingAnchor_, pendingWindow_});
}

void TooltipCenter::hoverEnded(const QUuid& id) {
    if (pending_ == id) {
        pending_.reset();
        cancelReveal();
    }
    if (active_ && active_->id == id) {
        markShownOrHidden();
        lastHideFadeSec_ = HOVER_END_FADE_SEC;
        setActive(std::nullopt);
    }
}

void TooltipCenter::dismissActive() {
    if (!active_) return;
    markShownOrHidden();
    lastHideFadeSec_ = DISMISS_FADE_SEC;
    setActive(std::nullopt);
}

void TooltipCenter::dismissAll() {
    pending_.reset();
    cancelReveal();
    dismissActive();
}

void TooltipCenter::setSuspended(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    if (suspended) dismissAll();
}

void TooltipCenter::resetForTesting() {
    cancelReveal();
    if (recentExpiry_ != 0) uiScheduler().cancel(recentExpiry_);
    recentExpiry_ = 0;
    recent_ = false;
    pending_.reset();
    suspended_ = false;
    setActive(std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Tip targets

TipModifier::TipModifier(QWidget* control, const QString& text)
    : QObject(control), control_(control), text_(text), id_(QUuid::createUuid()) {
    setObjectName(QStringLiteral("velmarTipModifier"));
    control->installEventFilter(this);
    control->setAccessibleDescription(text);
    // The watch lives as long as the control; a tip removed before it (a disabled reason giving
    // way) must not be called.
    EnvScope::watch(control, EnvKey::tooltipsEnabled, [self = QPointer<TipModifier>(this)] {
        if (self) self->tooltipsSwitched();
    });
}

TipModifier::~TipModifier() {
    TooltipCenter::shared().hoverEnded(id_);
    if (guidanceUsed_) {
        guidanceUsed_->clear(id_, false);
        guidanceUsed_->clear(id_, true);
    }
}

void TipModifier::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    control_->setAccessibleDescription(text);
    if (TooltipCenter::shared().active() && TooltipCenter::shared().active()->id == id_ && control_->underMouse())
        pointerInside(true);
    // A control whose text follows its value (an EQ node being dragged) keeps the guidance line in
    // step: the line shows what the control says now, not what it said when the pointer arrived.
    if (guidanceUsed_) {
        if (guidanceUsed_->hover() && guidanceUsed_->hover()->first == id_) guidanceUsed_->show(text_, id_, false);
        if (guidanceUsed_->focus() && guidanceUsed_->focus()->first == id_) guidanceUsed_->show(text_, id_, true);
    }
}

TipModifier* TipModifier::of(const QWidget* control) {
    for (QObject* child : control->children()) {
        if (auto* modifier = qobject_cast<TipModifier*>(child)) return modifier;
    }
    return nullptr;
}

void TipModifier::pointerInside(bool inside) {
    StudioGuidance* guidance = StudioGuidance::of(control_);
    if (inside && EnvScope::tooltipsEnabled(control_)) {
        if (guidance != nullptr) {
            guidanceUsed_ = guidance;
            guidance->show(text_, id_, false);
            return;
        }
        QWidget* window = tooltipRootOf(control_);
        const QRectF anchor(QPointF(control_->mapTo(window, QPoint(0, 0))), QSizeF(control_->size()));
        TooltipCenter::shared().hoverBegan(id_, text_, anchor, window);
        return;
    }
    TooltipCenter::shared().hoverEnded(id_);
    if (guidance != nullptr) guidance->clear(id_, false);
}

void TipModifier::tooltipsSwitched() {
    if (EnvScope::tooltipsEnabled(control_)) return;
    TooltipCenter::shared().hoverEnded(id_);
    if (StudioGuidance* guidance = StudioGuidance::of(control_)) {
        guidance->clear(id_, false);
        guidance->clear(id_, true);
    }
}

bool TipModifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_) {
        switch (event->type()) {
        case QEvent::Enter:
            pointerInside(true);
            break;
        case QEvent::Leave:
            pointerInside(false);
            break;
        case QEvent::Hide:
            TooltipCenter::shared().hoverEnded(id_);
            if (StudioGuidance* guidance = StudioGuidance::of(control_)) {
                guidance->clear(id_, false);
                guidance->clear(id_, true);
            }
            break;
        case QEvent::FocusIn:
            // Keyboard focus feeds only the guidance line, never a bubble.
            if (StudioGuidance* guidance = StudioGuidance::of(control_)) {
                if (EnvScope::tooltipsEnabled(control_)) {
                    guidanceUsed_ = guidance;
                    guidance->show(text_, id_, true);
                } else {
                    guidance->clear(id_, true);
                }
            }
            break;
        case QEvent::FocusOut:
            if (StudioGuidance* guidance = StudioGuidance::of(control_)) guidance->clear(id_, true);
            break;
        case QEvent::ToolTip:
            return true;  // never the platform's bubble beside ours
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

TipModifier* tip(QWidget* control, const QString& text) {
    if (TipModifier* existing = TipModifier::of(control)) {
        existing->setText(text);
        return existing;
    }
    return new TipModifier(control, text);
}

TipModifier* tipIfPresent(QWidget* control, const std::optional<QString>& text) {
    if (text && !text->isEmpty()) return tip(control, *text);
    if (TipModifier* existing = TipModifier::of(control)) {
        delete existing;
        control->setAccessibleDescription(QString());
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Bubble

QFont TipBubble::font() { return kitFont(10.5, QFont::Medium); }

QSizeF TipBubble::size(const QString& text) {
    const QFontMetricsF metrics(font());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, TEXT_WIDTH, 1e6),
                                               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    return {TEXT_WIDTH + 2 * MARGIN_X, std::ceil(bounds.height()) + 2 * MARGIN_Y};
}

void TipBubble::paint(QPainter& painter, const QRectF& rect, const QString& text) {
    paintCard(painter, rect);
    paintText(painter, rect, text);
}

void TipBubble::paintCard(QPainter& painter, const QRectF& rect) {
    const ColorScheme scheme = ThemeState::instance().scheme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow: rings fading out to the shadow's radius, 4 points down.
    QColor shadow = Theme::shadowDeep.resolve(scheme);
    const double baseAlpha = shadow.alphaF();
    painter.setPen(Qt::NoPen);
    const int steps = 6;
    for (int i = steps; i >= 1; --i) {
        const double grow = SHADOW_RADIUS * i / steps;
        shadow.setAlphaF(float(baseAlpha / steps * (1.0 - double(i - 1) / steps)));
        painter.setBrush(shadow);
        painter.drawRoundedRect(rect.translated(0, SHADOW_OFFSET_Y).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                RADIUS + grow / 2, RADIUS + grow / 2);
    }
    painter.setBrush(Theme::cardStrong.resolve(scheme));
    painter.drawRoundedRect(rect, RADIUS, RADIUS);
    painter.setPen(QPen(Theme::stroke.resolve(scheme), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), RADIUS - 0.5, RADIUS - 0.5);
    painter.restore();
}

namespace {
// The bubble's text in its ink and font, inside its margins.
template <class Draw>
void tip_bubble_text(QPainter& painter, const QRectF& rect, const Draw& draw) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Theme::textPrimary.resolve(ThemeState::instance().scheme()));
    painter.setFont(TipBubble::font());
    draw(QRectF(rect.left() + TipBubble::MARGIN_X, rect.top() + TipBubble::MARGIN_Y, TipBubble::TEXT_WIDTH,
                rect.height() - 2 * TipBubble::MARGIN_Y));
    painter.restore();
}
}  // namespace

void TipBubble::paintText(QPainter& painter, const QRectF& rect, const QStaticText& text) {
    tip_bubble_text(painter, rect, [&](const QRectF& column) { painter.drawStaticText(column.topLeft(), text); });
}

void TipBubble::paintText(QPainter& painter, const QRectF& rect, const QString& text) {
    tip_bubble_text(painter, rect, [&](const QRectF& column) {
        painter.drawText(column, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    });
}

QPointF TooltipBubble::resolvedPosition(const QSizeF& bubble, const QRectF& anchor, const QSizeF& container) {
    const double w = bubble.width();
    const double h = bubble.height();
    double x = anchor.center().x();
    if (w > 0) {
        const double low = w / 2 + MARGIN;
        const double high = std::max(container.width() - w / 2 - MARGIN, low);
        x = std::clamp(x, low, high);
    }
    const bool below = h == 0 || !(anchor.bottom() + GAP + h > container.height() - MARGIN);
    double y = below ? anchor.bottom() + GAP + h / 2 : anchor.top() - GAP - h / 2;
    if (h > 0) {
        const double low = h / 2 + MARGIN;
        const double high = std::max(container.height() - h / 2 - MARGIN, low);
        y = std::clamp(y, low, high);
    }
    return {x, y};
}

QRectF TooltipBubble::resolvedRect(const QSizeF& bubble, const QRectF& anchor, const QSizeF& container) {
    const QPointF centre = resolvedPosition(bubble, anchor, container);
    return {centre.x() - bubble.width() / 2, centre.y() - bubble.height() / 2, bubble.width(), bubble.height()};
}

// ---------------------------------------------------------------------------------------------
// Layer

TooltipLayer* TooltipLayer::of(const QWidget* window) {
    const QWidget* top = tooltipRootOf(window);
    for (QObject* child : top->children()) {
        if (auto* layer = qobject_cast<TooltipLayer*>(child)) return layer;
    }
    return nullptr;
}

TooltipLayer* TooltipLayer::ensure(QWidget* window) {
    QWidget* top = tooltipRootOf(window);
    if (TooltipLayer* layer = of(top)) return layer;
    return new TooltipLayer(top);
}

TooltipLayer::TooltipLayer(QWidget* window)
    : QWidget(window), opacity_([this](double) { update(); }, 0.0) {
    installKitAccessibility();
    setObjectName(QStringLiteral("velmarTooltipLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    connect(&TooltipCenter::shared(), &TooltipCenter::activeChanged, this, &TooltipLayer::follow);
    repaintOnThemeChange(this);
    show();
    raise();
    follow();
}

bool TooltipLayer::drawsHere(const TooltipCenter::Active& active) const {
    return active.window.isNull() || active.window == parentWidget();
}

void TooltipLayer::follow() {
    const std::optional<TooltipCenter::Active>& active = TooltipCenter::shared().active();
    if (active && drawsHere(*active)) {
        const bool fresh = !showing_ || active->id != shownId_;
        shownId_ = active->id;
        shownText_ = active->text;
        shownAnchor_ = active->anchor;
        showing_ = true;
        raise();
        if (fresh) {
            opacity_.jumpTo(0.0);
            opacity_.animateTo(1.0, tooltips_fade(TooltipCenter::SHOW_FADE_SEC));
        }
        update();
    } else if (showing_) {
        showing_ = false;
        opacity_.animateTo(0.0, tooltips_fade(TooltipCenter::shared().lastHideFadeSec()));
        update();
    }
}

std::optional<QRectF> TooltipLayer::bubbleRect() const {
    if (!showing_ && opacity_.value() <= 0.0) return std::nullopt;
    // Measuring wrapped text lays it out: done once per text, not on every repaint below the bubble.
    if (sizedText_ != shownText_) {
        sizedText_ = shownText_;
        sizedBubble_ = TipBubble::size(shownText_);
    }
    return TooltipBubble::resolvedRect(sizedBubble_, shownAnchor_, QSizeF(size()));
}

bool TooltipLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded) raise();
    }
    return QWidget::eventFilter(watched, event);
}

void TooltipLayer::paintEvent(QPaintEvent* event) {
    const std::optional<QRectF> rect = bubbleRect();
    if (!rect || opacity_.value() <= 0.0) return;
    // What the bubble covers: its shadow grows half its radius on each side and drops below it.
    const double grow = TipBubble::SHADOW_RADIUS / 2 + 1;
    const QRectF covered = rect->adjusted(-grow, -grow, grow, grow + TipBubble::SHADOW_OFFSET_Y);
    // The layer lies over the whole window, so every repaint below it reaches here.
    if (!event->region().intersects(covered.toAlignedRect())) return;
    QPainter painter(this);
    const double opacity = std::clamp(opacity_.value(), 0.0, 1.0);
    if (opacity < 1.0) {
        // While fading each layer of the bubble takes the opacity on its own.
        painter.setOpacity(opacity);
        TipBubble::paint(painter, *rect, shownText_);
        return;
    }
    // Drawn at the same fraction of a pixel as on screen, so the copy matches a direct drawing.
    const QPoint origin(int(std::floor(covered.left())), int(std::floor(covered.top())));
    const QRectF local = rect->translated(-origin);
    const double ratio = devicePixelRatioF();
    const int scheme = static_cast<int>(ThemeState::instance().scheme());
    if (bubblePicture_.isNull() || pictureRect_ != local || pictureScheme_ != scheme ||
        bubblePicture_.devicePixelRatio() != ratio) {
        const QSize size(int(std::ceil(covered.right())) - origin.x() + 1, int(std::ceil(covered.bottom())) - origin.y() + 1);
        bubblePicture_ = QPixmap((QSizeF(size) * ratio).toSize());
        bubblePicture_.setDevicePixelRatio(ratio);
        bubblePicture_.fill(Qt::transparent);
        QPainter picture(&bubblePicture_);
        TipBubble::paintCard(picture, local);
        pictureRect_ = local;
        pictureScheme_ = scheme;
    }
    painter.drawPixmap(origin, bubblePicture_);
    // The text keeps its layout from frame to frame; it is still drawn on screen each time.
    if (preparedText_.text() != shownText_ || preparedText_.textWidth() != TipBubble::TEXT_WIDTH) {
        preparedText_ = QStaticText(shownText_);
        preparedText_.setTextFormat(Qt::PlainText);
        preparedText_.setTextWidth(TipBubble::TEXT_WIDTH);
        QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
        option.setWrapMode(QTextOption::WordWrap);
        preparedText_.setTextOption(option);
    }
    TipBubble::paintText(painter, *rect, preparedText_);
}

}  // namespace velmar::ui::kit
