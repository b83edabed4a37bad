#pragma once
// Small deterministic signals and measurements shared by the processor unit tests.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp::fixtures {

inline std::vector<double> sine(std::size_t n, double fs, double freq_hz, double amplitude, double phase = 0.0) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = amplitude * std::sin(2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / fs + phase);
    }
    return x;
}

// Gaussian white noise of standard deviation `sigma`, the same for the same seed.
inline std::vector<double> gaussian_noise(std::size_t n, double sigma, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(0.0, sigma);
    std::vector<double> x(n);
    for (double& v : x) v = dist(gen);
    return x;
}

inline void add_to(std::vector<double>& x, const std::vector<double>& y) {
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += y[i];
}

// A buffer whose channels are the given signals.
inline AudioBuffer buffer_of(std::vector<std::vector<double>> channels) {
    AudioBuffer x;
    x.channels = std::move(channels);
    return x;
}

// Stereo buffer from mid and side: L = mid + side, R = mid - side.
inline AudioBuffer from_mid_side(const std::vector<double>& mid, const std::vector<double>& side) {
    AudioBuffer x(2, mid.size());
    for (std::size_t i = 0; i < mid.size(); ++i) {
        x[0][i] = mid[i] + side[i];
        x[1][i] = mid[i] - side[i];
    }
    return x;
}

// Amplitude of the component at freq_hz in x[first .. first + count), by a least-squares fit of
// a sine and a cosine (exact for a pure sinusoid whatever the number of cycles).
inline double amplitude_at(const std::vector<double>& x, double fs, double freq_hz, std::size_t first,
                           std::size_t count) {
    double ss = 0.0, cc = 0.0, sc = 0.0, xs = 0.0, xc = 0.0;
    for (std::size_t i = first; i < first + count; ++i) {
        const double t = 2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / fs;
        const double s = std::sin(t), c = std::cos(t);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return std::hypot(a, b);
}

inline double rms(const std::vector<double>& x, std::size_t first = 0, std::size_t count = 0) {
    if (count == 0) count = x.size() - first;
    double acc = 0.0;
    for (std::size_t i = first; i < first + count; ++i) acc += x[i] * x[i];
    return std::sqrt(acc / static_cast<double>(count));
}

}  // namespace velmar::dsp::fixtures
