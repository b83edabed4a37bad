#include "processors/dynamic_eq_band.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/butterworth.h"
#include "dsp/db.h"
#include "dsp/iir_filter.h"
#include "dsp/running_window.h"

namespace velmar::dsp {

namespace {

constexpr double SHARE_SCALE = 0.6;

}  // namespace

DynamicEqBandResult dynamic_eq_band(AudioBuffer x, double fs, const DynamicEqBandSettings& s) {
    DynamicEqBandResult result;
    const double amount = std::isfinite(s.amount) ? std::clamp(s.amount, 0.0, 1.0) : 0.0;
    if (amount == 0.0 || x.empty()) {
        result.audio = std::move(x);
        return result;
    }
    const double nyq = fs / 2.0;
    const double high_cut = std::min(s.high_hz, 0.98 * nyq);
    TransferFunction band_filter;
    if (s.low_hz <= 0.0) {
        band_filter = butter_ba(2, ButterType::lowpass, high_cut / nyq);
    } else if (s.high_hz >= nyq) {
        band_filter = butter_ba(2, ButterType::highpass, std::clamp(s.low_hz, 10.0, 0.95 * nyq) / nyq);
    } else {
        const double low_cut = std::clamp(s.low_hz, 10.0, 0.95 * nyq);
        if (high_cut <= 1.05 * low_cut) {
            result.audio = std::move(x);
            return result;
        }
        band_filter = butter_ba(2, ButterType::bandpass, low_cut / nyq, high_cut / nyq);
    }
    const AudioBuffer band = lfilter_stereo(band_filter.b, band_filter.a, x);
    const std::size_t n = x.frames();
    std::vector<double> peak(n, 0.0);
    for (std::size_t c = 0; c < band.channel_count(); ++c) {
        for (std::size_t i = 0; i < n; ++i) peak[i] = std::max(peak[i], std::abs(band[c][i]));
    }
    const TransferFunction detector = butter_ba(1, ButterType::lowpass, s.detect_hz / nyq);
    std::vector<double> share = lfilter(detector.b, detector.a, peak);
    for (double& v : share) {
        const double excess = std::max(0.0, (v - s.threshold) / std::max(v, EPS));
        v = std::min(s.max_cut_frac, excess * amount * SHARE_SCALE);
    }
    const auto window = std::max<std::size_t>(3, static_cast<std::size_t>(std::floor(fs * s.smooth_ms / 1000.0)));
    share = centred_moving_average(share, window);
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        largest = std::max(largest, share[i]);
        for (std::size_t c = 0; c < x.channel_count(); ++c) x[c][i] -= band[c][i] * share[i];
    }
    result.reduction_db = -20.0 * std::log10(std::max(1e-6, 1.0 - largest));
    result.audio = std::move(x);
    return result;
}

}  // namespace velmar::dsp
