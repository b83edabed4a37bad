#include "processors/click_pop_guard.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/running_window.h"

namespace velmar::dsp {

std::size_t click_guard_window_frames(double fs) {
    const double frames = std::floor(fs * 0.0015);
    return frames > 5.0 ? static_cast<std::size_t>(frames) : 5;
}

AudioBuffer click_pop_guard(AudioBuffer x, double fs, double amount) {
    const std::size_t n = x.frames();
    if (!(amount > 0.0) || n < 5) return x;
    const double a = std::min(amount, 1.0);

    std::vector<double> peak(n, 0.0);
    for (const auto& channel : x.channels) {
        for (std::size_t i = 0; i < n; ++i) peak[i] = std::max(peak[i], std::abs(channel[i]));
    }
    const std::vector<double> local = centred_moving_average(peak, click_guard_window_frames(fs));
    const double factor = 5.0 - 2.6 * a;
    const double blend = 0.45 + 0.45 * a;

    std::vector<std::size_t> spikes;
    for (std::size_t i = 2; i + 2 < n; ++i) {
        if (peak[i] > local[i] * factor + 0.035) spikes.push_back(i);
    }
    if (spikes.empty()) return x;

    // Repairs read the neighbours before any repair, so adjacent spikes never feed each other.
    std::vector<double> repaired(spikes.size());
    for (auto& channel : x.channels) {
        for (std::size_t s = 0; s < spikes.size(); ++s) {
            const std::size_t i = spikes[s];
            repaired[s] = (channel[i - 2] + channel[i - 1] + channel[i + 1] + channel[i + 2]) / 4.0;
        }
        for (std::size_t s = 0; s < spikes.size(); ++s) {
            double& v = channel[spikes[s]];
            v = (1.0 - blend) * v + blend * repaired[s];
        }
    }
    return x;
}

}  // namespace velmar::dsp
