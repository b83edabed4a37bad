#include "processors/fades.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace velmar::dsp {
namespace {

double clamp_shape(double shape) { return std::isnan(shape) ? 0.0 : std::clamp(shape, -1.0, 1.0); }

// sin(theta_i)^exponent for i = 0 .. count - 1, theta running evenly from `from` to `to` with
// both ends exact (start + i x step, the last point set to `to`; one point takes `from`).
std::vector<double> fade_curve(std::size_t count, double from, double to, double exponent) {
    std::vector<double> curve(count);
    const double step = count > 1 ? (to - from) / static_cast<double>(count - 1) : 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double theta = (count > 1 && i == count - 1) ? to : from + static_cast<double>(i) * step;
        curve[i] = std::pow(std::sin(theta), exponent);
    }
    return curve;
}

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
    const std::vector<double> in_curve =
        fade_curve(fade_in, 0.0, HALF_PI, std::pow(4.0, clamp_shape(fades.fade_in_shape)));
    const std::vector<double> out_curve =
        fade_curve(fade_out, HALF_PI, 0.0, std::pow(4.0, -clamp_shape(fades.fade_out_shape)));

    // Only the first fade_in and the last fade_out frames change; where they overlap the two
    // curves multiply.
    const std::size_t tail_start = n - fade_out;
    const auto envelope = [&](std::size_t i) {
        double e = 1.0;
        if (i < fade_in) e *= in_curve[i];
        if (i >= tail_start) e *= out_curve[i - tail_start];
        return e;
    };
    for (auto& channel : x.channels) {
        for (std::size_t i = 0; i < fade_in; ++i) channel[i] *= envelope(i);
        for (std::size_t i = std::max(fade_in, tail_start); i < n; ++i) channel[i] *= envelope(i);
    }
    return x;
}

}  // namespace velmar::dsp
