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

}  // namespace
}  // namespace velmar::dsp
