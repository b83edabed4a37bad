#include "ui/viz/timeline_seek_surface.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::viz {

namespace {

// The surface as assistive technology sees it: a slider over the track, read from the engine's
// position and written through the seek callback; increase and decrease move five seconds.
class WaveformTimelineAccessibility final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit WaveformTimelineAccessibility(WaveformTimelineSeekSurface* surface)
        : QAccessibleWidget(surface, QAccessible::Slider) {}

    WaveformTimelineSeekSurface* surface() const { return static_cast<WaveformTimelineSeekSurface*>(object()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return QStringLiteral("Playback timeline");
        case QAccessible::Value: return surface()->accessibleTime();
        case QAccessible::Description: return WaveformTimelineSeekSurface::HELP;
        default: return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override {
        return {increaseAction(), decreaseAction(), setFocusAction()};
    }
    void doAction(const QString& name) override {
        if (name == increaseAction()) surface()->step(WaveformPositions::KEY_STEP_SEC);
        else if (name == decreaseAction()) surface()->step(-WaveformPositions::KEY_STEP_SEC);
        else QAccessibleWidget::doAction(name);
    }

    QVariant currentValue() const override {
        PlayerReadings* player = surface()->player();
        return player ? player->progress() : 0.0;
    }
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const double fraction = value.toDouble(&ok);
        if (ok && std::isfinite(fraction)) surface()->seekTo(std::clamp(fraction, 0.0, 1.0));
    }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};

QAccessibleInterface* waveform_timeline_factory(const QString&, QObject* object) {
    if (auto* surface = qobject_cast<WaveformTimelineSeekSurface*>(object)) return new WaveformTimelineAccessibility(surface);
    return nullptr;
}

}  // namespace

const QString WaveformTimelineSeekSurface::HELP = QStringLiteral(
    "Click or drag the waveform to seek. Hover to preview the time. When focused, Left and Right move five seconds.");

void installWaveformTimelineAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(waveform_timeline_factory);
        return true;
    }();
    (void)installed;
}

WaveformTimelineSeekSurface::WaveformTimelineSeekSurface(PlayerReadings* player, WaveformWindow window,
                                                         std::function<void(double)> onSeek, QWidget* parent)
    : QWidget(parent), window_(window), onSeek_(std::move(onSeek)) {
    installWaveformTimelineAccessibility();
    // Keyboard focus comes by Tab, as for other views that are not text; a click only seeks.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    kit::repaintOnThemeChange(this);
    kit::tip(this, HELP);
    setPlayer(player);
    refreshDrawing({});
}

void WaveformTimelineSeekSurface::setPlayer(PlayerReadings* player) {
    if (player_ == player) return;
    disconnect(progressLink_);
    disconnect(durationLink_);
    player_ = player;
    if (player_) {
        progressLink_ = connect(player_, &PlayerReadings::progressChanged, this, [this] { announceTime(); });
        // The readout shows only while the length is known, and its text depends on it.
        durationLink_ = connect(player_, &PlayerReadings::durationChanged, this, [this] {
            refreshDrawing(hoverArea(hoverX_));
            announceTime();
        });
    }
    refreshDrawing(rect());
}

void WaveformTimelineSeekSurface::setWindow(WaveformWindow window) {
    if (window_ == window) return;
    window_ = window;
    refreshDrawing(hoverArea(hoverX_));
}

std::optional<QString> WaveformTimelineSeekSurface::hoverText() const {
    if (!hoverX_ || !player_ || !(player_->duration() > 0.0)) return std::nullopt;
    return WaveformTimelinePosition::time(WaveformPositions::timelineAt(*hoverX_, width(), window_) * player_->duration());
}

std::optional<QRectF> WaveformTimelineSeekSurface::hoverLabelRect() const {
    if (!hoverText()) return std::nullopt;
    return QRectF(WaveformPositions::hoverLabelX(*hoverX_, width()), 0, LABEL_WIDTH, LABEL_HEIGHT);
}

QRect WaveformTimelineSeekSurface::hoverArea(std::optional<double> x) const {
    if (!x) return {};
    const double labelX = WaveformPositions::hoverLabelX(*x, width());
    const double left = std::min(*x, labelX) - 1.0;
    const double right = std::max(*x + 1.0, labelX + LABEL_WIDTH) + 1.0;
    return QRect(static_cast<int>(std::floor(left)), 0, static_cast<int>(std::ceil(right - std::floor(left))), height());
}

void WaveformTimelineSeekSurface::setHover(std::optional<double> x) {
    if (x == hoverX_) return;
    const QRect before = hoverArea(hoverX_);
    hoverX_ = x;
    refreshDrawing(before.united(hoverArea(hoverX_)));
}

void WaveformTimelineSeekSurface::refreshDrawing(const QRect& changed) {
    // With no readout and no ring the surface draws nothing, yet it lies over the playhead, whose
    // strip is repainted on every frame: each of those passes would hand it a paint event to
    // ignore. Without updates it is left out of them (the pointer, keys and accessibility are
    // unaffected). The change is repainted while updates are on, so a readout going away is
    // cleared by what lies under it.
    // The surface's own setting, not what it takes from its ancestors (a window built with updates
    // off): an ancestor turning them back on leaves a surface that turned them off as it is.
    const bool draws = hoverText().has_value() || hasFocus();
    if (draws && leftOut_) {
        leftOut_ = false;
        setUpdatesEnabled(true);
    }
    update(changed);
    if (!draws && !leftOut_) {
        leftOut_ = true;
        setUpdatesEnabled(false);
    }
}

void WaveformTimelineSeekSurface::seekTo(double target) {
    if (onSeek_) onSeek_(target);
}

void WaveformTimelineSeekSurface::seekAt(double x) {
    const double target = WaveformPositions::timelineAt(x, width(), window_);
    if (scratch_.offer(target)) seekTo(target);
}

void WaveformTimelineSeekSurface::step(double deltaSec) {
    const double progress = player_ ? player_->progress() : 0.0;
    const double duration = player_ ? player_->duration() : 0.0;
    seekTo(WaveformPositions::stepTarget(progress, duration, deltaSec));
}

QString WaveformTimelineSeekSurface::accessibleTime() const {
    if (!player_) return WaveformTimelinePosition::time(0.0);
    return WaveformTimelinePosition::time(player_->progress() * player_->duration());
}

void WaveformTimelineSeekSurface::announceTime() {
    if (!QAccessible::isActive()) return;
    const QString now = accessibleTime();
    if (now == announced_) return;
    announced_ = now;
    QAccessibleValueChangeEvent event(this, player_ ? player_->progress() : 0.0);
    QAccessible::updateAccessibility(&event);
}

void WaveformTimelineSeekSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = true;
    seekAt(event->position().x());
}

void WaveformTimelineSeekSurface::mouseMoveEvent(QMouseEvent* event) {
    setHover(std::clamp(event->position().x(), 0.0, static_cast<double>(width())));
    if (dragging_ && (event->buttons() & Qt::LeftButton)) seekAt(event->position().x());
    else dragging_ = false;
}

void WaveformTimelineSeekSurface::leaveEvent(QEvent* event) {
    setHover(std::nullopt);
    QWidget::leaveEvent(event);
}

void WaveformTimelineSeekSurface::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: step(-WaveformPositions::KEY_STEP_SEC); break;
    case Qt::Key_Right: step(WaveformPositions::KEY_STEP_SEC); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void WaveformTimelineSeekSurface::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    refreshDrawing(rect());
}

void WaveformTimelineSeekSurface::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    refreshDrawing(rect());
}

void WaveformTimelineSeekSurface::paintEvent(QPaintEvent* event) {
    using kit::Theme;
    const std::optional<QString> text = hoverText();
    const bool ring = hasFocus();
    if (!text && !ring) return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::Antialiasing);
    if (text) {
        QColor line = Theme::accent.toQColor();
        line.setAlphaF(0.5f);
        painter.fillRect(QRectF(*hoverX_, 0, 1.0, height()), line);
        const QRectF label = *hoverLabelRect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::overlayFill.resolve());
        painter.drawRoundedRect(label, 6.0, 6.0);
        painter.setPen(QPen(Theme::hairline.resolve(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(label.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
        painter.setPen(Theme::textPrimary.resolve());
        kit::drawTabularText(painter, label, *text, kit::kitFont(10, QFont::DemiBold), Qt::AlignHCenter);
    }
    if (ring) {
        painter.setPen(QPen(Theme::accent.toQColor(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), RING_RADIUS - 0.5, RING_RADIUS - 0.5);
    }
}

}  // namespace velmar::ui::viz
