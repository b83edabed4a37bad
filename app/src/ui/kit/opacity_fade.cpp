#include "ui/kit/opacity_fade.h"

#include <QGraphicsOpacityEffect>

#include <algorithm>

namespace velmar::ui::kit {

OpacityFade::OpacityFade(QWidget* widget, double opacity) : effect_(new QGraphicsOpacityEffect(widget)) {
    widget->setGraphicsEffect(effect_);
    animator_ = std::make_unique<Animator>([this](double value) { apply(value); }, opacity);
    apply(opacity);
}

OpacityFade::~OpacityFade() = default;

void OpacityFade::fadeTo(double opacity, const MotionToken& token) { animator_->animateTo(opacity, token); }

void OpacityFade::jumpTo(double opacity) {
    animator_->jumpTo(opacity);
    apply(opacity);
}

void OpacityFade::apply(double opacity) {
    const double clamped = std::clamp(opacity, 0.0, 1.0);
    effect_->setOpacity(clamped);
    effect_->setEnabled(clamped < 1.0);
}

}  // namespace velmar::ui::kit
