#include "dsp/iir_filter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/sos_lanes.h"

namespace velmar::dsp {

double one_pole_coeff(double time_ms, double fs) {
    const double t = std::max(time_ms, 0.01) / 1000.0;
    return std::exp(-1.0 / (t * fs));
}

std::vector<double> one_pole_smooth(std::span<const double> x, double a, double seed) {
    std::vector<double> y(x.size());
    const double g = 1.0 - a;
    double state = seed;
    for (std::size_t i = 0; i < x.size(); ++i) {
        state = g * x[i] + a * state;
        y[i] = state;
    }
    return y;
}

// ---------------------------------------------------------------------------------------------
// Transfer-function form

IirFilter::IirFilter(std::span<const double> b, std::span<const double> a) {
    if (b.empty() || a.empty()) throw value_error("IIR filter coefficients must not be empty");
    if (a[0] == 0.0) throw value_error("IIR filter denominator must start with a non-zero coefficient");
    const std::size_t n = std::max(b.size(), a.size());
    b_.assign(n, 0.0);
    a_.assign(n, 0.0);
    for (std::size_t i = 0; i < b.size(); ++i) b_[i] = b[i] / a[0];
    for (std::size_t i = 0; i < a.size(); ++i) a_[i] = a[i] / a[0];
    state_.assign(n - 1, 0.0);
}

void IirFilter::set_state(std::span<const double> z) {
    if (z.size() != state_.size()) throw value_error("IIR filter state has the wrong length");
    std::copy(z.begin(), z.end(), state_.begin());
}

void IirFilter::reset() { std::fill(state_.begin(), state_.end(), 0.0); }

void IirFilter::process(std::span<const double> in, std::span<double> out) {
    if (out.size() != in.size()) throw value_error("IIR filter input and output lengths differ");
    const std::size_t n = b_.size();
    const std::size_t count = in.size();
    const double b0 = b_[0];
    if (n == 1) {
        for (std::size_t i = 0; i < count; ++i) out[i] = b0 * in[i];
        return;
    }
    if (n == 2) {
        const double b1 = b_[1], a1 = a_[1];
        double z0 = state_[0];
        for (std::size_t i = 0; i < count; ++i) {
            const double x = in[i];
            const double y = b0 * x + z0;
            z0 = x * b1 - y * a1;
            out[i] = y;
        }
        state_[0] = z0;
        return;
    }
    if (n == 3) {
        const double b1 = b_[1], b2 = b_[2], a1 = a_[1], a2 = a_[2];
        double z0 = state_[0], z1 = state_[1];
        for (std::size_t i = 0; i < count; ++i) {
            const double x = in[i];
            const double y = b0 * x + z0;
            z0 = z1 + x * b1 - y * a1;
            z1 = x * b2 - y * a2;
            out[i] = y;
        }
        state_[0] = z0;
        state_[1] = z1;
        return;
    }
    double* z = state_.data();
    for (std::size_t i = 0; i < count; ++i) {
        const double x = in[i];
        const double y = b0 * x + z[0];
        for (std::size_t k = 0; k + 2 < n; ++k) z[k] = z[k + 1] + x * b_[k + 1] - y * a_[k + 1];
        z[n - 2] = x * b_[n - 1] - y * a_[n - 1];
        out[i] = y;
    }
}

// ---------------------------------------------------------------------------------------------
// Second-order sections

SosSection normalised_section(const SosSection& section) {
    SosSection s = section;
    if (s[3] == 0.0) throw value_error("second-order section must have a non-zero a0");
    if (s[3] != 1.0) {
        const double a0 = s[3];
        for (double& c : s) c /= a0;
    }
    return s;
}

SosFilter::SosFilter(std::span<const SosSection> sos) : sos_(sos.begin(), sos.end()), state_(sos.size()) {
    for (auto& s : sos_) s = normalised_section(s);
    reset();
}

void SosFilter::set_state(std::span<const std::array<double, 2>> z) {
    if (z.size() != state_.size()) throw value_error("second-order section state has the wrong length");
    std::copy(z.begin(), z.end(), state_.begin());
}

void SosFilter::reset() { std::fill(state_.begin(), state_.end(), std::array<double, 2>{0.0, 0.0}); }

namespace {

typedef double SosLanes4 __attribute__((vector_size(32)));
typedef long long SosMask4 __attribute__((vector_size(32)));
typedef double SosLanes2 __attribute__((vector_size(16)));
typedef long long SosMask2 __attribute__((vector_size(16)));

template <int W>
struct WavefrontTypes;
template <>
struct WavefrontTypes<4> {
    using Lanes = SosLanes4;
    using Mask = SosMask4;
};
template <>
struct WavefrontTypes<2> {
    using Lanes = SosLanes2;
    using Mask = SosMask2;
};

// x = the lanes of y moved up by one, `in` entering lane 0 (lane j receives what lane j - 1
// gave). Through references: no vector crosses a call, whatever the caller's instruction set.
__attribute__((always_inline)) inline void shift_in(SosLanes4& x, const SosLanes4& y, double in) {
    x = __builtin_shuffle(y, SosLanes4{in, 0.0, 0.0, 0.0}, SosMask4{4, 0, 1, 2});
}
__attribute__((always_inline)) inline void shift_in(SosLanes2& x, const SosLanes2& y, double in) {
    x = __builtin_shuffle(y, SosLanes2{in, 0.0}, SosMask2{2, 0});
}

// W consecutive sections of a cascade over one block, one section per vector lane: at step t
// lane j filters sample t - j of what lane j - 1 gave one step before, so the W recurrences run
// side by side instead of one after the other. Each lane performs exactly the scalar
// section's operations in its order (no fused multiply-add), so every sample, and the state
// left behind, is bit for bit what the sections give one at a time. In the first and last
// W - 1 steps the lanes outside the block keep their state. `src` may equal `dst`: sample i
// is written W - 1 steps after it was read.
template <int W>
__attribute__((always_inline)) inline void cascade_wavefront(const SosSection* sections, std::array<double, 2>* state, const double* src, double* dst,
                       std::size_t len) {
    using T = WavefrontTypes<W>;
    using Lanes = typename T::Lanes;
    using Mask = typename T::Mask;
    Lanes b0, b1, b2, a1, a2, z0, z1;
    for (int j = 0; j < W; ++j) {
        b0[j] = sections[j][0];
        b1[j] = sections[j][1];
        b2[j] = sections[j][2];
        a1[j] = sections[j][4];
        a2[j] = sections[j][5];
        z0[j] = state[j][0];
        z1[j] = state[j][1];
    }
    Lanes y{};
    const auto masked_step = [&](std::size_t t) {
        Lanes x;
        shift_in(x, y, t < len ? src[t] : 0.0);
        const Lanes ny = b0 * x + z0;
        const Lanes nz0 = b1 * x - a1 * ny + z1;
        const Lanes nz1 = b2 * x - a2 * ny;
        Mask valid;
        for (int j = 0; j < W; ++j) valid[j] = (t >= static_cast<std::size_t>(j) && t - j < len) ? -1 : 0;
        y = valid ? ny : y;
        z0 = valid ? nz0 : z0;
        z1 = valid ? nz1 : z1;
        if (t >= static_cast<std::size_t>(W - 1) && t - (W - 1) < len) dst[t - (W - 1)] = y[W - 1];
    };
    const std::size_t steps = len + W - 1;
    const std::size_t ramp = std::min<std::size_t>(W - 1, steps);
    std::size_t t = 0;
    for (; t < ramp; ++t) masked_step(t);
    // Every lane inside the block: no masks.
    for (; t < len; ++t) {
        Lanes x;
        shift_in(x, y, src[t]);
        y = b0 * x + z0;
        z0 = b1 * x - a1 * y + z1;
        z1 = b2 * x - a2 * y;
        dst[t - (W - 1)] = y[W - 1];
    }
    for (; t < steps; ++t) masked_step(t);
    for (int j = 0; j < W; ++j) state[j] = {z0[j], z1[j]};
}

__attribute__((always_inline)) inline void section_scalar(const SosSection& c, std::array<double, 2>& state, const double* src, double* dst, std::size_t len) {
    const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[4], a2 = c[5];
    double z0 = state[0], z1 = state[1];
    for (std::size_t i = 0; i < len; ++i) {
        const double x = src[i];
        const double y = b0 * x + z0;
        z0 = b1 * x - a1 * y + z1;
        z1 = b2 * x - a2 * y;
        dst[i] = y;
    }
    state = {z0, z1};
}

// The cascade over one block: four sections at a time in the lanes of a vector, then two,
// then one alone.
template <bool Wide>
__attribute__((always_inline)) inline void cascade_block(const SosSection* sos, std::array<double, 2>* state, std::size_t count, const double* src,
                   double* dst, std::size_t len) {
    std::size_t s = 0;
    if constexpr (Wide) {
        for (; s + 4 <= count; s += 4) {
            cascade_wavefront<4>(sos + s, state + s, src, dst, len);
            src = dst;
        }
    }
    for (; s + 2 <= count; s += 2) {
        cascade_wavefront<2>(sos + s, state + s, src, dst, len);
        src = dst;
    }
    for (; s < count; ++s) {
        section_scalar(sos[s], state[s], src, dst, len);
        src = dst;
    }
}

void cascade_portable(const SosSection* sos, std::array<double, 2>* state, std::size_t count, const double* src,
                      double* dst, std::size_t len) {
    cascade_block<false>(sos, state, count, src, dst, len);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void cascade_avx2(const SosSection* sos, std::array<double, 2>* state,
                                                  std::size_t count, const double* src, double* dst, std::size_t len) {
    cascade_block<true>(sos, state, count, src, dst, len);
}
#endif

}  // namespace

void SosFilter::process(std::span<const double> in, std::span<double> out) {
    if (out.size() != in.size()) throw value_error("IIR filter input and output lengths differ");
    if (sos_.empty()) {
        if (out.data() != in.data()) std::copy(in.begin(), in.end(), out.begin());
        return;
    }
    // Block by block, the sections over the block in turn (several side by side in vector
    // lanes): the same arithmetic per sample as a sample-by-sample cascade, with the state in
    // registers and the block in cache.
    constexpr std::size_t BLOCK = 4096;
#if defined(__x86_64__)
    const bool wide = lanes_have_avx2();
#endif
    for (std::size_t start = 0; start < in.size(); start += BLOCK) {
        const std::size_t len = std::min(BLOCK, in.size() - start);
        const double* src = in.data() + start;
        double* dst = out.data() + start;
#if defined(__x86_64__)
        if (wide) {
            cascade_avx2(sos_.data(), state_.data(), sos_.size(), src, dst, len);
            continue;
        }
#endif
        cascade_portable(sos_.data(), state_.data(), sos_.size(), src, dst, len);
    }
}

// ---------------------------------------------------------------------------------------------
// Whole-signal causal filtering

std::vector<double> lfilter(std::span<const double> b, std::span<const double> a, std::span<const double> x) {
    IirFilter f(b, a);
    std::vector<double> y(x.begin(), x.end());
    f.process_inplace(y);
    return y;
}

std::vector<double> sosfilt(std::span<const SosSection> sos, std::span<const double> x) {
    SosFilter f(sos);
    std::vector<double> y(x.begin(), x.end());
    f.process_inplace(y);
    return y;
}

namespace {

// Runs filter_channel on every channel: two channels as two tasks of the channel pool.
AudioBuffer filter_channels(AudioBuffer x, const std::function<void(std::vector<double>&)>& filter_channel) {
    if (x.channel_count() == 2) {
        const std::function<void()> tasks[2] = {[&] { filter_channel(x.channels[0]); },
                                                [&] { filter_channel(x.channels[1]); }};
        channel_pool().run_all(tasks);
    } else {
        for (auto& ch : x.channels) filter_channel(ch);
    }
    return x;
}

}  // namespace

AudioBuffer lfilter_stereo(std::span<const double> b, std::span<const double> a, AudioBuffer x) {
    const IirFilter prototype(b, a);  // validates once, in the caller's thread
    return filter_channels(std::move(x), [&prototype](std::vector<double>& ch) {
        IirFilter f = prototype;
        f.process_inplace(ch);
    });
}

AudioBuffer sosfilt_stereo(std::span<const SosSection> sos, AudioBuffer x) {
    const SosFilter prototype(sos);
    return filter_channels(std::move(x), [&prototype](std::vector<double>& ch) {
        SosFilter f = prototype;
        f.process_inplace(ch);
    });
}

std::vector<double> lfilter_stereo(std::span<const double> b, std::span<const double> a, std::span<const double> x) {
    return lfilter(b, a, x);
}

std::vector<double> sosfilt_stereo(std::span<const SosSection> sos, std::span<const double> x) {
    return sosfilt(sos, x);
}

// ---------------------------------------------------------------------------------------------
// Steady state and zero-phase filtering

std::vector<double> lfilter_zi(std::span<const double> b, std::span<const double> a) {
    const IirFilter f(b, a);  // validates and normalises
    (void)f;
    const std::size_t n = std::max(b.size(), a.size());
    std::vector<double> bn(n, 0.0), an(n, 0.0);
    for (std::size_t i = 0; i < b.size(); ++i) bn[i] = b[i] / a[0];
    for (std::size_t i = 0; i < a.size(); ++i) an[i] = a[i] / a[0];
    double sum_b = 0.0, sum_a = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum_b += bn[i];
        sum_a += an[i];
    }
    // With a constant input 1 the output settles at the DC gain g; in transposed direct form II
    // the state is then z[i] = sum_{k > i} (b[k] - a[k] g).
    const double g = sum_b / sum_a;
    std::vector<double> zi(n - 1, 0.0);
    double acc = 0.0;
    for (std::size_t k = n - 1; k >= 1; --k) {
        acc += bn[k] - an[k] * g;
        zi[k - 1] = acc;
    }
    return zi;
}

std::vector<std::array<double, 2>> sosfilt_zi(std::span<const SosSection> sos) {
    std::vector<std::array<double, 2>> zi(sos.size());
    double scale = 1.0;  // DC gain of the sections before this one
    for (std::size_t s = 0; s < sos.size(); ++s) {
        const double b[3] = {sos[s][0], sos[s][1], sos[s][2]};
        const double a[3] = {sos[s][3], sos[s][4], sos[s][5]};
        const auto z = lfilter_zi(b, a);
        zi[s] = {scale * z[0], scale * z[1]};
        scale *= (b[0] + b[1] + b[2]) / (a[0] + a[1] + a[2]);
    }
    return zi;
}

std::size_t filtfilt_padlen(std::span<const double> b, std::span<const double> a) {
    return 3 * std::max(b.size(), a.size());
}

std::size_t sosfiltfilt_padlen(std::span<const SosSection> sos) {
    std::size_t b2_zero = 0, a2_zero = 0;
    for (const auto& s : sos) {
        if (s[2] == 0.0) ++b2_zero;
        if (s[5] == 0.0) ++a2_zero;
    }
    return 3 * (2 * sos.size() + 1 - std::min(b2_zero, a2_zero));
}

namespace {

std::vector<double> odd_extension(std::span<const double> x, std::size_t edge) {
    const std::size_t n = x.size();
    if (n <= edge) {
        throw value_error("The length of the input vector x must be greater than padlen, which is " +
                          std::to_string(edge) + ".");
    }
    std::vector<double> ext(n + 2 * edge);
    for (std::size_t j = 0; j < edge; ++j) ext[j] = 2.0 * x[0] - x[edge - j];
    std::copy(x.begin(), x.end(), ext.begin() + static_cast<std::ptrdiff_t>(edge));
    for (std::size_t j = 0; j < edge; ++j) ext[n + edge + j] = 2.0 * x[n - 1] - x[n - 2 - j];
    return ext;
}

// Forward pass, backward pass, cut: shared by both forms. `run(initial_scale, signal)`
// filters signal in place from the steady state scaled by initial_scale.
template <class Run>
std::vector<double> forward_backward(std::span<const double> x, std::size_t edge, Run&& run) {
    std::vector<double> ext = odd_extension(x, edge);
    run(ext.front(), ext);
    std::reverse(ext.begin(), ext.end());
    run(ext.front(), ext);
    std::reverse(ext.begin(), ext.end());
    return std::vector<double>(ext.begin() + static_cast<std::ptrdiff_t>(edge),
                               ext.begin() + static_cast<std::ptrdiff_t>(edge + x.size()));
}

}  // namespace

std::vector<double> filtfilt(std::span<const double> b, std::span<const double> a, std::span<const double> x) {
    const std::size_t edge = filtfilt_padlen(b, a);
    const IirFilter prototype(b, a);
    const std::vector<double> zi = lfilter_zi(b, a);
    std::vector<double> z(zi.size());
    return forward_backward(x, edge, [&](double scale, std::vector<double>& signal) {
        for (std::size_t i = 0; i < zi.size(); ++i) z[i] = zi[i] * scale;
        IirFilter f = prototype;
        f.set_state(z);
        f.process_inplace(signal);
    });
}

std::vector<double> sosfiltfilt(std::span<const SosSection> sos, std::span<const double> x) {
    const std::size_t edge = sosfiltfilt_padlen(sos);
    const SosFilter prototype(sos);
    const auto zi = sosfilt_zi(sos);
    std::vector<std::array<double, 2>> z(zi.size());
    return forward_backward(x, edge, [&](double scale, std::vector<double>& signal) {
        for (std::size_t i = 0; i < zi.size(); ++i) z[i] = {zi[i][0] * scale, zi[i][1] * scale};
        SosFilter f = prototype;
        f.set_state(z);
        f.process_inplace(signal);
    });
}

AudioBuffer filtfilt(std::span<const double> b, std::span<const double> a, const AudioBuffer& x) {
    AudioBuffer y;
    y.channels.reserve(x.channel_count());
    for (const auto& ch : x.channels) y.channels.push_back(filtfilt(b, a, ch));
    return y;
}

AudioBuffer sosfiltfilt(std::span<const SosSection> sos, const AudioBuffer& x) {
    AudioBuffer y;
    y.channels.reserve(x.channel_count());
    for (const auto& ch : x.channels) y.channels.push_back(sosfiltfilt(sos, ch));
    return y;
}

}  // namespace velmar::dsp
