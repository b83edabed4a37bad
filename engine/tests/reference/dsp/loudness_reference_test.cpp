// Integrated loudness against EBU Tech 3341 (cases 1-5, +-0.1 LU) and against libebur128
// (+-0.05 LU) on the demo song and on pink noise.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/engine_error.h"
#include "demo_song.h"
#include "dsp/loudness_meter.h"
#include "reference/reference_signals.h"

namespace velmar::dsp {
namespace loudness_reference_test {

using reference::ebur128_measure;
using reference::pink_noise;
using reference::stepped_sine;

struct Tech3341Case {
    const char* name;
    std::vector<std::pair<double, double>> segments;  // (seconds, dBFS)
    double expected_lufs;
};

class Tech3341Loudness : public ::testing::TestWithParam<double> {};

TEST_P(Tech3341Loudness, StereoSineCasesOneToFive) {
    const double fs = GetParam();
    const std::vector<Tech3341Case> cases = {
        {"case 1", {{20.0, -23.0}}, -23.0},
        {"case 2", {{20.0, -33.0}}, -33.0},
        {"case 3", {{10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}}, -23.0},
        {"case 4", {{10.0, -72.0}, {10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}, {10.0, -72.0}}, -23.0},
        {"case 5", {{20.0, -26.0}, {20.1, -20.0}, {20.0, -26.0}}, -23.0},
    };
    for (const auto& c : cases) {
        const auto x = stepped_sine(1000.0, fs, c.segments);
        EXPECT_NEAR(integrated_loudness(x, fs), c.expected_lufs, 0.1) << c.name << " at " << fs;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Tech3341Loudness, ::testing::Values(44100.0, 48000.0));

TEST(LoudnessAgainstLibebur128, DemoSong) {
    for (int rate : {44100, 48000}) {
        const auto song = demo::make_demo_song({30.0, rate, 1});
        const double ours = integrated_loudness(song, rate);
        EXPECT_NEAR(ours, ebur128_measure(song, static_cast<unsigned long>(rate)).lufs, 0.05) << rate;
    }
}

TEST(LoudnessAgainstLibebur128, PinkNoiseAtThreeRates) {
    for (int rate : {44100, 48000, 96000}) {
        // Loud and quiet passages so that both gates matter.
        auto x = pink_noise(12.0, rate, 0.1, 7);
        const auto quiet = pink_noise(6.0, rate, 0.005, 8);
        for (std::size_t c = 0; c < 2; ++c) {
            x[c].insert(x[c].end(), quiet[c].begin(), quiet[c].end());
        }
        const double ours = integrated_loudness(x, rate);
        EXPECT_NEAR(ours, ebur128_measure(x, static_cast<unsigned long>(rate)).lufs, 0.05) << rate;
    }
}

TEST(LoudnessReference, SilenceAndTooShortAudio) {
    EXPECT_EQ(integrated_loudness(AudioBuffer(2, 96000), 48000.0), -std::numeric_limits<double>::infinity());
    const auto short_tone = stepped_sine(1000.0, 48000.0, {{0.399, -23.0}});
    EXPECT_THROW(integrated_loudness(short_tone, 48000.0), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
