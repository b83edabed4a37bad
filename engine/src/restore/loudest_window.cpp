#include "restore/loudest_window.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmar::restore {

FrameRange loudest_window(const AudioBuffer& x, double fs, double seconds) {
    const std::size_t frames = x.frames();
    const FrameRange whole{0, frames};
    const double want_sec = std::min(seconds, static_cast<double>(frames) / fs);
    const double want_frames = std::floor(want_sec * fs);
    if (!(want_frames > 0.0) || static_cast<double>(frames) <= want_frames) return whole;
    const auto want = static_cast<std::size_t>(want_frames);
    const std::size_t step = std::max<std::size_t>(1, want / 8);
    const std::size_t candidates = (frames - want + step - 1) / step;  // starts below frames - want

    // The running sum of squares, read at each candidate's start and end (the sum of frames
    // before the index), so each energy is a difference of two running-sum values.
    std::vector<double> at_start(candidates), at_end(candidates);
    const std::size_t channels = x.channel_count();
    const double scale = 1.0 / static_cast<double>(channels);
    double running = 0.0;
    for (std::size_t i = 0; i <= frames; ++i) {
        if (i % step == 0 && i / step < candidates) at_start[i / step] = running;
        if (i >= want && (i - want) % step == 0 && (i - want) / step < candidates) at_end[(i - want) / step] = running;
        if (i == frames) break;
        double sum = 0.0;
        for (std::size_t c = 0; c < channels; ++c) sum += x[c][i];
        const double mono = sum * scale;
        running += mono * mono;
    }
    std::size_t best = 0;
    double best_energy = at_end[0] - at_start[0];
    for (std::size_t k = 1; k < candidates; ++k) {
        const double energy = at_end[k] - at_start[k];
        if (energy > best_energy) {
            best_energy = energy;
            best = k;
        }
    }
    return {best * step, want};
}

AudioBuffer copy_frames(const AudioBuffer& x, FrameRange range) {
    AudioBuffer out;
    out.channels.reserve(x.channel_count());
    for (const auto& channel : x.channels) {
        const auto first = channel.begin() + static_cast<std::ptrdiff_t>(range.start);
        out.channels.emplace_back(first, first + static_cast<std::ptrdiff_t>(range.count));
    }
    return out;
}

}  // namespace velmar::restore
