#pragma once
// The engine's in-memory audio: 64-bit float samples, one vector per channel (planar),
// full scale +-1.0. The sample rate always travels beside the buffer as an int in Hz.
#include <cstddef>
#include <vector>

namespace velmar {

struct AudioBuffer {
    // channels[c][frame]; every channel has the same length.
    std::vector<std::vector<double>> channels;

    AudioBuffer() = default;
    // Zeroed; each channel is sized on its own so a whole-song buffer is touched once.
    AudioBuffer(std::size_t channel_count, std::size_t frame_count) : channels(channel_count) {
        for (auto& channel : channels) channel.assign(frame_count, 0.0);
    }

    std::size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
    std::size_t channel_count() const { return channels.size(); }
    bool empty() const { return frames() == 0; }

    std::vector<double>& operator[](std::size_t c) { return channels[c]; }
    const std::vector<double>& operator[](std::size_t c) const { return channels[c]; }
};

}  // namespace velmar
