#include "dsp/resample.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "core/engine_error.h"
#include "dsp/fir_design.h"
#include "core/worker_pool.h"

namespace velmar::dsp {

namespace {

struct Factors {
    long up;
    long down;
};

Factors reduce(long up, long down) {
    if (up < 1 || down < 1) throw value_error("Resampling factors must be whole numbers of at least 1");
    const long g = std::gcd(up, down);
    return {up / g, down / g};
}

std::vector<double> scaled(std::vector<double> h, long up) {
    for (double& v : h) v *= static_cast<double>(up);
    return h;
}

PolyphaseResampler standard_resampler(Factors f) {
    const long m = std::max(f.up, f.down);
    const auto taps = static_cast<std::size_t>(20 * m + 1);
    return PolyphaseResampler(scaled(kaiser_lowpass(taps, 1.0 / static_cast<double>(m), 5.0), f.up), f.up, f.down);
}

PolyphaseResampler saturation_resampler(long up_given, long down_given, Factors f) {
    const long m = std::max(up_given, down_given);
    const auto taps = static_cast<std::size_t>(48 * m + 1);
    return PolyphaseResampler(scaled(kaiser_lowpass(taps, 1.0 / static_cast<double>(m), 10.0), f.up), f.up, f.down);
}

}  // namespace

std::size_t resampled_length(std::size_t n, long up, long down) {
    const Factors f = reduce(up, down);
    const auto u = static_cast<std::size_t>(f.up);
    const auto d = static_cast<std::size_t>(f.down);
    return (n * u + d - 1) / d;
}

PolyphaseResampler::PolyphaseResampler(std::span<const double> taps, long up, long down)
    : up_(up), down_(down), half_(static_cast<long>((taps.size() - 1) / 2)) {
    if (up < 1 || down < 1) throw value_error("Resampling factors must be whole numbers of at least 1");
    if (taps.empty()) throw value_error("Resampling filter must have at least one tap");
    phases_.resize(static_cast<std::size_t>(up));
    for (long p = 0; p < up; ++p) {
        auto& phase = phases_[static_cast<std::size_t>(p)];
        for (auto j = static_cast<std::size_t>(p); j < taps.size(); j += static_cast<std::size_t>(up)) {
            phase.push_back(taps[j]);
        }
        std::reverse(phase.begin(), phase.end());
    }
}

std::size_t PolyphaseResampler::output_length(std::size_t n) const {
    return static_cast<std::size_t>((static_cast<long long>(n) * up_ + down_ - 1) / down_);
}

std::vector<double> PolyphaseResampler::process(std::span<const double> x) const {
    std::vector<double> y(output_length(x.size()), 0.0);
    process_range(x, 0, y.size(), y);
    return y;
}

void PolyphaseResampler::process_range(std::span<const double> x, std::size_t first, std::size_t end,
                                       std::span<double> out) const {
    const auto n = static_cast<long long>(x.size());
    const double* xs = x.data();
    for (auto k = static_cast<long long>(first); k < static_cast<long long>(end); ++k) {
        // Upsampled position of output k's centre; taps h[p], h[p + up], ... meet inputs
        // i_hi, i_hi - 1, ... (stored reversed, so the sum runs from the oldest input).
        const long long t = k * down_ + half_;
        const auto& phase = phases_[static_cast<std::size_t>(t % up_)];
        const long long len = static_cast<long long>(phase.size());
        const long long i_hi = t / up_;
        const long long i_lo = i_hi - len + 1;
        const long long lo = std::max(0LL, i_lo);
        const long long last = std::min(n - 1, i_hi);
        double acc = 0.0;
        const double* g = phase.data() + (lo - i_lo);
        for (long long i = lo; i <= last; ++i) acc += *g++ * xs[i];
        out[static_cast<std::size_t>(k) - first] = acc;
    }
}

AudioBuffer resample_poly_stereo(const AudioBuffer& x, long up, long down) {
    const Factors f = reduce(up, down);
    if (f.up == 1 && f.down == 1) return x;
    const PolyphaseResampler resampler = standard_resampler(f);
    AudioBuffer y;
    if (x.channel_count() == 2) {
        y.channels = channel_pool().map(2, [&](std::size_t c) { return resampler.process(x.channels[c]); });
    } else {
        for (const auto& ch : x.channels) y.channels.push_back(resampler.process(ch));
    }
    return y;
}

void resample_poly_in_place(AudioBuffer& x, long up, long down) {
    const Factors f = reduce(up, down);
    if (f.up == 1 && f.down == 1) return;
    const PolyphaseResampler resampler = standard_resampler(f);
    constexpr std::size_t PIECE_FRAMES = 65536;
    for (auto& channel : x.channels) {
        std::vector<double> resampled(resampler.output_length(channel.size()));
        // Every output sample is its own sum, so pieces give the whole channel's values.
        run_pieces(piece_pool(), resampled.size(), PIECE_FRAMES, [&](std::size_t first, std::size_t end) {
            resampler.process_range(channel, first, end, std::span<double>(resampled).subspan(first, end - first));
        });
        channel = std::move(resampled);
    }
}

std::vector<double> resample_poly_stereo(std::span<const double> x, long up, long down) {
    const Factors f = reduce(up, down);
    if (f.up == 1 && f.down == 1) return std::vector<double>(x.begin(), x.end());
    return standard_resampler(f).process(x);
}

AudioBuffer resample_saturation(const AudioBuffer& x, long up, long down) {
    const Factors f = reduce(up, down);
    if (f.up == 1 && f.down == 1) return x;
    const PolyphaseResampler resampler = saturation_resampler(up, down, f);
    AudioBuffer y;
    for (const auto& ch : x.channels) y.channels.push_back(resampler.process(ch));
    return y;
}

std::vector<double> resample_saturation(std::span<const double> x, long up, long down) {
    const Factors f = reduce(up, down);
    if (f.up == 1 && f.down == 1) return std::vector<double>(x.begin(), x.end());
    return saturation_resampler(up, down, f).process(x);
}

}  // namespace velmar::dsp
