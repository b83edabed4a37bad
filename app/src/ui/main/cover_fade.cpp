#include "ui/main/cover_fade.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/kit/motion.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::main {

CoverFade::CoverFade(std::function<void(double)> onOpacity, std::function<void(QPainter&, const QRect&)> background,
                     QWidget* parent)
    : QWidget(parent), onOpacity_(std::move(onOpacity)), background_(std::move(background)) {
    setObjectName(QStringLiteral("workspaceCover"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

CoverFade::~CoverFade() { stop(); }

void CoverFade::fadeTo(double target, double seconds) {
    target = std::clamp(target, 0.0, 1.0);
    stop();
    if (seconds <= 0.0 || !kit::ThemeState::instance().animationsEnabled()) {
        to_ = target;
        apply(target);
        return;
    }
    from_ = opacity_;
    to_ = target;
    seconds_ = seconds;
    elapsed_ = 0.0;
    pending_ = kit::uiScheduler().schedule(FRAME_SEC, [this] { step(); });
}

void CoverFade::setOpacity(double opacity) {
    stop();
    to_ = std::clamp(opacity, 0.0, 1.0);
    apply(to_);
}

void CoverFade::step() {
    pending_ = 0;
    elapsed_ += FRAME_SEC;
    const double t = std::min(elapsed_ / seconds_, 1.0);
    // Ease-out: quick at first, settling at the end.
    const double eased = 1.0 - (1.0 - t) * (1.0 - t);
    apply(t >= 1.0 ? to_ : from_ + (to_ - from_) * eased);
    if (t < 1.0) pending_ = kit::uiScheduler().schedule(FRAME_SEC, [this] { step(); });
}

void CoverFade::stop() {
    if (pending_ != 0) kit::uiScheduler().cancel(pending_);
    pending_ = 0;
}

void CoverFade::apply(double opacity) {
    opacity_ = opacity;
    if (onOpacity_) onOpacity_(opacity);
    follow();
    update();
}

void CoverFade::setBlocking(bool blocking) {
    blocking_ = blocking;
    setAttribute(Qt::WA_TransparentForMouseEvents, !blocking);
    follow();
}

void CoverFade::follow() {
    const bool needed = blocking_ || opacity_ < 1.0;
    if (needed && !isVisible()) {
        if (parentWidget()) setGeometry(parentWidget()->rect());
        show();
        raise();
    } else if (!needed && isVisible()) {
        hide();
    }
}

void CoverFade::paintEvent(QPaintEvent*) {
    const double strength = 1.0 - opacity_;
    if (strength <= 0.0) return;
    QPainter painter(this);
    painter.setOpacity(strength);
    if (background_) background_(painter, rect());
}

}  // namespace velmar::ui::main
