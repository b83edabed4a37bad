#include "processors/dynamic_eq_shelf.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/biquad.h"

namespace velmar::dsp {

namespace {

constexpr std::array<double, 5> DYNAMIC_EQ_SHELF_IDENTITY{1.0, 0.0, 0.0, 0.0, 0.0};
constexpr double GLIDE_SEC = 0.004;
constexpr double IDENTITY_TOLERANCE = 1e-12;

}  // namespace

DynamicEqShelf::DynamicEqShelf(double fs, double center_hz, bool high, std::size_t channels) : high_(high) {
    const EqDesignParameters p = eq_design_parameters(fs, center_hz, 0.0, 1.0);
    rate_ = p.rate_hz;
    center_ = p.f0_hz;
    step_ = 1.0 - std::exp(-1.0 / (GLIDE_SEC * rate_));
    history_.assign(std::max<std::size_t>(1, std::min<std::size_t>(channels, 2)), {0.0, 0.0, 0.0, 0.0});
}

// RBJ shelf of slope 1 and linear gain g (A = sqrt g, alpha = sin w / sqrt 2).
void DynamicEqShelf::design_target(double reduction) {
    const double g = std::clamp(1.0 - reduction, MIN_GAIN, MAX_GAIN);
    if (std::abs(g - 1.0) <= 1e-12) {
        target_ = DYNAMIC_EQ_SHELF_IDENTITY;
        target_is_identity_ = true;
        return;
    }
    target_is_identity_ = false;
    const double A = std::sqrt(g);
    const double w = 2.0 * std::numbers::pi * center_ / rate_;
    const double c = std::cos(w);
    const double k = std::sqrt(2.0 * A) * std::sin(w);
    if (!high_) {
        const double a0 = A + 1.0 + (A - 1.0) * c + k;
        target_ = {A * (A + 1.0 - (A - 1.0) * c + k) / a0, 2.0 * A * (A - 1.0 - (A + 1.0) * c) / a0,
                   A * (A + 1.0 - (A - 1.0) * c - k) / a0, -2.0 * (A - 1.0 + (A + 1.0) * c) / a0,
                   (A + 1.0 + (A - 1.0) * c - k) / a0};
    } else {
        const double a0 = A + 1.0 - (A - 1.0) * c + k;
        target_ = {A * (A + 1.0 + (A - 1.0) * c + k) / a0, -2.0 * A * (A - 1.0 + (A + 1.0) * c) / a0,
                   A * (A + 1.0 + (A - 1.0) * c - k) / a0, 2.0 * (A - 1.0 - (A + 1.0) * c) / a0,
                   (A + 1.0 - (A - 1.0) * c - k) / a0};
    }
}

template <class Reduction>
void DynamicEqShelf::run(AudioBuffer& output, std::size_t first, std::size_t count, Reduction reduction,
                         DyneqRoute route) {
    const bool stereo = output.channel_count() == 2;
    const std::size_t work = stereo ? 2 : 1;
    if (history_.size() < work) history_.resize(work, {0.0, 0.0, 0.0, 0.0});
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t f = first + i;
        if (counter_ == 0) design_target(reduction(i));
        counter_ = (counter_ + 1) % DESIGN_CYCLE_FRAMES;
        bool near_identity = target_is_identity_;
        for (std::size_t k = 0; k < 5; ++k) {
            current_[k] += step_ * (target_[k] - current_[k]);
            near_identity = near_identity && std::abs(current_[k] - DYNAMIC_EQ_SHELF_IDENTITY[k]) <= IDENTITY_TOLERANCE;
        }
        if (near_identity) current_ = DYNAMIC_EQ_SHELF_IDENTITY;
        const auto& [b0, b1, b2, a1, a2] = current_;

        double in[2];
        if (stereo) {
            in[0] = (output[0][f] + output[1][f]) / 2.0;
            in[1] = (output[0][f] - output[1][f]) / 2.0;
        } else {
            in[0] = output[0][f];
        }
        double out[2];
        for (std::size_t c = 0; c < work; ++c) {
            auto& [x1, x2, y1, y2] = history_[c];
            const double y = b0 * in[c] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in[c];
            y2 = y1;
            y1 = y;
            out[c] = y;
        }
        if (stereo) {
            const double mid = route == DyneqRoute::side ? in[0] : out[0];
            const double side = route == DyneqRoute::mid ? in[1] : out[1];
            output[0][f] = mid + side;
            output[1][f] = mid - side;
        } else if (route != DyneqRoute::side) {
            output[0][f] = out[0];
        }
    }
}

void DynamicEqShelf::process(AudioBuffer& output, std::size_t first, std::size_t count,
                             std::span<const double> reduction, DyneqRoute route) {
    run(output, first, count, [reduction](std::size_t i) { return reduction[i]; }, route);
}

void DynamicEqShelf::process(AudioBuffer& output, std::size_t first, std::size_t count, double reduction,
                             DyneqRoute route) {
    run(output, first, count, [reduction](std::size_t) { return reduction; }, route);
}

}  // namespace velmar::dsp
