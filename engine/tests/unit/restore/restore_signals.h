#pragma once
// Small deterministic signals and measurements shared by the restoration tool tests.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore::test {

inline std::vector<double> sine(std::size_t n, double rate, double hz, double amplitude, double phase = 0.0) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate + phase);
    }
    return x;
}

// Gaussian noise of standard deviation sigma (Box-Muller on a fixed generator, so the same on
// every platform).
inline std::vector<double> gaussian(std::size_t n, double sigma, std::uint32_t seed) {
    std::mt19937 gen(seed);
    auto uniform = [&gen] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; i += 2) {
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double a = 2.0 * std::numbers::pi * uniform();
        x[i] = sigma * r * std::cos(a);
        if (i + 1 < n) x[i + 1] = sigma * r * std::sin(a);
    }
    return x;
}

inline AudioBuffer stereo(std::vector<double> left, std::vector<double> right) {
    AudioBuffer b;
    b.channels = {std::move(left), std::move(right)};
    return b;
}

inline AudioBuffer mono(std::vector<double> x) {
    AudioBuffer b;
    b.channels = {std::move(x)};
    return b;
}

inline std::vector<double> added(std::vector<double> a, const std::vector<double>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
    return a;
}

// Amplitude of the component at exactly hz over samples [from, to): least-squares projection on
// a sine and a cosine (the lock-in measurement; exact for whole periods).
inline double tone_amplitude(const std::vector<double>& x, double rate, double hz, std::size_t from, std::size_t to) {
    double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double p = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        const double s = std::sin(p), c = std::cos(p);
        ss += s * s, sc += s * c, cc += c * c, ys += x[i] * s, yc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

inline double rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i) s += x[i] * x[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace velmar::restore::test
