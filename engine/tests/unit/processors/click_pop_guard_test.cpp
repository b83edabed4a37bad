#include "processors/click_pop_guard.h"

#include <gtest/gtest.h>

#include "unit/processors/signal_fixtures.h"

namespace velmar::dsp {
namespace click_pop_guard_test {

using fixtures::buffer_of;
using fixtures::sine;

constexpr double FS = 44100.0;

TEST(ClickPopGuard, WindowIsOneAndAHalfMillisecondsAndAtLeastFive) {
    EXPECT_EQ(click_guard_window_frames(44100.0), 66u);
    EXPECT_EQ(click_guard_window_frames(48000.0), 72u);
    EXPECT_EQ(click_guard_window_frames(2000.0), 5u);
}

TEST(ClickPopGuard, BlendsASpikeTowardsItsUnrepairedNeighbours) {
    const double amount = 0.5;
    const double blend = 0.45 + 0.45 * amount;
    AudioBuffer x = buffer_of({sine(4000, FS, 200.0, 0.1), sine(4000, FS, 300.0, 0.05)});
    // Two adjacent spikes: each repair reads the other's original value.
    x[0][1000] = 0.9;
    x[0][1001] = -0.8;
    const AudioBuffer y = click_pop_guard(x, FS, amount);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i : {1000u, 1001u}) {
            const double neighbours = (x[c][i - 2] + x[c][i - 1] + x[c][i + 1] + x[c][i + 2]) / 4.0;
            EXPECT_DOUBLE_EQ(y[c][i], (1.0 - blend) * x[c][i] + blend * neighbours) << c << " " << i;
        }
    }
    // Every other frame is bit for bit the input.
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < x.frames(); ++i) {
            if (i == 1000 || i == 1001) continue;
            ASSERT_EQ(y[c][i], x[c][i]) << c << " " << i;
        }
    }
}

TEST(ClickPopGuard, LeavesSmoothAudioAndQuietBlipsBitIdentical) {
    const AudioBuffer smooth = buffer_of({sine(20000, FS, 440.0, 0.9), sine(20000, FS, 97.0, 0.7)});
    EXPECT_EQ(click_pop_guard(smooth, FS, 1.0).channels, smooth.channels);
    // The threshold never drops below 0.035: a lone 0.035 in silence is not a spike, 0.04 is.
    AudioBuffer blip(2, 2000);
    blip[0][700] = 0.035;
    EXPECT_EQ(click_pop_guard(blip, FS, 1.0).channels, blip.channels);
    blip[0][700] = 0.04;
    EXPECT_NE(click_pop_guard(blip, FS, 1.0)[0][700], 0.04);
}

TEST(ClickPopGuard, NeverTouchesTheFirstOrLastTwoFrames) {
    AudioBuffer edges(2, 400);
    for (std::size_t i : {0u, 1u, 398u, 399u}) edges[0][i] = edges[1][i] = 0.9;
    EXPECT_EQ(click_pop_guard(edges, FS, 1.0).channels, edges.channels);
    // The first and last frames that may be repaired.
    AudioBuffer inner(2, 400);
    inner[0][2] = 0.9;
    inner[0][397] = 0.9;
    const AudioBuffer y = click_pop_guard(inner, FS, 1.0);
    EXPECT_NE(y[0][2], 0.9);
    EXPECT_NE(y[0][397], 0.9);
}

TEST(ClickPopGuard, BuffersOfFewerThanFiveFramesComeBackUnchanged) {
    const AudioBuffer x = buffer_of({{0.0, 0.0, 0.9, 0.0}});
    EXPECT_EQ(click_pop_guard(x, FS, 1.0).channels, x.channels);
}

TEST(ClickPopGuard, TheSpikesFoundDoNotDependOnTheBlockSize) {
    // Spikes scattered over the song, some right at the edges of the blocks tried below and
    // some in adjacent pairs, on top of two different tones.
    const std::size_t n = 20000;
    AudioBuffer x = buffer_of({sine(n, FS, 200.0, 0.1), sine(n, FS, 310.0, 0.05)});
    for (std::size_t i : {2u, 96u, 97u, 1023u, 1024u, 5000u, 5001u, 9999u, 16383u, 16384u, 19997u}) {
        x[i % 2][i] = (i % 3 == 0 ? -0.7 : 0.8);
    }
    const AudioBuffer whole = click_pop_guard(x, FS, 0.6, n);
    std::size_t repaired = 0;
    for (std::size_t i = 0; i < n; ++i) repaired += whole[0][i] != x[0][i] || whole[1][i] != x[1][i];
    ASSERT_GE(repaired, 8u);
    for (std::size_t block : {std::size_t{1}, std::size_t{33}, std::size_t{97}, std::size_t{1024}, n - 1, 3 * n}) {
        EXPECT_EQ(click_pop_guard(x, FS, 0.6, block).channels, whole.channels) << "block " << block;
    }
}

}  // namespace
}  // namespace velmar::dsp
