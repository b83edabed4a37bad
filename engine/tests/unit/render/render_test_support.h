#pragma once
// Signals and plans shared by the render chain tests.
#include <cmath>
#include <cstddef>
#include <random>

#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master::test {

// Two channels of a sine at `amplitude` (full scale 1) and `freq_hz`, identical in both.
inline AudioBuffer stereo_sine(double amplitude, double freq_hz, double seconds, int rate) {
    const std::size_t n = static_cast<std::size_t>(seconds * rate);
    AudioBuffer x(2, n);
    for (std::size_t i = 0; i < n; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * freq_hz * static_cast<double>(i) / rate);
        x[0][i] = v;
        x[1][i] = v;
    }
    return x;
}

// Two independent channels of uniform noise in -amplitude..amplitude, the same for a seed.
inline AudioBuffer stereo_noise(double amplitude, double seconds, int rate, unsigned seed) {
    const std::size_t n = static_cast<std::size_t>(seconds * rate);
    AudioBuffer x(2, n);
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < n; ++i) x[c][i] = uniform(engine);
    }
    return x;
}

// A plan on which every stage is off: what comes out is what went in.
inline text::Json neutral_plan() {
    text::Json plan = text::Json::object();
    plan["eq"] = text::Json::array();
    plan["notes"] = text::Json::array();
    plan["comp_amount"] = 0.0;
    plan["width"] = 1.0;
    plan["dc_remove"] = false;
    plan["loudness_enabled"] = false;
    return plan;
}

inline bool same_samples(const AudioBuffer& a, const AudioBuffer& b) { return a.channels == b.channels; }

}  // namespace velmar::master::test
