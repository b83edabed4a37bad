#pragma once
// Holds back a Guided view's refreshes while its window is on screen and the view is not (Studio
// shown over the Guided workspace, a collapsed section): nothing of it can be seen then, and every
// edit of a drag elsewhere would lay it out again. The refresh that waited runs when the view is
// shown or read. A view whose window is not on screen refreshes as always. Main thread only.
#include <QWidget>

#include <utility>

namespace velmar::ui::guided {

class GuidedRefreshGate {
public:
    // Runs `refresh` now unless the view is hidden in a shown window; then it waits.
    template <class Refresh>
    void run(const QWidget& view, Refresh&& refresh) {
        if (!view.isVisible() && view.window()->isVisible()) {
            waiting_ = true;
            return;
        }
        waiting_ = false;
        std::forward<Refresh>(refresh)();
    }
    // Runs the refresh that waited, if any (the view shown again, or read).
    template <class Refresh>
    void catchUp(Refresh&& refresh) {
        if (!waiting_) return;
        waiting_ = false;
        std::forward<Refresh>(refresh)();
    }
    bool waiting() const { return waiting_; }

private:
    bool waiting_ = false;
};

}  // namespace velmar::ui::guided
