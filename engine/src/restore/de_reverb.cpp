#include "restore/de_reverb.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/running_filters.h"
#include "restore/linked_gains.h"

namespace velmar::restore {
namespace {

constexpr double LAG_SEC = 0.06;
constexpr std::size_t DE_REVERB_FREQUENCY_SMOOTHING_BINS = 5;

struct TailModel {
    std::size_t lag = 1;
    double decay = 0.0;
    double over_subtraction = 0.0;
    double gain_floor = 0.0;
};

std::vector<double> dereverb_channel(const std::vector<double>& channel, std::size_t size, std::size_t hop,
                                     const TailModel& model) {
    const std::size_t bins = size / 2 + 1;
    const std::size_t lag = model.lag;
    // Magnitudes of the last lag + 1 frames (frame k in slot k mod (lag + 1)).
    std::vector<double> history((lag + 1) * bins, 0.0);
    std::vector<double> raw(bins);
    const GainRule rule = [&](GainFrame& frame) {
        const std::size_t k = frame.index;
        const auto z = frame.spectra[0];
        double* current = history.data() + (k % (lag + 1)) * bins;
        const double* earlier = k >= lag ? history.data() + ((k - lag) % (lag + 1)) * bins : nullptr;
        for (std::size_t b = 0; b < bins; ++b) {
            const double power = std::norm(z[b]);
            const double tail = earlier != nullptr ? model.decay * earlier[b] : 0.0;
            const double residual = model.over_subtraction * tail;
            const double denominator = power + residual * residual;
            const double g = denominator == 0.0 ? 1.0 : power / denominator;
            raw[b] = std::clamp(g, model.gain_floor, 1.0);
        }
        // Frame k never shares its slot with frame k - lag, whose magnitudes were read above.
        for (std::size_t b = 0; b < bins; ++b) current[b] = std::abs(z[b]);
        dsp::running_mean(raw, DE_REVERB_FREQUENCY_SMOOTHING_BINS, frame.gain);
    };
    AudioBuffer mono;
    mono.channels = {channel};
    AudioBuffer out = apply_linked_gains(mono, size, hop, false, rule);
    return std::move(out.channels.front());
}

}  // namespace

std::size_t de_reverb_lag_frames(double fs, std::size_t hop) {
    const double frames = std::nearbyint(LAG_SEC / (static_cast<double>(hop) / fs));
    return frames >= 1.0 ? static_cast<std::size_t>(frames) : 1;
}

AudioBuffer de_reverb(const AudioBuffer& x, double fs, double amount, std::size_t n_fft) {
    const double amt = std::clamp(amount, 0.0, 1.0);
    const std::size_t channels = x.channel_count();
    if (!(amt > 0.0) || channels == 0 || n_fft < 4 || x.frames() < n_fft) return x;

    const std::size_t hop = n_fft - (3 * n_fft) / 4;
    const double hop_sec = static_cast<double>(hop) / fs;
    TailModel model;
    model.lag = de_reverb_lag_frames(fs, hop);
    const double rt60 = 1.6 - 0.85 * amt;
    model.decay = std::pow(10.0, -3.0 * static_cast<double>(model.lag) * hop_sec / std::max(rt60, 0.2));
    model.over_subtraction = 0.9 + 1.5 * amt;
    model.gain_floor = std::pow(10.0, -(4.0 + 16.0 * amt) / 20.0);

    AudioBuffer out(channels, 0);
    const auto run = [&](std::size_t c) { out[c] = dereverb_channel(x[c], n_fft, hop, model); };
    if (channels == 2) {
        const std::vector<std::function<void()>> tasks = {[&] { run(0); }, [&] { run(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < channels; ++c) run(c);
    }
    return out;
}

}  // namespace velmar::restore
