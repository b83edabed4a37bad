#include "ui/viz/frame_flush.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace velmar::ui::viz {

namespace {

struct FrameFlushTurn {
    std::vector<QPointer<QWidget>> requests;
    bool queued = false;
};

FrameFlushTurn& frame_flush_turn() {
    static FrameFlushTurn turn;
    return turn;
}

void frame_flush_paint() {
    FrameFlushTurn& turn = frame_flush_turn();
    const std::vector<QPointer<QWidget>> requests = std::move(turn.requests);
    turn.requests.clear();
    turn.queued = false;
    // The window's update request, posted by the views' update(), delivered now: one pass paints
    // all that window's dirty widgets. (A repaint() here would be a pass of its own, and the
    // posted request a second, empty one.)
    std::vector<QWidget*> painted;
    for (const QPointer<QWidget>& view : requests) {
        if (!view || !view->isVisible()) continue;
        QWidget* window = view->window();
        if (std::find(painted.begin(), painted.end(), window) != painted.end()) continue;
        painted.push_back(window);
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    }
}

}  // namespace

void requestFrameThisTurn(QWidget* view, const QRegion& area) {
    view->update(area);
    FrameFlushTurn& turn = frame_flush_turn();
    turn.requests.emplace_back(view);
    if (turn.queued) return;
    turn.queued = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &frame_flush_paint, Qt::QueuedConnection);
}

}  // namespace velmar::ui::viz
