#pragma once
// TEMPORARY stand-ins for the shared filtering helpers until they land on main; removed on merge.
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "core/audio_buffer.h"
#include "dsp/biquad.h"

namespace velmar::dsp::interim {

using SosSection = std::array<double, 6>;

inline double one_pole_coeff(double time_ms, double fs) {
    const double t = std::max(time_ms, 0.01) / 1000.0;
    return std::exp(-1.0 / (t * fs));
}

inline void sosfilt_inplace(std::span<double> x, std::span<const SosSection> sos) {
    for (const auto& s : sos) {
        const double b0 = s[0] / s[3], b1 = s[1] / s[3], b2 = s[2] / s[3];
        const double a1 = s[4] / s[3], a2 = s[5] / s[3];
        double z1 = 0.0, z2 = 0.0;
        for (double& v : x) {
            const double in = v;
            const double out = b0 * in + z1;
            z1 = b1 * in - a1 * out + z2;
            z2 = b2 * in - a2 * out;
            v = out;
        }
    }
}

// Same interface and arithmetic as the shared SosFilter (transposed direct form II,
// carried state).
class SosFilter {
public:
    explicit SosFilter(std::span<const SosSection> sos) : sos_(sos.begin(), sos.end()), state_(sos.size()) {}
    void process(std::span<const double> in, std::span<double> out) {
        const double* src = in.data();
        double* dst = out.data();
        for (std::size_t s = 0; s < sos_.size(); ++s) {
            const SosSection& c = sos_[s];
            const double b0 = c[0] / c[3], b1 = c[1] / c[3], b2 = c[2] / c[3], a1 = c[4] / c[3], a2 = c[5] / c[3];
            double z0 = state_[s][0], z1 = state_[s][1];
            for (std::size_t i = 0; i < in.size(); ++i) {
                const double x = src[i];
                const double y = b0 * x + z0;
                z0 = b1 * x - a1 * y + z1;
                z1 = b2 * x - a2 * y;
                dst[i] = y;
            }
            state_[s] = {z0, z1};
            src = dst;
        }
    }
    void process_inplace(std::span<double> x) { process(x, x); }

private:
    std::vector<SosSection> sos_;
    std::vector<std::array<double, 2>> state_;
};

inline SosSection to_section(const BiquadCoefficients& c) {
    return {c.b[0], c.b[1], c.b[2], 1.0, c.a[1], c.a[2]};
}

inline std::vector<double> lfilter_biquad(const BiquadCoefficients& c, std::span<const double> x) {
    std::vector<double> y(x.begin(), x.end());
    const SosSection s = to_section(c);
    sosfilt_inplace(y, std::span<const SosSection>(&s, 1));
    return y;
}

inline AudioBuffer sosfilt_stereo(std::span<const SosSection> sos, const AudioBuffer& x) {
    AudioBuffer y = x;
    for (auto& ch : y.channels) sosfilt_inplace(ch, sos);
    return y;
}

inline AudioBuffer lfilter_stereo(const BiquadCoefficients& c, const AudioBuffer& x) {
    const SosSection s = to_section(c);
    return sosfilt_stereo(std::span<const SosSection>(&s, 1), x);
}

}  // namespace velmar::dsp::interim

#include <numbers>

namespace velmar::dsp::interim {

// Interpolated samples of input frames [start, end) of one channel by factor F
// (Kaiser beta window, 20 F + 1 taps, zeros outside the signal).
inline std::vector<double> resample_peak_chunk(std::span<const double> x, std::size_t start, std::size_t end,
                                               int factor, double beta) {
    const int F = factor;
    const int taps = 20 * F + 1;
    std::vector<double> h(static_cast<std::size_t>(taps));
    double sum = 0.0;
    const double i0b = std::cyl_bessel_i(0.0, beta);
    for (int k = 0; k < taps; ++k) {
        const double n = static_cast<double>(k - 10 * F) / F;
        const double sinc = n == 0.0 ? 1.0 : std::sin(std::numbers::pi * n) / (std::numbers::pi * n);
        const double r = 2.0 * k / (taps - 1) - 1.0;
        const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0b;
        h[static_cast<std::size_t>(k)] = sinc * w;
        sum += sinc * w;
    }
    for (double& v : h) v = v / sum * F;
    std::vector<double> y((end - start) * static_cast<std::size_t>(F));
    const auto xn = static_cast<std::ptrdiff_t>(x.size());
    for (std::size_t i = start; i < end; ++i) {
        for (int p = 0; p < F; ++p) {
            double acc = 0.0;
            for (int t = 0; p + F * t < taps; ++t) {
                const std::ptrdiff_t idx = static_cast<std::ptrdiff_t>(i) + 10 - t;
                if (idx >= 0 && idx < xn) acc += h[static_cast<std::size_t>(p + F * t)] * x[static_cast<std::size_t>(idx)];
            }
            y[(i - start) * static_cast<std::size_t>(F) + static_cast<std::size_t>(p)] = acc;
        }
    }
    return y;
}

}  // namespace velmar::dsp::interim
