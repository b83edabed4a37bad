#include "processors/fades.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmar::dsp {
namespace {

double clamp_shape(double shape) { return std::isnan(shape) ? 0.0 : std::clamp(shape, -1.0, 1.0); }

// sin(theta_i)^exponent for i = 0 .. count - 1, theta running evenly from `from` to `to` with
// both ends exact (start + i x step, the last point set to `to`; one point takes `from`).
// Each point is computed when asked for, so a fade as long as the song holds nothing.
class FadeCurve {
public:
    FadeCurve(std::size_t count, double from, double to, double exponent)
        : count_(count),
          from_(from),
          to_(to),
          step_(count > 1 ? (to - from) / static_cast<double>(count - 1) : 0.0),
          exponent_(exponent) {}

    double operator()(std::size_t i) const {
        const double theta = (count_ > 1 && i == count_ - 1) ? to_ : from_ + static_cast<double>(i) * step_;
        return std::pow(std::sin(theta), exponent_);
    }

private:
    std::size_t count_;
    double from_, to_, step_, exponent_;
};

}  // namespace

std::size_t fade_length_frames(double seconds, double fs, std::size_t frames) {
    const double length = std::floor(seconds * fs);
    if (!(length > 0.0)) return 0;
    return length >= static_cast<double>(frames) ? frames : static_cast<std::size_t>(length);
}

AudioBuffer apply_fades(AudioBuffer x, double fs, const FadeSettings& fades) {
    const std::size_t n = x.frames();
    if (n == 0) return x;
    const std::size_t fade_in = fade_length_frames(fades.fade_in_sec, fs, n);
    const std::size_t fade_out = fade_length_frames(fades.fade_out_sec, fs, n);
    if (fade_in == 0 && fade_out == 0) return x;

    constexpr double HALF_PI = std::numbers::pi / 2.0;
    const FadeCurve in_curve(fade_in, 0.0, HALF_PI, std::pow(4.0, clamp_shape(fades.fade_in_shape)));
    const FadeCurve out_curve(fade_out, HALF_PI, 0.0, std::pow(4.0, -clamp_shape(fades.fade_out_shape)));

    // Only the first fade_in and the last fade_out frames change; where they overlap the two
    // curves multiply.
    const std::size_t tail_start = n - fade_out;
    const auto envelope = [&](std::size_t i) {
        double e = 1.0;
        if (i < fade_in) e *= in_curve(i);
        if (i >= tail_start) e *= out_curve(i - tail_start);
        return e;
    };
    const auto fade_frames = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const double e = envelope(i);
            for (auto& channel : x.channels) channel[i] *= e;
        }
    };
    fade_frames(0, fade_in);
    fade_frames(std::max(fade_in, tail_start), n);
    return x;
}

}  // namespace velmar::dsp
