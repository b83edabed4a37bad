#pragma once
// Inserts and removes a widget with a transition: while entering it grows from the transition's
// scale about its anchor, slides back from its offset and fades in; while leaving it goes the
// other way and is hidden at the end. The widget's own drawing (children included) is taken as a
// picture each frame and painted scaled, moved and faded, so layouts and hit areas stay those of
// the plain widget. It runs on the kit's Animator: the caller's motion token, the fade of reduce
// motion in its place, and no motion at all with animations off. Under reduce motion every
// transition is a plain fade, whatever scale and offset it names. A leaving widget takes no
// clicks. Main thread only.
#include <QPointF>
#include <QPointer>

#include "ui/kit/motion.h"

class QWidget;

namespace velmar::ui::kit {

class ViewTransitionEffect;

class ViewTransition {
public:
    explicit ViewTransition(QWidget* widget);
    ViewTransition(const ViewTransition&) = delete;
    ViewTransition& operator=(const ViewTransition&) = delete;
    ~ViewTransition();

    // Shows the widget and brings it from `from` to its plain look. A widget that is leaving turns
    // back from where it is; one already shown and settled stays as it is.
    void insert(const Motion::Transition& from, const MotionToken& token);
    // Takes the widget from its plain look to `to`, then hides it. One entering turns back from
    // where it is; a hidden one stays hidden.
    void remove(const Motion::Transition& to, const MotionToken& token);

    bool entering() const { return phase_ == Phase::entering; }
    bool leaving() const { return phase_ == Phase::leaving; }
    // The look now: opacity 1, scale 1 and no offset once entered; the transition's end (opacity 0)
    // once gone.
    double opacity() const;
    double scale() const;
    QPointF offset() const;

private:
    enum class Phase { settled, entering, leaving };
    void start(Phase phase, const Motion::Transition& transition);
    void apply();
    void finishIfDone();
    void releaseClicks();

    QWidget* widget_;
    QPointer<ViewTransitionEffect> effect_;
    Motion::Transition transition_;
    Phase phase_ = Phase::settled;
    bool clicksHeld_ = false;       // the widget was made transparent to clicks for leaving
    bool wasTransparent_ = false;   // what it was before
    Animator away_;  // 0 the plain look … 1 at the transition's end: invisible
};

}  // namespace velmar::ui::kit
