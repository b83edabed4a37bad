#include "processors/dynamic_band_reduction.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/running_window.h"

namespace velmar::dsp {

std::optional<BandReductionSpec> harshness_spec(double fs) {
    const double nyq = fs / 2.0;
    const double lo = std::min(2200.0, 0.45 * nyq);
    const double hi = std::min(6200.0, 0.92 * nyq);
    if (!(nyq > 2500.0) || !(hi > 1.08 * lo)) return std::nullopt;
    return BandReductionSpec{BandReductionSpec::Band::bandpass, lo, hi, 16.0, 0.026, 0.58, 0.46, 0.006};
}

std::optional<BandReductionSpec> de_mud_spec(double fs) {
    const double nyq = fs / 2.0;
    const double lo = std::max(40.0, std::min(170.0, 0.42 * nyq));
    const double hi = std::min(430.0, 0.92 * nyq);
    if (!(nyq > 220.0) || !(hi > 1.12 * lo)) return std::nullopt;
    return BandReductionSpec{BandReductionSpec::Band::bandpass, lo, hi, 8.0, 0.03, 0.48, 0.34, 0.010};
}

std::optional<BandReductionSpec> de_ess_spec(double fs) {
    const double nyq = fs / 2.0;
    if (!(nyq > 2200.0)) return std::nullopt;
    return BandReductionSpec{BandReductionSpec::Band::highpass, std::min(5200.0, 0.72 * nyq), 0.0, 22.0, 0.02, 0.58,
                             0.42, 0.004};
}

AudioBuffer reduce_band_dynamically(AudioBuffer x, double fs, double amount, const BandReductionSpec& spec,
                                    std::size_t block_frames) {
    if (!(amount > 0.0) || x.empty()) return x;
    const double a = std::min(amount, 1.0);
    const std::size_t n = x.frames();
    const std::size_t channels = x.channel_count();
    const std::size_t block = std::max<std::size_t>(1, block_frames);
    const double nyq = fs / 2.0;

    const TransferFunction band_design =
        spec.band == BandReductionSpec::Band::bandpass
            ? butter_ba(2, ButterType::bandpass, spec.low_hz / nyq, spec.high_hz / nyq)
            : butter_ba(2, ButterType::highpass, std::clamp(spec.low_hz / nyq, 0.05, 0.94));
    std::vector<IirFilter> band_filters(channels, IirFilter(band_design.b, band_design.a));
    const TransferFunction detector_design = butter_ba(1, ButterType::lowpass, spec.detector_hz / nyq);
    IirFilter detector(detector_design.b, detector_design.a);
    const std::size_t window = std::max<std::size_t>(3, static_cast<std::size_t>(std::floor(fs * spec.window_sec)));
    CentredMovingAverageStream smoothing(window);

    // The song is worked a block at a time in its own memory. The smoothed reduction of a frame
    // needs the reductions half a window after it, so the cut lags the filtering by that much:
    // `band` keeps each channel's band from the first frame not yet cut, and the cut only ever
    // writes frames the filters have already read.
    std::vector<std::vector<double>> band(channels);
    std::size_t band_first = 0;  // frame of band[c][0]
    // Each channel's band filter and cut touch only that channel: two channels run as two tasks
    // of the channel pool, and the reduction they share is formed after both, in channel order.
    const auto for_each_channel = [channels](const std::function<void(std::size_t)>& work) {
        if (channels == 2) {
            const std::function<void()> tasks[2] = {[&] { work(0); }, [&] { work(1); }};
            channel_pool().run_all(tasks);
        } else {
            for (std::size_t c = 0; c < channels; ++c) work(c);
        }
    };
    std::vector<double> reduction;
    std::vector<double> smoothed;
    for (std::size_t begin = 0; begin < n; begin += block) {
        const std::size_t count = std::min(block, n - begin);
        reduction.assign(count, 0.0);
        const std::size_t offset = band[0].size();
        for_each_channel([&](std::size_t c) {
            std::vector<double>& kept = band[c];
            kept.resize(offset + count);
            band_filters[c].process(std::span<const double>(x[c].data() + begin, count),
                                    std::span<double>(kept.data() + offset, count));
        });
        for (std::size_t c = 0; c < channels; ++c) {
            const double* fresh = band[c].data() + offset;
            for (std::size_t i = 0; i < count; ++i) reduction[i] = std::max(reduction[i], std::abs(fresh[i]));
        }
        detector.process_inplace(reduction);
        for (double& value : reduction) {
            const double e = value;
            const double excess = std::max(0.0, (e - spec.threshold) / std::max(e, 1e-12));
            value = std::min(spec.cap, excess * a * spec.scale);
        }
        smoothed.clear();
        smoothing.push(reduction, smoothed);
        if (begin + count == n) smoothing.finish(smoothed);

        const std::size_t done = smoothed.size();
        for_each_channel([&](std::size_t c) {
            double* out = x[c].data() + band_first;
            const std::vector<double>& b = band[c];
            for (std::size_t i = 0; i < done; ++i) {
                if (smoothed[i] > 0.0) out[i] -= b[i] * smoothed[i];
            }
            band[c].erase(band[c].begin(), band[c].begin() + static_cast<std::ptrdiff_t>(done));
        });
        band_first += done;
    }
    return x;
}

AudioBuffer harshness_tame(AudioBuffer x, double fs, double amount) {
    const auto spec = harshness_spec(fs);
    return spec ? reduce_band_dynamically(std::move(x), fs, amount, *spec) : x;
}

AudioBuffer de_mud(AudioBuffer x, double fs, double amount) {
    const auto spec = de_mud_spec(fs);
    return spec ? reduce_band_dynamically(std::move(x), fs, amount, *spec) : x;
}

AudioBuffer de_ess(AudioBuffer x, double fs, double amount) {
    const auto spec = de_ess_spec(fs);
    return spec ? reduce_band_dynamically(std::move(x), fs, amount, *spec) : x;
}

}  // namespace velmar::dsp
