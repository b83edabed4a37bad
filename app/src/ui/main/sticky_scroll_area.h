#pragma once
// The main screen's scrolling workspace: a vertical scroll view whose pinned section stays at the
// top of the view once its place in the content has scrolled past, and named places in the
// content that a scroll request can reach (ScrollAnchors). Main thread only.
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <map>
#include <optional>

#include "ui/kit/motion.h"

namespace velmar::ui::main {

// Named places in the scroll content. A name may be given to one widget at a time; a widget that
// is gone or hidden is not a place.
class ScrollAnchors {
public:
    enum class Anchor { top, center };
    void set(const QString& id, QWidget* widget);
    void remove(const QString& id);
    QWidget* find(const QString& id) const;

private:
    std::map<QString, QPointer<QWidget>> places_;
};

class StickyScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    explicit StickyScrollArea(QWidget* parent = nullptr);

    // `pinned` is laid over the view where `slot` (a widget of the content) sits, and stays at
    // the top of the view once the slot has scrolled above it; the slot keeps the pinned
    // section's height in the content, so nothing below jumps. The area takes `pinned`.
    void setPinned(QWidget* pinned, QWidget* slot);
    QWidget* pinned() const { return pinned_; }
    // Whether the pinned section sits at the top of the view above its own place now.
    bool pinnedStuck() const;

    ScrollAnchors& anchors() { return anchors_; }
    // The scroll value that brings `id` (a registered place, else a widget of the content named
    // `id`, as a Quick Find outline is) to the top (under the pinned section, which covers the
    // top of the view) or to the centre of the view; none when `id` is not a place.
    std::optional<int> offsetFor(const QString& id, ScrollAnchors::Anchor anchor) const;
    // Scrolls there, at once or along `motion` (reduce motion plays the plain fade's timing,
    // animations off jump); false when `id` is not a place. A later scroll request, a wheel turn
    // or a grab of the scroll bar takes over from a running one.
    bool scrollToAnchor(const QString& id, ScrollAnchors::Anchor anchor,
                        std::optional<kit::MotionToken> motion = std::nullopt);
    // A scroll request is still moving the view.
    bool scrolling() const { return scroller_.running(); }
    // Where `widget` (inside the content) is in the view's coordinates.
    QRect viewRect(const QWidget* widget) const;

    // Lays the pinned section out again (its slot moved or its content changed height).
    void placePinned();

Q_SIGNALS:
    // The view scrolled or was laid out again.
    void viewMoved();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void stopScrolling();

    QPointer<QWidget> pinned_;
    QPointer<QWidget> slot_;
    ScrollAnchors anchors_;
    bool placing_ = false;
    kit::Animator scroller_;
};

}  // namespace velmar::ui::main
