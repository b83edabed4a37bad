#include "restore/de_ess_source.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/percentile.h"
#include "dsp/running_filters.h"

namespace velmar::restore {
namespace {

constexpr double MIN_NYQUIST_HZ = 2200.0;
constexpr double ENVELOPE_HZ = 22.0;
constexpr double TYPICAL_PERCENTILE = 60.0;
constexpr double MIN_THRESHOLD = 0.00001;
constexpr double SMOOTHING_SEC = 0.004;

}  // namespace

AudioBuffer de_ess_source(const AudioBuffer& x, double fs, double amount, double frequency_hz,
                          std::optional<double> max_reduction_db) {
    const double amt = std::clamp(amount, 0.0, 1.0);
    const std::size_t n = x.frames();
    const std::size_t channels = x.channel_count();
    const double nyquist = fs / 2.0;
    if (!(amt > 0.0) || nyquist <= MIN_NYQUIST_HZ || channels == 0 || n == 0) return x;

    const double corner = std::clamp(std::min(std::clamp(frequency_hz, 2000.0, 12000.0), 0.72 * nyquist) / nyquist, 0.05, 0.94);
    const dsp::TransferFunction highpass = dsp::butter_ba(2, dsp::ButterType::highpass, corner);
    const dsp::TransferFunction smoother = dsp::butter_ba(1, dsp::ButterType::lowpass, ENVELOPE_HZ / nyquist);
    // Zero-phase filtering needs more samples than its edge extension.
    if (n <= std::max(dsp::filtfilt_padlen(highpass.b, highpass.a), dsp::filtfilt_padlen(smoother.b, smoother.a))) return x;

    AudioBuffer band(channels, 0);
    const auto filter = [&](std::size_t c) { band[c] = dsp::filtfilt(highpass.b, highpass.a, x[c]); };
    if (channels == 2) {
        const std::vector<std::function<void()>> tasks = {[&] { filter(0); }, [&] { filter(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < channels; ++c) filter(c);
    }

    std::vector<double> peak(n, 0.0);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < n; ++i) peak[i] = std::max(peak[i], std::abs(band[c][i]));
    }
    std::vector<double> env = dsp::filtfilt(smoother.b, smoother.a, peak);
    for (double& v : env) v = std::max(v, 0.0);

    // The band's typical level: the median of the envelope's values above its 60th percentile.
    double threshold = MIN_THRESHOLD;
    {
        const double cut = dsp::percentile(env, TYPICAL_PERCENTILE);
        std::vector<double> upper;
        for (const double v : env) {
            if (v > cut) upper.push_back(v);
        }
        if (!upper.empty()) threshold = std::max(MIN_THRESHOLD, dsp::percentile(upper, 50.0) * (7.0 - 6.1 * amt));
    }

    const double limit = max_reduction_db ? 1.0 - std::pow(10.0, -std::clamp(*max_reduction_db, 0.0, 18.0) / 20.0)
                                          : DE_ESS_SOURCE_MAX_CUT;
    std::vector<double>& reduction = peak;  // reused
    for (std::size_t i = 0; i < n; ++i) {
        const double excess = std::max(0.0, (env[i] - threshold) / std::max(env[i], 1e-12));
        reduction[i] = std::min(limit, excess * (0.3 + 0.7 * amt));
    }
    const std::vector<double> smooth =
        dsp::running_mean(reduction, std::max<std::size_t>(3, static_cast<std::size_t>(std::floor(fs * SMOOTHING_SEC))));

    AudioBuffer out(channels, 0);
    for (std::size_t c = 0; c < channels; ++c) {
        std::vector<double>& y = band[c];
        for (std::size_t i = 0; i < n; ++i) y[i] = x[c][i] - y[i] * smooth[i];
        out[c] = std::move(y);
    }
    return out;
}

}  // namespace velmar::restore
