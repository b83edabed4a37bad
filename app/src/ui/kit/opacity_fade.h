#pragma once
// Fades a widget between full opacity and a dimmed one along a motion token, through an opacity
// effect that is switched off at full opacity (no offscreen pass at rest). With animations off it
// jumps; under reduce motion the token becomes the short fade.
#include <QWidget>

#include <memory>

#include "ui/kit/motion.h"

class QGraphicsOpacityEffect;

namespace velmar::ui::kit {

class OpacityFade {
public:
    explicit OpacityFade(QWidget* widget, double opacity = 1.0);
    OpacityFade(const OpacityFade&) = delete;
    OpacityFade& operator=(const OpacityFade&) = delete;
    ~OpacityFade();

    void fadeTo(double opacity, const MotionToken& token);
    void jumpTo(double opacity);
    // The opacity drawn now.
    double opacity() const { return animator_->value(); }

private:
    void apply(double opacity);
    QGraphicsOpacityEffect* effect_;
    std::unique_ptr<Animator> animator_;
};

}  // namespace velmar::ui::kit
