#include "processors/dynamic_band_reduction.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

AudioBuffer reduce_band_dynamically(AudioBuffer x, double fs, double amount, const BandReductionSpec& spec) {
    if (!(amount > 0.0) || x.empty()) return x;
    const double a = std::min(amount, 1.0);
    const std::size_t n = x.frames();
    const double nyq = fs / 2.0;

    const TransferFunction band_filter =
        spec.band == BandReductionSpec::Band::bandpass
            ? butter_ba(2, ButterType::bandpass, spec.low_hz / nyq, spec.high_hz / nyq)
            : butter_ba(2, ButterType::highpass, std::clamp(spec.low_hz / nyq, 0.05, 0.94));
    const AudioBuffer band = lfilter_stereo(band_filter.b, band_filter.a, AudioBuffer(x));

    std::vector<double> env(n, 0.0);
    for (const auto& channel : band.channels) {
        for (std::size_t i = 0; i < n; ++i) env[i] = std::max(env[i], std::abs(channel[i]));
    }
    const TransferFunction detector = butter_ba(1, ButterType::lowpass, spec.detector_hz / nyq);
    IirFilter(detector.b, detector.a).process_inplace(env);

    std::vector<double>& reduction = env;  // reuse: each value is read once before it is replaced
    for (std::size_t i = 0; i < n; ++i) {
        const double e = env[i];
        const double excess = std::max(0.0, (e - spec.threshold) / std::max(e, 1e-12));
        reduction[i] = std::min(spec.cap, excess * a * spec.scale);
    }
    const std::size_t window = std::max<std::size_t>(3, static_cast<std::size_t>(std::floor(fs * spec.window_sec)));
    const std::vector<double> smoothed = centred_moving_average(reduction, window);

    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        auto& out = x[c];
        const auto& b = band[c];
        for (std::size_t i = 0; i < n; ++i) {
            if (smoothed[i] > 0.0) out[i] -= b[i] * smoothed[i];
        }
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
