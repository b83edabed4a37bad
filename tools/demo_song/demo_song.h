#pragma once
// A deterministic synthetic stereo mix (drums, bass, chords) for runs, tests and benchmarks.
#include <cstdint>

#include "core/audio_buffer.h"

namespace velmar::demo {

struct DemoSongSettings {
    double duration_sec = 30.0;
    int sample_rate_hz = 44100;
    std::uint32_t seed = 1;
};

// Same settings, same samples, bit for bit.
AudioBuffer make_demo_song(const DemoSongSettings& settings);

}  // namespace velmar::demo
