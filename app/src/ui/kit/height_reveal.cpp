#include "ui/kit/height_reveal.h"

#include <algorithm>
#include <cmath>

namespace velmar::ui::kit {

HeightReveal::HeightReveal(QWidget* box, bool open, std::function<void()> onShut)
    : box_(box), open_(open), onShut_(std::move(onShut)) {
    animator_ = std::make_unique<Animator>([this](double amount) { apply(amount); }, open ? 1.0 : 0.0);
    box_->setVisible(open);
}

HeightReveal::~HeightReveal() = default;

void HeightReveal::setOpen(bool open, const MotionToken& token) {
    if (open == open_) return;
    open_ = open;
    if (open) box_->setVisible(true);
    apply(animator_->value());
    animator_->animateTo(open ? 1.0 : 0.0, token);
}

void HeightReveal::jumpTo(bool open) {
    open_ = open;
    animator_->jumpTo(open ? 1.0 : 0.0);
    box_->setMaximumHeight(QWIDGETSIZE_MAX);
    box_->setVisible(open);
}

void HeightReveal::apply(double amount) {
    if (amount <= 0.0 && !open_) {
        box_->setVisible(false);
        box_->setMaximumHeight(QWIDGETSIZE_MAX);
        if (onShut_) onShut_();
        return;
    }
    const int full = std::max(box_->sizeHint().height(), 0);
    box_->setMaximumHeight(amount >= 1.0 ? QWIDGETSIZE_MAX : int(std::lround(std::max(amount, 0.0) * full)));
    if (QWidget* parent = box_->parentWidget()) parent->updateGeometry();
}

}  // namespace velmar::ui::kit
