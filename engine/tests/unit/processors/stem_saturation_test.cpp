#include "processors/stem_saturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "unit/dsp/test_signals.h"

namespace velmar::dsp {
namespace stem_saturation_test {

AudioBuffer noise_buffer(std::size_t frames, unsigned seed, double level) {
    AudioBuffer x(2, frames);
    x[0] = test_signals::noise(frames, seed);
    x[1] = test_signals::noise(frames, seed + 1);
    for (auto& ch : x.channels) {
        for (double& v : ch) v *= level;
    }
    return x;
}

double max_abs_difference(const AudioBuffer& a, const AudioBuffer& b) {
    double worst = 0.0;
    for (std::size_t c = 0; c < a.channel_count(); ++c) {
        for (std::size_t i = 0; i < a.frames(); ++i) worst = std::max(worst, std::abs(a[c][i] - b[c][i]));
    }
    return worst;
}

TEST(SaturateStem, MixZeroAndTrimWithLevelMatch) {
    const double fs = 44100.0;
    const AudioBuffer x = noise_buffer(20000, 19, 0.2);
    EXPECT_EQ(saturate_stem(x, fs, {.drive = 0.8, .mix = 0.0}).channels, x.channels);
    EXPECT_EQ(saturate_stem(x, fs, {.drive = 0.0}).channels, x.channels);
    EXPECT_EQ(saturate_stem(x, fs, {.drive = -2.0}).channels, x.channels);

    const auto rms = [](const AudioBuffer& b) {
        double s = 0.0;
        for (const auto& ch : b.channels) {
            for (double v : ch) s += v * v;
        }
        return std::sqrt(s / static_cast<double>(b.frames() * b.channel_count()));
    };
    for (const char* ch : {"tape", "tube", "transformer", "warm", "hot"}) {
        const AudioBuffer y = saturate_stem(x, fs, {.drive = 0.9, .character = ch, .trim_db = 6.0});
        EXPECT_NEAR(20.0 * std::log10(rms(y) / rms(x)), 6.0, 1e-6) << ch;
        const AudioBuffer capped = saturate_stem(x, fs, {.drive = 0.9, .character = ch, .trim_db = 20.0});
        EXPECT_NEAR(20.0 * std::log10(rms(capped) / rms(x)), 12.0, 1e-6) << ch;
    }
}

// The stem saturator adds no delay: with a tiny mix the output is the input (a one-frame
// shift would differ by 0.027).
TEST(SaturateStem, IsAligned) {
    const double fs = 48000.0;
    AudioBuffer x(2, 20000);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = 0.3 * std::sin(2.0 * std::numbers::pi * 700.0 * static_cast<double>(i) / fs);
        x[1][i] = -0.5 * x[0][i];
    }
    const AudioBuffer y = saturate_stem(x, fs, {.drive = 0.6, .mix = 0.001, .auto_gain = false});
    EXPECT_LT(max_abs_difference(y, x), 1e-3);
}

}  // namespace
}  // namespace velmar::dsp
