#pragma once
// A deterministic synthetic stereo mix (drums, bass, chords, arpeggio) for runs, tests and
// benchmarks: 120 BPM in 4/4, A minor, an arrangement of intro, verse, chorus and breakdown
// that repeats for any length, mixed to a realistic unmastered level (about -16 LUFS
// integrated, sample peaks below -1 dBFS, stereo correlation well inside (0.3, 0.95), no DC).
#include <cstdint>

#include "core/audio_buffer.h"

namespace velmar::demo {

struct DemoSongSettings {
    double duration_sec = 30.0;  // 0 .. MAX_DEMO_DURATION_SEC; nearbyint(duration * rate) frames
    int sample_rate_hz = 44100;  // 8000 .. 768000
    std::uint32_t seed = 1;      // picks progression, patterns, fills and every noise sample
};

constexpr double MAX_DEMO_DURATION_SEC = 86400.0;
constexpr int MIN_DEMO_RATE_HZ = 8000;
constexpr int MAX_DEMO_RATE_HZ = 768000;

// Two channels of nearbyint(duration_sec * sample_rate_hz) frames. Same settings, same
// samples, bit for bit (no library transcendental functions, no threads), and a longer render
// begins with exactly the samples of a shorter one with the same rate and seed.
// Throws velmar::EngineError (ValueError) for a duration outside 0 .. MAX_DEMO_DURATION_SEC
// (NaN included) or a rate outside MIN_DEMO_RATE_HZ .. MAX_DEMO_RATE_HZ. Besides the returned
// buffer it holds about ten seconds of drum and note samples while it runs, whatever the
// length. Safe to call from any thread.
AudioBuffer make_demo_song(const DemoSongSettings& settings);

}  // namespace velmar::demo
