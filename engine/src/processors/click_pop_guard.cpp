#include "processors/click_pop_guard.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "dsp/running_window.h"

namespace velmar::dsp {

std::size_t click_guard_window_frames(double fs) {
    const double frames = std::floor(fs * 0.0015);
    return frames > 5.0 ? static_cast<std::size_t>(frames) : 5;
}

AudioBuffer click_pop_guard(AudioBuffer x, double fs, double amount, std::size_t block_frames) {
    const std::size_t n = x.frames();
    if (!(amount > 0.0) || n < 5) return x;
    const double a = std::min(amount, 1.0);
    const double factor = 5.0 - 2.6 * a;
    const double blend = 0.45 + 0.45 * a;
    const std::size_t block = std::max<std::size_t>(1, block_frames);

    // The spikes are found a block at a time: a frame's local level needs the peaks half a
    // window after it, so `peak` keeps the peaks from the first frame not yet judged.
    CentredMovingAverageStream smoothing(click_guard_window_frames(fs));
    std::vector<double> peak;
    std::size_t peak_first = 0;  // frame of peak[0]
    std::vector<double> local;
    std::vector<std::size_t> spikes;
    for (std::size_t begin = 0; begin < n; begin += block) {
        const std::size_t count = std::min(block, n - begin);
        const std::size_t offset = peak.size();
        peak.resize(offset + count, 0.0);
        for (const auto& channel : x.channels) {
            for (std::size_t i = 0; i < count; ++i) {
                peak[offset + i] = std::max(peak[offset + i], std::abs(channel[begin + i]));
            }
        }
        local.clear();
        smoothing.push(std::span<const double>(peak).subspan(offset), local);
        if (begin + count == n) smoothing.finish(local);
        for (std::size_t j = 0; j < local.size(); ++j) {
            const std::size_t i = peak_first + j;
            if (i >= 2 && i + 2 < n && peak[j] > local[j] * factor + 0.035) spikes.push_back(i);
        }
        peak.erase(peak.begin(), peak.begin() + static_cast<std::ptrdiff_t>(local.size()));
        peak_first += local.size();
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
