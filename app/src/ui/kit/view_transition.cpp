#include "ui/kit/view_transition.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

// Paints the widget's picture scaled about an anchor (fractions of its size), moved and faded.
// The area it may paint covers the whole way of the move, so nothing of it is left behind.
class ViewTransitionEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setLook(double opacity, double scale, QPointF anchor, QPointF offset, QPointF reach) {
        opacity_ = opacity;
        scale_ = scale;
        anchor_ = anchor;
        offset_ = offset;
        if (reach != reach_) {
            reach_ = reach;
            updateBoundingRect();
        }
        update();
    }

    QRectF boundingRectFor(const QRectF& rect) const override { return rect.united(rect.translated(reach_)); }

protected:
    void draw(QPainter* painter) override {
        if (opacity_ <= 0.0) return;
        QPoint origin;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        const QPointF pivot(bounds.left() + anchor_.x() * bounds.width(), bounds.top() + anchor_.y() * bounds.height());
        painter->save();
        painter->setOpacity(painter->opacity() * opacity_);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(offset_ + pivot);
        painter->scale(scale_, scale_);
        painter->translate(-pivot);
        painter->drawPixmap(origin, picture);
        painter->restore();
    }

private:
    double opacity_ = 1.0;
    double scale_ = 1.0;
    QPointF anchor_{0.5, 0.5};
    QPointF offset_{0, 0};
    QPointF reach_{0, 0};
};

ViewTransition::ViewTransition(QWidget* widget) : widget_(widget), away_([this](double) { apply(); }, 0.0) {}

// The effect belongs to the widget, which deletes it; a still running step is cancelled by the
// animator's own end.
ViewTransition::~ViewTransition() = default;

double ViewTransition::opacity() const { return 1.0 - away_.value(); }

double ViewTransition::scale() const { return 1.0 + (transition_.scale - 1.0) * away_.value(); }

QPointF ViewTransition::offset() const { return transition_.offset * away_.value(); }

void ViewTransition::insert(const Motion::Transition& from, const MotionToken& token) {
    if (phase_ == Phase::settled) {
        if (!widget_->isHidden()) return;
        away_.jumpTo(1.0);
    }
    start(Phase::entering, from);
    releaseClicks();
    widget_->setVisible(true);
    away_.animateTo(0.0, token);
    finishIfDone();
}

void ViewTransition::remove(const Motion::Transition& to, const MotionToken& token) {
    if (phase_ == Phase::settled) {
        if (widget_->isHidden()) return;
        away_.jumpTo(0.0);
    }
    start(Phase::leaving, to);
    if (!clicksHeld_) {
        wasTransparent_ = widget_->testAttribute(Qt::WA_TransparentForMouseEvents);
        clicksHeld_ = true;
        widget_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    away_.animateTo(1.0, token);
    finishIfDone();
}

void ViewTransition::start(Phase phase, const Motion::Transition& transition) {
    phase_ = phase;
    // Reduce motion leaves only the fade.
    transition_ = ThemeState::instance().reduceMotion() ? Motion::Transition{} : transition;
    if (effect_ == nullptr) {
        effect_ = new ViewTransitionEffect(widget_);
        widget_->setGraphicsEffect(effect_);
    }
    apply();
}

void ViewTransition::apply() {
    if (effect_ != nullptr) effect_->setLook(opacity(), scale(), transition_.anchor, offset(), transition_.offset);
    finishIfDone();
}

void ViewTransition::finishIfDone() {
    if (phase_ == Phase::settled || away_.running()) return;
    const double end = phase_ == Phase::entering ? 0.0 : 1.0;
    if (away_.value() != end) return;
    const Phase finished = phase_;
    phase_ = Phase::settled;
    if (finished == Phase::leaving) {
        widget_->setVisible(false);
        releaseClicks();
    }
    // The settled widget draws itself directly again.
    widget_->setGraphicsEffect(nullptr);
    effect_ = nullptr;
}

void ViewTransition::releaseClicks() {
    if (!clicksHeld_) return;
    clicksHeld_ = false;
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents, wasTransparent_);
}

}  // namespace velmar::ui::kit
