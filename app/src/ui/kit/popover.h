#pragma once
// A popup anchored to a control, with an arrow pointing at it: below the control when the screen
// has room, else above. A click outside closes it and is reported (dismissed()), so the owner can
// reset its "shown" state; Escape does the same. It is a window of its own and so draws the tips of
// its controls in its own tooltip layer.
#include <QPointer>
#include <QWidget>

#include "ui/kit/theme.h"

namespace velmar::ui::kit {

class Popover : public QWidget {
    Q_OBJECT
public:
    // `content` becomes the popover's child.
    Popover(QWidget* anchor, QWidget* content, QWidget* parent = nullptr);

    static constexpr int ARROW = 8;        // height of the arrow
    static constexpr double RADIUS = 12.0;
    static constexpr int SCREEN_MARGIN = 8;

    void open();
    // Closes without reporting a dismissal (the owner asked for it).
    void dismiss();
    bool isOpen() const { return isVisible(); }
    QWidget* content() const { return content_; }
    // Where the popover sits: below its control (above when the screen has no room), or beside it,
    // after its trailing edge with the arrow pointing back at it (before its leading edge when the
    // screen has no room on the right).
    enum class Placement { belowOrAbove, besideTrailing };
    void setPlacement(Placement placement) { placement_ = placement; }
    // The popover's edge that carries the arrow.
    enum class ArrowEdge { top, bottom, left, right };
    ArrowEdge arrowEdge() const { return arrowEdge_; }
    // True when the arrow is on the top edge (the popover hangs below its control).
    bool arrowOnTop() const { return arrowEdge_ == ArrowEdge::top; }
    // The body of the popover (without the arrow), in its own coordinates.
    QRectF bodyRect() const;
    // What the body and its arrow are filled with (Theme::cardStrong unless set).
    void setFill(const AdaptiveColor& fill);

Q_SIGNALS:
    // Closed by a click outside it or by Escape.
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();
    QPointer<QWidget> anchor_;
    QWidget* content_;
    Placement placement_ = Placement::belowOrAbove;
    ArrowEdge arrowEdge_ = ArrowEdge::top;
    bool closingOnRequest_ = false;
    int arrowAt_ = 0;  // the arrow's x on a top or bottom edge, its y on a side edge
    AdaptiveColor fill_ = Theme::cardStrong;
};

}  // namespace velmar::ui::kit
