#include "restore/noise_floor.h"

#include <algorithm>

#include "core/worker_pool.h"
#include "restore/linked_gains.h"

namespace velmar::restore {

std::vector<std::vector<double>> estimate_noise_floor(const AudioBuffer& audio, double /*rate*/, std::size_t n_fft) {
    const std::size_t hop = n_fft - (3 * n_fft) / 4;
    return channel_pool().map(audio.channel_count(), [&](std::size_t c) {
        const std::vector<double>& channel = audio[c];
        if (channel.size() >= n_fft) return bin_percentiles(channel, n_fft, hop, NOISE_FLOOR_PERCENTILE, false);
        std::vector<double> padded(n_fft, 0.0);
        std::copy(channel.begin(), channel.end(), padded.begin());
        return bin_percentiles(padded, n_fft, hop, NOISE_FLOOR_PERCENTILE, false);
    });
}

}  // namespace velmar::restore
