#include "dsp/linear_phase.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/biquad.h"
#include "dsp/fft.h"

namespace velmar::dsp {

namespace {

struct ActiveBand {
    BiquadCoefficients coeffs;
    double bandwidth_hz;
};

struct KernelPlan {
    double rate_hz;
    std::vector<ActiveBand> active;
};

bool is_pass_kind(const std::string& kind) { return kind == "highpass" || kind == "lowpass"; }

KernelPlan plan_bands(double fs, std::span<const EqBand> bands) {
    KernelPlan plan{std::max(8000.0, fs), {}};
    for (const EqBand& band : bands) {
        if (!band.enabled) continue;
        const EqDesignParameters p = eq_design_parameters(fs, band.freq, band.gain, band.q);
        if (!is_pass_kind(band.kind) && !(std::abs(p.gain_db) > 0.001)) continue;
        plan.active.push_back({biquad(band.kind, fs, band.freq, band.gain, band.q),
                               std::max(0.2, p.f0_hz / std::max(0.3, p.q))});
    }
    return plan;
}

std::size_t pow2_ceil_log2(double x) { return static_cast<std::size_t>(std::exp2(std::ceil(std::log2(x)))); }

LinearPhaseKernelSize kernel_size(const KernelPlan& plan, std::optional<std::size_t> tap_count,
                                  std::optional<std::size_t> fft_size) {
    std::size_t n = 0;
    if (tap_count) {
        n = *tap_count;
        if (n < 3 || n % 2 == 0) throw value_error("linear-phase kernel length must be odd and at least 3");
    } else {
        double required = std::max(512.0, 0.17 * plan.rate_hz);
        for (const ActiveBand& band : plan.active) required = std::max(required, 8.0 * plan.rate_hz / band.bandwidth_hz);
        n = std::min(LINEAR_EQ_EXPORT_MAX_TAP_COUNT, pow2_ceil_log2(required) + 1);
    }
    std::size_t m = 0;
    if (fft_size) {
        m = *fft_size;
        if (m % 2 != 0 || m < n - 1) throw value_error("linear-phase kernel FFT size must be even and at least taps - 1");
    } else {
        const double k = n > LINEAR_EQ_DIRECT_MAX_TAP_COUNT ? 2.0 : 4.0;
        m = pow2_ceil_log2(k * static_cast<double>(n - 1));
    }
    return {n, m};
}

// mags[k] for bins k = 0 .. m/2: the product of the active bands' magnitudes, each floored at
// 1e-6, bounded to [1e-6, 10^(24/20)] (the -120 .. +24 dB clip of the summed dB response).
// Squared magnitudes are multiplied; a running power-of-ten exponent keeps the product in
// range however many bands there are.
void band_magnitudes(const KernelPlan& plan, std::size_t m, std::span<double> mags) {
    const double r = plan.rate_hz;
    const double top = 0.499999 * r;
    const double max_mag = std::pow(10.0, 24.0 / 20.0);
    const std::size_t bins = m / 2 + 1;
    for (std::size_t start = 0; start < bins; start += LINEAR_EQ_DESIGN_CHUNK) {
        const std::size_t end = std::min(bins, start + LINEAR_EQ_DESIGN_CHUNK);
        for (std::size_t k = start; k < end; ++k) {
            const double f = std::min(static_cast<double>(k) * r / static_cast<double>(m), top);
            const double w = 2.0 * std::numbers::pi * f / r;
            double product = 1.0;
            int exponent = 0;  // product * 10^exponent
            for (const ActiveBand& band : plan.active) {
                product *= std::max(biquad_magnitude_squared(band.coeffs, w), 1e-12);
                if (product < 1e-100) {
                    product *= 1e100;
                    exponent -= 100;
                } else if (product > 1e100) {
                    product *= 1e-100;
                    exponent += 100;
                }
            }
            double mag = 0.0;
            if (exponent == 0) {
                mag = std::sqrt(product);
            } else {
                const double log_mag = 0.5 * (std::log10(product) + exponent);
                mag = std::pow(10.0, std::clamp(log_mag, -6.0, 2.0));
            }
            mags[k] = std::clamp(mag, 1e-6, max_mag);
        }
    }
}

}  // namespace

LinearPhaseKernelSize linear_phase_eq_kernel_size(double fs, std::span<const EqBand> bands,
                                                  std::optional<std::size_t> tap_count,
                                                  std::optional<std::size_t> fft_size) {
    return kernel_size(plan_bands(fs, bands), tap_count, fft_size);
}

std::vector<double> linear_phase_eq_kernel(double fs, std::span<const EqBand> bands,
                                           std::optional<std::size_t> tap_count,
                                           std::optional<std::size_t> fft_size) {
    const KernelPlan plan = plan_bands(fs, bands);
    const auto [n, m] = kernel_size(plan, tap_count, fft_size);
    const std::size_t centre = n / 2;
    std::vector<double> kernel(n, 0.0);
    if (plan.active.empty()) {
        kernel[centre] = 1.0;
        return kernel;
    }

    // Zero-phase impulse response h[0 .. m/2] of the real magnitude spectrum.
    const std::size_t bins = m / 2 + 1;
    FftRealVector h;
    if (n > LINEAR_EQ_DIRECT_MAX_TAP_COUNT) {
        // Unnormalised DCT-I of the m/2 + 1 magnitudes: the same values as the inverse real
        // FFT of length m, in half the memory.
        h.resize(bins);
        band_magnitudes(plan, m, h);
        Dct1(bins).transform(h, h);
    } else {
        FftComplexVector spectrum(bins);
        {
            std::vector<double> mags(bins);
            band_magnitudes(plan, m, mags);
            for (std::size_t k = 0; k < bins; ++k) spectrum[k] = Complex(mags[k], 0.0);
        }
        h.resize(m);
        RealFft(m).inverse_destroying(spectrum, h);
    }
    const double scale = 1.0 / static_cast<double>(m);

    // Tukey window over span + 1 taps centred on the kernel; span depends on the bands only.
    double span_d = 512.0;
    for (const ActiveBand& band : plan.active) {
        span_d = std::max(span_d, static_cast<double>(pow2_ceil_log2(8.0 * plan.rate_hz / band.bandwidth_hz)));
    }
    const std::size_t span = std::min(static_cast<std::size_t>(span_d), n - 1);
    const std::size_t first = centre - span / 2;
    const double taper = span > 262144 ? 0.03125 : 0.125;
    const double span_f = static_cast<double>(span);
    for (std::size_t start = first; start <= first + span; start += LINEAR_EQ_DESIGN_CHUNK) {
        const std::size_t end = std::min(first + span + 1, start + LINEAR_EQ_DESIGN_CHUNK);
        for (std::size_t i = start; i < end; ++i) {
            // Distance to the nearer window end keeps the kernel exactly symmetric.
            const double p = static_cast<double>(std::min(i - first, first + span - i)) / span_f;
            const double w = p < taper ? 0.5 * (1.0 + std::cos(std::numbers::pi * (p / taper - 1.0))) : 1.0;
            const std::size_t lag = i > centre ? i - centre : centre - i;
            kernel[i] = h[lag] * scale * w;
        }
    }
    return kernel;
}

namespace {

// Uniformly partitioned FFT convolution with one kernel, reused for every channel.
class PartitionedFilter {
public:
    PartitionedFilter(std::span<const double> kernel, std::size_t block_size)
        : b_(block_size), n_(kernel.size()), fft_(2 * block_size) {
        if (kernel.empty()) throw value_error("linear-phase kernel must not be empty");
        const std::size_t parts = (n_ + b_ - 1) / b_;
        const double scale = 1.0 / static_cast<double>(2 * b_);
        FftRealVector time(2 * b_, 0.0);
        spectra_.assign(parts, FftComplexVector(fft_.bins()));
        for (std::size_t p = 0; p < parts; ++p) {
            std::fill(time.begin(), time.end(), 0.0);
            const std::size_t len = std::min(b_, n_ - p * b_);
            std::copy_n(kernel.begin() + static_cast<std::ptrdiff_t>(p * b_), len, time.begin());
            fft_.forward(time, spectra_[p]);
            for (Complex& v : spectra_[p]) v *= scale;
        }
    }

    std::vector<double> process(std::span<const double> values) const {
        const std::size_t frames = values.size();
        if (frames == 0) return {};
        const std::size_t b = b_;
        const std::size_t c = (n_ - 1) / 2;
        const std::size_t parts = spectra_.size();
        const std::size_t in_blocks = (frames + b - 1) / b;
        const std::size_t out_blocks = (c + frames + b - 1) / b;
        const std::size_t bins = fft_.bins();
        FftRealVector time(2 * b, 0.0);

        // Input spectra: a ring of `parts` slots, or every input block once when there are
        // fewer input blocks than kernel blocks.
        const bool direct = in_blocks < parts;
        std::vector<FftComplexVector> input_spectra(direct ? in_blocks : parts, FftComplexVector(bins));
        const auto transform_input = [&](std::size_t block, FftComplexVector& out) {
            std::fill(time.begin(), time.end(), 0.0);
            const std::size_t len = std::min(b, frames - block * b);
            std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(block * b), len, time.begin());
            fft_.forward(time, out);
        };
        if (direct) {
            for (std::size_t q = 0; q < in_blocks; ++q) transform_input(q, input_spectra[q]);
        }

        std::vector<double> out(frames, 0.0);
        std::vector<double> overlap(b, 0.0);
        FftComplexVector acc(bins);
        for (std::size_t p = 0; p < out_blocks; ++p) {
            if (!direct) {
                FftComplexVector& slot = input_spectra[p % parts];
                if (p < in_blocks) {
                    transform_input(p, slot);
                } else {
                    std::fill(slot.begin(), slot.end(), Complex(0.0, 0.0));
                }
            }
            std::fill(acc.begin(), acc.end(), Complex(0.0, 0.0));
            for (std::size_t k = 0; k < std::min(parts, p + 1); ++k) {
                const std::size_t q = p - k;
                if (q >= in_blocks) continue;
                spectrum_multiply_add(acc, spectra_[k], direct ? input_spectra[q] : input_spectra[q % parts]);
            }
            fft_.inverse_destroying(acc, time);
            // Samples p*b .. p*b + b - 1 of the full convolution; keep those in [c, c + frames).
            for (std::size_t i = 0; i < b; ++i) {
                const double v = time[i] + overlap[i];
                overlap[i] = time[b + i];
                const std::size_t full = p * b + i;
                if (full >= c && full < c + frames) out[full - c] = v;
            }
        }
        return out;
    }

private:
    std::size_t b_;
    std::size_t n_;
    RealFft fft_;
    std::vector<FftComplexVector> spectra_;
};

void check_block_size(std::size_t block_size) {
    if (block_size == 0) throw value_error("partition block size must be at least 1");
}

}  // namespace

namespace {

// filter(channel) for every channel into a new buffer: the two channels of a stereo buffer as two
// tasks of the channel pool (each channel is filtered on its own, so the result is the same as
// one after the other), any other count on the calling thread.
template <class Filter>
AudioBuffer filter_each_channel(const AudioBuffer& values, const Filter& filter) {
    AudioBuffer out;
    out.channels.resize(values.channel_count());
    if (values.channel_count() == 2) {
        const std::function<void()> tasks[2] = {[&] { out.channels[0] = filter(values.channels[0]); },
                                                [&] { out.channels[1] = filter(values.channels[1]); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < values.channel_count(); ++c) out.channels[c] = filter(values.channels[c]);
    }
    return out;
}

}  // namespace

std::vector<double> partitioned_linear_phase_filter(std::span<const double> values, std::span<const double> kernel,
                                                     std::size_t block_size) {
    check_block_size(block_size);
    if (kernel.empty()) throw value_error("linear-phase kernel must not be empty");
    if (values.empty()) return {};
    return PartitionedFilter(kernel, block_size).process(values);
}

AudioBuffer partitioned_linear_phase_filter(const AudioBuffer& values, std::span<const double> kernel,
                                             std::size_t block_size) {
    check_block_size(block_size);
    if (kernel.empty()) throw value_error("linear-phase kernel must not be empty");
    AudioBuffer out;
    out.channels.reserve(values.channel_count());
    if (values.empty()) {
        out.channels.assign(values.channel_count(), {});
        return out;
    }
    const PartitionedFilter filter(kernel, block_size);
    return filter_each_channel(values, [&filter](std::span<const double> ch) { return filter.process(ch); });
}

std::vector<double> linear_phase_filter(std::span<const double> values, std::span<const double> kernel) {
    if (kernel.empty()) throw value_error("linear-phase kernel must not be empty");
    if (kernel.size() > LINEAR_EQ_DIRECT_MAX_TAP_COUNT) return partitioned_linear_phase_filter(values, kernel);
    if (values.empty()) return {};
    return fft_convolve_range(values, kernel, (kernel.size() - 1) / 2, values.size());
}

AudioBuffer linear_phase_filter(const AudioBuffer& values, std::span<const double> kernel) {
    if (kernel.empty()) throw value_error("linear-phase kernel must not be empty");
    if (kernel.size() > LINEAR_EQ_DIRECT_MAX_TAP_COUNT) return partitioned_linear_phase_filter(values, kernel);
    return filter_each_channel(values, [kernel](std::span<const double> ch) { return linear_phase_filter(ch, kernel); });
}

}  // namespace velmar::dsp
