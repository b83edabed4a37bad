#pragma once
// Whether a view shows any of itself in its window: shown, and not wholly scrolled out of its
// scroll view, clipped away by an ancestor or covered by an opaque widget above it (the pinned
// section over the workspace). A view that draws a feed asks onScreen() before it takes a value
// and leaves the feed while the answer is no; changed() tells it when to come back. The answer is
// worked out again on the next turn after the view or an ancestor is shown, hidden, moved,
// resized or reparented (a scroll moves the scrolled content, an ancestor). Main thread only.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace velmar::ui::viz {

class OnScreenWatch final : public QObject {
    Q_OBJECT
public:
    // Watches `view` (which owns the watch when it is the parent given).
    explicit OnScreenWatch(QWidget* view, QObject* parent = nullptr);
    ~OnScreenWatch() override;

    // The answer as last worked out (false before the view is first shown).
    bool onScreen() const { return onScreen_; }
    // Works the answer out now (a view that must know before the next turn); emits changed() when it
    // differs.
    bool refresh();

    // Whether `view` shows some of itself now, worked out from scratch.
    static bool visibleNow(const QWidget* view);

    // The watch of a view that leaves its feed while off screen: owned by `view`, it calls
    // `catchUp` each time the view comes back on screen, to draw the feed's values of that moment.
    // The view's feed handlers take a value only while onScreen() says yes.
    static OnScreenWatch* gate(QWidget* view, std::function<void()> catchUp);

Q_SIGNALS:
    void changed(bool onScreen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchChain();
    void refreshSoon();

    QPointer<QWidget> view_;
    std::vector<QPointer<QWidget>> chain_;  // the view and its ancestors, filtered
    bool onScreen_ = false;
    bool pending_ = false;
};

}  // namespace velmar::ui::viz
