#include "ui/viz/frame_flush.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace velmar::ui::viz {

namespace {

struct FrameFlushRequest {
    QPointer<QWidget> view;
    QRect area;
};

struct FrameFlushTurn {
    std::vector<FrameFlushRequest> requests;
    bool queued = false;
};

FrameFlushTurn& frame_flush_turn() {
    static FrameFlushTurn turn;
    return turn;
}

void frame_flush_paint() {
    FrameFlushTurn& turn = frame_flush_turn();
    const std::vector<FrameFlushRequest> requests = std::move(turn.requests);
    turn.requests.clear();
    turn.queued = false;
    // One synchronous repaint per window: it paints all that window's dirty widgets.
    std::vector<QWidget*> painted;
    for (const FrameFlushRequest& request : requests) {
        if (!request.view || !request.view->isVisible()) continue;
        QWidget* window = request.view->window();
        if (std::find(painted.begin(), painted.end(), window) != painted.end()) continue;
        painted.push_back(window);
        request.view->repaint(request.area);
    }
}

}  // namespace

void requestFrameThisTurn(QWidget* view, const QRect& area) {
    view->update(area);
    FrameFlushTurn& turn = frame_flush_turn();
    turn.requests.push_back({view, area});
    if (turn.queued) return;
    turn.queued = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &frame_flush_paint, Qt::QueuedConnection);
}

}  // namespace velmar::ui::viz
