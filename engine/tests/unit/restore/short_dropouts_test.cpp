#include "restore/short_dropouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "restore/linear_prediction.h"
#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace short_dropouts_test {

constexpr double RATE = 44100.0;

struct Gap {
    std::size_t start;
    std::size_t length;
};

std::vector<double> with_gaps(std::vector<double> x, const std::vector<Gap>& gaps) {
    for (const Gap& g : gaps) {
        for (std::size_t i = g.start; i < g.start + g.length; ++i) x[i] = 0.0;
    }
    return x;
}

// Records the gaps it is asked about and answers with a constant.
struct Recorder {
    std::vector<std::pair<std::size_t, std::size_t>> asked;
    GapPredictor predictor() {
        return [this](std::span<const double>, std::size_t start, std::size_t end, double) {
            asked.emplace_back(start, end);
            return std::optional<std::vector<double>>(std::vector<double>(end - start, 0.5));
        };
    }
};

TEST(ShortDropouts, RebuildsADigitalDropoutInATone) {
    const std::size_t n = 44100;
    const auto tone = test::sine(n, RATE, 440.0, 0.5);
    const AudioBuffer input = test::stereo(with_gaps(tone, {{20000, 88}}), with_gaps(tone, {{20000, 88}}));
    const AudioBuffer out = short_dropouts(input, RATE, 1.0, repair_predict_gap);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 20000; i < 20088; ++i) ASSERT_NEAR(out[c][i], tone[i], 0.03) << i;
        for (std::size_t i = 0; i < n; ++i) {
            if (i < 20000 || i >= 20088) {
                ASSERT_EQ(out[c][i], input[c][i]) << i;
            }
        }
    }
}

TEST(ShortDropouts, OnlyShortGapsInsideAudibleAudioAreAskedFor) {
    const std::size_t n = 44100;
    auto x = test::sine(n, RATE, 440.0, 0.5);
    // Asked: 2 frames, 25 ms (1102 frames). Not asked: 1 frame, 1103 frames, within 30 ms of
    // either end, and a gap after a stretch quieter than -60 dBFS.
    x = with_gaps(x, {{5000, 2}, {8000, 1102}, {12000, 1}, {15000, 1103}, {1000, 50}, {43000, 50}});
    for (std::size_t i = 30000; i < 31000; ++i) x[i] *= 0.001;
    x = with_gaps(x, {{31000, 50}});
    Recorder recorder;
    const AudioBuffer out = short_dropouts(test::mono(x), RATE, 0.5, recorder.predictor());
    EXPECT_EQ(recorder.asked, (std::vector<std::pair<std::size_t, std::size_t>>{{5000, 5002}, {8000, 9102}}));
    // The prediction is scaled by the amount.
    EXPECT_EQ(out[0][5000], 0.25);
    EXPECT_EQ(out[0][12000], 0.0);
    EXPECT_EQ(short_dropouts(test::mono(x), RATE, 0.0, recorder.predictor()).channels[0], x);
}

TEST(ShortDropouts, AChannelWithoutAPredictionKeepsItsZeros) {
    // Left: a tone; right: noise, which the predictor refuses. Both drop out together.
    const std::size_t n = 44100;
    const auto tone = test::sine(n, RATE, 440.0, 0.5);
    const AudioBuffer input = test::stereo(with_gaps(tone, {{20000, 60}}), with_gaps(test::gaussian(n, 0.1, 1), {{20000, 60}}));
    const AudioBuffer out = short_dropouts(input, RATE, 1.0, repair_predict_gap);
    EXPECT_NEAR(out[0][20030], tone[20030], 0.03);
    for (std::size_t i = 20000; i < 20060; ++i) ASSERT_EQ(out[1][i], 0.0) << i;
}

}  // namespace
}  // namespace velmar::restore
