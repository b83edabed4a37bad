#pragma once
// The small floating strip at the bottom of the main screen that shows one ActivityToast: a
// spinner or the kind's symbol, the title, the detail line when there is one, a thin progress bar
// with its percentage when the toast has a progress, and a Cancel chip when the toast allows one
// and the caller gives a cancel action. The caller replaces the whole toast. Accessible as one
// element labelled with the title, its value the detail and the percentage; the Cancel chip stays
// reachable inside it.
#include <QWidget>

#include <functional>

#include "ui/kit/activity_toast.h"
#include "ui/kit/view_transition.h"

namespace velmar::ui::kit {

class ProgressBar;
class Spinner;
class TextLabel;
class VelmarChip;

class ActivityToastStrip : public QWidget {
    Q_OBJECT
public:
    ActivityToastStrip(const ActivityToast& toast, std::function<void()> onCancel, QWidget* parent = nullptr);

    // Room outside the strip's shape: 22 at the sides and 8 below, as placed on the main screen,
    // and 10 above for its shadow.
    static constexpr int OUTSIDE_X = 22;
    static constexpr int OUTSIDE_BOTTOM = 8;
    static constexpr int OUTSIDE_TOP = 10;

    // How the strip comes and goes at the bottom of the screen, for a strip `height` high: it
    // enters from 0.96 of its size about its bottom edge while moving up by its own height and
    // fading in; it leaves moving down by its height as it fades, at its full size.
    static Motion::TransitionPair transition(double height);
    // Shows the strip with its entrance, or lets it leave and then hides it (a plain fade under
    // reduce motion); it takes no clicks while it leaves. `token` is the caller's animation; by
    // default the soft one the main screen changes its notices with.
    void insertAnimated(const MotionToken& token = Motion::soft);
    void removeAnimated(const MotionToken& token = Motion::soft);
    const ViewTransition& viewTransition() const { return transition_; }

    void setToast(const ActivityToast& toast);
    const ActivityToast& toast() const { return toast_; }

    // What the strip shows now.
    ProgressBar* bar() const { return bar_; }
    Spinner* spinner() const { return spinner_; }
    VelmarChip* cancelChip() const { return cancel_; }
    TextLabel* detailLabel() const { return detail_; }
    TextLabel* percentLabel() const { return percent_; }
    QString leadingSymbol() const { return symbol_; }
    // The strip's rounded shape in the widget.
    QRectF shapeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    ActivityToast toast_;
    std::function<void()> onCancel_;
    ProgressBar* bar_ = nullptr;
    Spinner* spinner_ = nullptr;
    VelmarChip* cancel_ = nullptr;
    TextLabel* detail_ = nullptr;
    TextLabel* percent_ = nullptr;
    QString symbol_;
    ViewTransition transition_{this};
};

}  // namespace velmar::ui::kit
