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

bool OnScreenWatch::visibleNow(const QWidget* view) {
    if (!view || !view->isVisible() || view->width() <= 0 || view->height() <= 0) return false;
    const QWidget* window = view->window();
    if (!window || !window->isVisible() || window->isMinimized()) return false;
    // Qt's own answer: the view's rectangle clipped by every ancestor, less the opaque widgets
    // stacked above it and its ancestors.
    return !view->visibleRegion().isEmpty();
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
