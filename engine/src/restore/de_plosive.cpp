#include "restore/de_plosive.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/running_filters.h"

namespace velmar::restore {
namespace {

constexpr std::size_t MIN_FRAMES = 64;
constexpr double DE_PLOSIVE_MIN_NYQUIST_HZ = 400.0;
constexpr double SPLIT_HZ = 150.0;
constexpr double MID_LOW_HZ = 300.0;
constexpr double MID_HIGH_HZ = 3000.0;
constexpr double FAST_SEC = 0.004;
constexpr double SLOW_RATE_HZ = 500.0;
constexpr double SLOW_MEDIAN_SEC = 0.45;
constexpr double MID_HOLD_SEC = 0.12;
constexpr double TRIGGER_HOLD_SEC = 0.03;
constexpr double TRIGGER_SMOOTHING_SEC = 0.006;

std::size_t at_least(std::size_t minimum, double frames) {
    return std::max(minimum, static_cast<std::size_t>(std::floor(frames)));
}

// The largest of the last `window` values, the current one included.
std::vector<double> trailing_max(std::span<const double> values, std::size_t window) {
    std::vector<double> out(values.size());
    std::deque<std::size_t> candidates;  // indices of decreasing values
    for (std::size_t i = 0; i < values.size(); ++i) {
        while (!candidates.empty() && values[candidates.back()] <= values[i]) candidates.pop_back();
        candidates.push_back(i);
        if (candidates.front() + window <= i) candidates.pop_front();
        out[i] = values[candidates.front()];
    }
    return out;
}

struct Filters {
    dsp::TransferFunction low;
    std::vector<dsp::SosSection> mid;
};

// Four whole-channel buffers: the low band (which becomes the output) and three for the levels.
std::vector<double> duck_channel(std::span<const double> x, double fs, double amt, const Filters& filters) {
    const std::size_t n = x.size();
    std::vector<double> low = dsp::lfilter(filters.low.b, filters.low.a, x);
    const std::size_t fast_frames = at_least(1, fs * FAST_SEC);

    // Held mid level: the 4 ms level of the mid band, then its largest value over the last 120 ms.
    std::vector<double> first = dsp::sosfilt(filters.mid, x);
    for (double& v : first) v = std::abs(v);
    std::vector<double> second(n);
    dsp::running_mean(first, fast_frames, second);
    first = trailing_max(second, at_least(3, fs * MID_HOLD_SEC));
    const std::vector<double>& fast_mid = first;

    // Slow low level: the median of the low band taken at about 500 values a second, held.
    for (std::size_t i = 0; i < n; ++i) second[i] = std::abs(low[i]);
    const std::size_t step = at_least(1, fs / SLOW_RATE_HZ);
    std::vector<double> decimated;
    decimated.reserve(n / step + 1);
    for (std::size_t i = 0; i < n; i += step) decimated.push_back(second[i]);
    const std::size_t median_points =
        std::max<std::size_t>(3, static_cast<std::size_t>(std::floor(SLOW_MEDIAN_SEC * fs / static_cast<double>(step))) | 1U);
    const std::vector<double> slow = dsp::running_median(decimated, median_points);

    std::vector<double> third(n);
    dsp::running_mean(second, fast_frames, third);
    const std::vector<double>& fast_low = third;

    std::vector<double>& trigger = second;
    const double self_ratio = 8.0 - 2.0 * amt;
    const double mid_ratio = 11.0 - 3.0 * amt;
    for (std::size_t i = 0; i < n; ++i) {
        const double over_self = fast_low[i] / (slow[i / step] + 1e-9);
        const double over_mid = fast_low[i] / (fast_mid[i] + 1e-9);
        const double excess = std::min(over_self / self_ratio, over_mid / mid_ratio);
        trigger[i] = std::clamp((excess - 1.0) * 1.8, 0.0, 1.0);
    }
    std::vector<double>& held = first;
    dsp::running_max(trigger, at_least(3, fs * TRIGGER_HOLD_SEC), held);
    std::vector<double>& smooth = third;
    dsp::running_mean(held, at_least(1, fs * TRIGGER_SMOOTHING_SEC), smooth);

    const double depth = 1.0 - std::pow(10.0, -(6.0 + 16.0 * amt) / 20.0);
    for (std::size_t i = 0; i < n; ++i) low[i] = x[i] - low[i] * (smooth[i] * depth);
    return low;
}

}  // namespace

AudioBuffer de_plosive(const AudioBuffer& x, double fs, double amount) {
    const double amt = std::clamp(amount, 0.0, 1.0);
    const std::size_t channels = x.channel_count();
    const double nyquist = fs / 2.0;
    if (!(amt > 0.0) || channels == 0 || x.frames() < MIN_FRAMES || nyquist <= DE_PLOSIVE_MIN_NYQUIST_HZ) return x;

    Filters filters;
    filters.low = dsp::butter_ba(2, dsp::ButterType::lowpass, std::clamp(SPLIT_HZ / nyquist, 0.01, 0.9));
    filters.mid = dsp::butter_sos(2, dsp::ButterType::bandpass, std::clamp(MID_LOW_HZ / nyquist, 0.01, 0.85),
                                  std::clamp(std::min(MID_HIGH_HZ, 0.9 * nyquist) / nyquist, 0.02, 0.95));

    AudioBuffer out(channels, 0);
    const auto duck = [&](std::size_t c) { out[c] = duck_channel(x[c], fs, amt, filters); };
    if (channels == 2) {
        const std::vector<std::function<void()>> tasks = {[&] { duck(0); }, [&] { duck(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < channels; ++c) duck(c);
    }
    return out;
}

}  // namespace velmar::restore
