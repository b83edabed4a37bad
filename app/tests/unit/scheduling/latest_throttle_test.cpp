// The latest-value throttle on the manual clock: the first value at once; values inside the
// interval wait for its end and the latest wins; a value exactly an interval after the last one
// handed on goes on at once, one a microsecond sooner waits; and a stream paced at the interval
// never waits and leaves no timer behind.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "scheduling/latest_throttle.h"
#include "scheduling/manual_scheduler.h"

namespace velmar::scheduling {
namespace latest_throttle_test {

class LatestThrottleTest : public ::testing::Test {
protected:
    ManualScheduler clock;
    // Each value handed on, with the clock's time then (in microseconds, exact on the manual clock).
    std::vector<std::pair<int, long>> handed;
    LatestThrottle<int> throttle{clock, 0.033,
                                 [this](const int& v) { handed.emplace_back(v, std::lround(clock.nowSec() * 1e6)); }};
};

TEST_F(LatestThrottleTest, TheFirstGoesAtOnceTheLatestOfTheIntervalAtItsEnd) {
    throttle.offer(1);
    clock.advanceMs(10);
    throttle.offer(2);
    clock.advanceMs(5);
    throttle.offer(3);
    clock.advanceMs(17.999);
    EXPECT_EQ(handed, (std::vector<std::pair<int, long>>{{1, 0}}));
    clock.advanceMs(0.001);
    EXPECT_EQ(handed, (std::vector<std::pair<int, long>>{{1, 0}, {3, 33000}}));
    // The interval now runs from 33 ms: a value at 50 ms waits until 66 ms.
    clock.advanceMs(17);
    throttle.offer(4);
    clock.advanceMs(15.999);
    EXPECT_EQ(handed.size(), 2u);
    clock.advanceMs(0.001);
    EXPECT_EQ(handed.back(), (std::pair<int, long>{4, 66000}));
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(LatestThrottleTest, AnIntervalAfterTheLastGoesAtOnceASoonerOneWaits) {
    struct Case {
        double afterMs;
        long handedAtUs;
    };
    for (const Case c : {Case{33.0, 33000}, Case{32.999, 33000}, Case{40.0, 40000}, Case{0.0, 33000}}) {
        SCOPED_TRACE(c.afterMs);
        ManualScheduler clock;
        std::vector<long> at;
        LatestThrottle<int> throttle(clock, 0.033, [&](const int&) { at.push_back(std::lround(clock.nowSec() * 1e6)); });
        throttle.offer(1);
        clock.advanceMs(c.afterMs);
        throttle.offer(2);
        EXPECT_EQ(at.size(), c.afterMs >= 33.0 ? 2u : 1u);
        clock.runAll();
        EXPECT_EQ(at, (std::vector<long>{0, c.handedAtUs}));
    }
}

TEST_F(LatestThrottleTest, AStreamPacedAtTheIntervalNeverWaitsNorArmsATimer) {
    // The display's 30-a-second ticks against the 33 ms throttle.
    for (int k = 0; k < 30; ++k) {
        throttle.offer(k);
        EXPECT_EQ(clock.pending(), 0u) << k;
        clock.advanceMs(1000.0 / 30.0);
    }
    ASSERT_EQ(handed.size(), 30u);
    for (int k = 0; k < 30; ++k) EXPECT_EQ(handed[size_t(k)].first, k);
}

TEST(LatestThrottle, DestroyedWhileAValueWaitsHandsNothingOn) {
    ManualScheduler clock;
    int handed = 0;
    {
        LatestThrottle<int> throttle(clock, 0.033, [&](const int&) { ++handed; });
        throttle.offer(1);
        throttle.offer(2);
    }
    clock.runAll();
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(clock.pending(), 0u);
}

}  // namespace latest_throttle_test
}  // namespace velmar::scheduling
