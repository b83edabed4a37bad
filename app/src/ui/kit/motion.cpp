#include "ui/kit/motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/kit/frame_pace.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

namespace {

// The cubic Bézier timing curve through (0,0), (x1,y1), (x2,y2), (1,1), as CSS and the platform
// define ease-out (0, 0, 0.58, 1) and ease-in-out (0.42, 0, 0.58, 1).
double motion_bezier(double x1, double y1, double x2, double y2, double x) {
    const auto curve = [](double p1, double p2, double s) {
        const double u = 1.0 - s;
        return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
    };
    double lo = 0.0;
    double hi = 1.0;
    for (int i = 0; i < 40; ++i) {  // bisection: x(s) is monotonic for these control points
        const double mid = 0.5 * (lo + hi);
        (curve(x1, x2, mid) < x ? lo : hi) = mid;
    }
    return curve(y1, y2, 0.5 * (lo + hi));
}

std::shared_ptr<scheduling::Scheduler>& motion_scheduler_slot() {
    static std::shared_ptr<scheduling::Scheduler> slot;
    return slot;
}

}  // namespace

double MotionToken::progress(double tSec) const {
    if (tSec <= 0.0) return 0.0;
    switch (curve) {
    case Curve::easeOut:
        return tSec >= durationSec ? 1.0 : motion_bezier(0.0, 0.0, 0.58, 1.0, tSec / durationSec);
    case Curve::easeInOut:
        return tSec >= durationSec ? 1.0 : motion_bezier(0.42, 0.0, 0.58, 1.0, tSec / durationSec);
    case Curve::spring: {
        // A unit mass spring released at 0 towards 1: stiffness from the response (the period of
        // the undamped spring), damping from the fraction (1 = critical).
        const double omega = 2.0 * std::numbers::pi / responseSec;
        const double zeta = dampingFraction;
        if (zeta >= 1.0) return 1.0 - std::exp(-omega * tSec) * (1.0 + omega * tSec);
        const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * tSec);
        return 1.0 - decay * (std::cos(omegaD * tSec) + zeta * omega / omegaD * std::sin(omegaD * tSec));
    }
    }
    return 1.0;
}

double MotionToken::settleSec() const {
    if (curve != Curve::spring) return durationSec;
    // The envelope of the oscillation, e^(−ζωt)/√(1−ζ²), falls below 0.001.
    const double omega = 2.0 * std::numbers::pi / responseSec;
    const double zeta = std::min(dampingFraction, 0.999);
    return std::log(1000.0 / std::sqrt(1.0 - zeta * zeta)) / (zeta * omega);
}

MotionToken Motion::effective(const MotionToken& token, bool reduceMotion) { return reduceMotion ? fadeOnly : token; }

Motion::TransitionPair Motion::transition(TransitionKind kind, bool reduceMotion) {
    if (reduceMotion) return {};
    const QPointF topCentre{0.5, 0.0};
    switch (kind) {
    case TransitionKind::headerChip: return headerChip(false);
    case TransitionKind::fade: return {{0.98, topCentre, {}}, {0.98, topCentre, {}}};
    case TransitionKind::statePanel: return {{0.97, topCentre, {}}, {0.97, topCentre, {}}};
    case TransitionKind::disclosure: return {{0.98, topCentre, {}}, {0.98, topCentre, {}}};
    }
    return {};
}

Motion::TransitionPair Motion::headerChip(bool reduceMotion) {
    if (reduceMotion) return {};
    const QPointF trailingCentre{1.0, 0.5};
    return {{0.88, trailingCentre, {12, 0}}, {0.92, trailingCentre, {8, 0}}};
}

scheduling::Scheduler& uiScheduler() {
    auto& slot = motion_scheduler_slot();
    if (!slot) slot = std::make_shared<scheduling::QtScheduler>();
    return *slot;
}

void setUiScheduler(std::shared_ptr<scheduling::Scheduler> scheduler) { motion_scheduler_slot() = std::move(scheduler); }

Animator::Animator(std::function<void(double)> onValue, double initial)
    : onValue_(std::move(onValue)), value_(initial), target_(initial) {}

Animator::~Animator() { stop(); }

void Animator::stop() {
    if (pending_ != 0) {
        if (frameFrom_) frameFrom_->cancelFrame(pending_);
        else uiScheduler().cancel(pending_);
    }
    pending_ = 0;
    frameFrom_ = nullptr;
}

void Animator::armStep() {
    FrameSource* const source = onDisplayFrames_ ? FramePace::frameSource() : nullptr;
    frameFrom_ = source;
    if (!source) {
        pending_ = uiScheduler().schedule(FRAME_SEC, [this] { step(); });
        return;
    }
    askedAt_ = uiScheduler().nowSec();
    pending_ = source->nextFrame([this] { frameCame(); });
}

void Animator::frameCame() {
    FrameSource* const source = frameFrom_;
    pending_ = 0;
    frameFrom_ = nullptr;
    const double since = uiScheduler().nowSec() - askedAt_;
    if (source && since >= 0.0 && since < FRAME_SEC / 2.0) {
        // Still the frame the step was asked in (asked from inside it, before the source's turn).
        frameFrom_ = source;
        pending_ = source->nextFrame([this] { frameCame(); });
        return;
    }
    step();
}

void Animator::jumpTo(double value) {
    stop();
    target_ = value;
    if (value_ == value) return;
    value_ = value;
    onValue_(value_);
}

void Animator::animateTo(double target, const MotionToken& token) {
    const ThemeState& state = ThemeState::instance();
    if (!state.animationsEnabled()) {
        jumpTo(target);
        return;
    }
    if (target == target_ && running()) return;
    stop();
    from_ = value_;
    target_ = target;
    token_ = Motion::effective(token, state.reduceMotion());
    frame_ = 0;
    if (from_ == target_) return;
    armStep();
}

void Animator::step() {
    pending_ = 0;
    ++frame_;
    const double t = frame_ * FRAME_SEC;
    if (t >= token_.settleSec()) {
        value_ = target_;
    } else {
        value_ = from_ + (target_ - from_) * token_.progress(t);
        armStep();
    }
    onValue_(value_);
}

}  // namespace velmar::ui::kit
