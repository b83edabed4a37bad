#include "ui/viz/on_screen_watch.h"

#include <QEvent>
#include <QMetaObject>

namespace velmar::ui::viz {

OnScreenWatch::OnScreenWatch(QWidget* view, QObject* parent) : QObject(parent ? parent : view), view_(view) {
    watchChain();
    onScreen_ = visibleNow(view);
}

OnScreenWatch::~OnScreenWatch() {
    for (const QPointer<QWidget>& widget : chain_)
        if (widget) widget->removeEventFilter(this);
}

namespace {

// Qt's answer: the widget's rectangle clipped by every ancestor, less the opaque widgets stacked
// above it and its ancestors, and less its own opaque children; where those children cover all
// of it that still shows, the view shows through them.
bool on_screen_shows(const QWidget* widget) {
    if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0) return false;
    if (!widget->visibleRegion().isEmpty()) return true;
    for (const QObject* object : widget->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow() && on_screen_shows(child)) return true;
    }
    return false;
}

}  // namespace

bool OnScreenWatch::visibleNow(const QWidget* view) {
    if (!view || !view->isVisible()) return false;
    const QWidget* window = view->window();
    if (!window || !window->isVisible() || window->isMinimized()) return false;
    return on_screen_shows(view);
}

OnScreenWatch* OnScreenWatch::gate(QWidget* view, std::function<void()> catchUp) {
    auto* watch = new OnScreenWatch(view);
    connect(watch, &OnScreenWatch::changed, watch, [catchUp = std::move(catchUp)](bool onScreen) {
        if (onScreen) catchUp();
    });
    return watch;
}

bool OnScreenWatch::refresh() {
    pending_ = false;
    const bool now = visibleNow(view_);
    if (now != onScreen_) {
        onScreen_ = now;
        Q_EMIT changed(now);
    }
    return onScreen_;
}

void OnScreenWatch::watchChain() {
    for (const QPointer<QWidget>& widget : chain_)
        if (widget) widget->removeEventFilter(this);
    chain_.clear();
    for (QWidget* widget = view_; widget; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        chain_.emplace_back(widget);
        if (widget->isWindow()) break;
    }
}

void OnScreenWatch::refreshSoon() {
    if (pending_) return;
    pending_ = true;
    // On the next turn: a scroll moves the content before the pinned section is placed again, and
    // a show reaches the view before its ancestors' layouts have given it its place.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

bool OnScreenWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            watchChain();
            refreshSoon();
            break;
        case QEvent::Hide:
            // Hidden, the view or an ancestor, is off screen at once: a value of this turn is not taken.
            if (onScreen_) {
                onScreen_ = false;
                Q_EMIT changed(false);
            }
            refreshSoon();
            break;
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ZOrderChange:
        case QEvent::WindowStateChange:
            refreshSoon();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmar::ui::viz
