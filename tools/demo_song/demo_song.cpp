#include "demo_song.h"

#include <cmath>

namespace velmar::demo {

AudioBuffer make_demo_song(const DemoSongSettings& settings) {
    const auto frames = static_cast<std::size_t>(settings.duration_sec * settings.sample_rate_hz);
    AudioBuffer out(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = 0.25 * std::sin(2.0 * M_PI * 220.0 * static_cast<double>(i) / settings.sample_rate_hz);
        out[0][i] = v;
        out[1][i] = v;
    }
    return out;
}

}  // namespace velmar::demo
