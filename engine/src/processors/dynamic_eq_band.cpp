#include "processors/dynamic_eq_band.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/butterworth.h"
#include "dsp/db.h"
#include "dsp/iir_filter.h"

namespace velmar::dsp {

namespace {

constexpr double SHARE_SCALE = 0.6;

// Centred moving average over k frames: out[n] averages in[n - k/2 .. n - k/2 + k - 1], the
// first and last values repeated beyond the ends. The running sum is rebuilt from its terms
// every block so rounding cannot drift.
std::vector<double> centred_average(const std::vector<double>& in, std::size_t k) {
    constexpr long long RESUM_FRAMES = 1024;
    const auto n = static_cast<long long>(in.size());
    const auto half = static_cast<long long>(k / 2);
    const auto width = static_cast<long long>(k);
    const auto at = [&](long long i) { return in[static_cast<std::size_t>(std::clamp(i, 0LL, n - 1))]; };
    std::vector<double> out(in.size());
    double sum = 0.0;
    for (long long i = 0; i < n; ++i) {
        const long long first = i - half;
        if (i % RESUM_FRAMES == 0) {
            sum = 0.0;
            for (long long j = first; j < first + width; ++j) sum += at(j);
        } else {
            sum += at(first + width - 1) - at(first - 1);
        }
        out[static_cast<std::size_t>(i)] = std::max(0.0, sum / static_cast<double>(k));
    }
    return out;
}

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
    share = centred_average(share, window);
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
