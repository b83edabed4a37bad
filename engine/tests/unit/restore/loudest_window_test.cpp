// The loudest stretch: found on the step grid, earliest on ties, whole buffer when short.
#include "restore/loudest_window.h"

#include <gtest/gtest.h>

namespace velmar::restore {
namespace loudest_window_test {

TEST(LoudestWindow, FindsTheBurstOnTheStepGrid) {
    // 100 Hz rate, 60 s, windows of 10 s (1000 frames), step 125 frames. A burst over frames
    // 3000..3999 is best covered by the start 3000 (a multiple of 125).
    AudioBuffer x(2, 6000);
    for (std::size_t i = 0; i < 6000; ++i) x[0][i] = x[1][i] = 0.01;
    for (std::size_t i = 3000; i < 4000; ++i) x[0][i] = x[1][i] = 0.5;
    const FrameRange range = loudest_window(x, 100.0, 10.0);
    EXPECT_EQ(range.start, 3000u);
    EXPECT_EQ(range.count, 1000u);
}

TEST(LoudestWindow, EarliestStartWinsATie) {
    AudioBuffer x(1, 5000);
    for (double& v : x[0]) v = 0.25;  // every stretch has the same energy
    EXPECT_EQ(loudest_window(x, 100.0, 10.0).start, 0u);
}

TEST(LoudestWindow, WholeBufferWhenNotLongerThanTheWindow) {
    const AudioBuffer x(2, 1000);
    const FrameRange whole = loudest_window(x, 100.0, 10.0);
    EXPECT_EQ(whole.start, 0u);
    EXPECT_EQ(whole.count, 1000u);
    EXPECT_EQ(loudest_window(AudioBuffer(2, 0), 100.0, 10.0).count, 0u);
}

TEST(LoudestWindow, LastCandidateStartsBelowFramesMinusWant) {
    // 1100 frames, want 1000, step 125: only the start 0 lies below 100, so a burst at the end
    // is not reachable by a later start.
    AudioBuffer x(1, 1100);
    for (std::size_t i = 1050; i < 1100; ++i) x[0][i] = 1.0;
    EXPECT_EQ(loudest_window(x, 100.0, 10.0).start, 0u);
}

}  // namespace
}  // namespace velmar::restore
