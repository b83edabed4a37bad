// The display clock on fake time: the tick cadence and its times, registration, the delayed stop
// and its cancellation, clients that disappear, a busy main thread, the display interval and the
// manual ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "playback/monitoring/display_clock.h"
#include "scheduling/manual_scheduler.h"

namespace velmar::playback {
namespace display_clock_test {

using scheduling::ManualScheduler;

class CountingClient final : public DisplayClockClient {
public:
    void displayClockTick(double at) override { ticks.push_back(at); }
    std::vector<double> ticks;
};

struct FakeTime {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    DisplayClock clock{scheduler, [s = scheduler.get()] { return s->nowMs() / 1000.0; }};
};

TEST(DisplayClock, TicksAtSixtyHertzWithTheTimeOfEachTick) {
    FakeTime t;
    auto client = std::make_shared<CountingClient>();
    EXPECT_FALSE(t.clock.running());
    t.clock.add(client);
    EXPECT_TRUE(t.clock.running());
    t.scheduler->advanceMs(100.0);
    const std::vector<double> expected{1 / 60.0, 2 / 60.0, 3 / 60.0, 4 / 60.0, 5 / 60.0, 6 / 60.0};
    ASSERT_EQ(client->ticks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(client->ticks[i], expected[i], 2e-6) << i;
}

TEST(DisplayClock, OneClientAddedTwiceAndRemovedOnceIsGone) {
    FakeTime t;
    auto client = std::make_shared<CountingClient>();
    t.clock.add(client);
    t.clock.add(client);
    EXPECT_EQ(t.clock.entryCount(), 1u);
    t.scheduler->advanceMs(20.0);
    EXPECT_EQ(client->ticks.size(), 1u);
    t.clock.remove(client.get());
    EXPECT_EQ(t.clock.entryCount(), 0u);
    EXPECT_TRUE(t.clock.stopPending());
    t.scheduler->advanceMs(100.0);
    EXPECT_EQ(client->ticks.size(), 1u);
}

TEST(DisplayClock, StopsAfterTheDelayAndStartsAgainOnAdd) {
    FakeTime t;
    auto client = std::make_shared<CountingClient>();
    t.clock.add(client);
    t.scheduler->advanceMs(10.0);
    t.clock.remove(client.get());
    t.scheduler->advanceMs(649.0);
    EXPECT_TRUE(t.clock.running());
    t.scheduler->advanceMs(2.0);
    EXPECT_FALSE(t.clock.running());
    EXPECT_FALSE(t.clock.stopPending());
    EXPECT_EQ(t.scheduler->pending(), 0u);  // no tick armed any more
    EXPECT_TRUE(client->ticks.empty());

    t.scheduler->advanceMs(1000.0);
    t.clock.add(client);  // at 1.661 s
    EXPECT_TRUE(t.clock.running());
    t.scheduler->advanceMs(20.0);
    ASSERT_EQ(client->ticks.size(), 1u);
    EXPECT_NEAR(client->ticks[0], 1.661 + 1 / 60.0, 2e-6);
}

// A stop asked for at once takes effect only when no client is left: one still registered keeps
// the clock ticking, one gone (its last owner dropped it) counts as left.
TEST(DisplayClock, AStopIfIdleStopsAtOnceOnlyWithNoClientLeft) {
    FakeTime t;
    auto client = std::make_shared<CountingClient>();
    t.clock.add(client);
    t.clock.stopIfIdle();
    EXPECT_TRUE(t.clock.running());
    t.scheduler->advanceMs(20.0);
    EXPECT_EQ(client->ticks.size(), 1u);

    client.reset();  // gone without leaving
    t.clock.stopIfIdle();
    EXPECT_FALSE(t.clock.running());
    EXPECT_EQ(t.scheduler->pending(), 0u);  // neither a tick nor the delayed stop armed

    auto next = std::make_shared<CountingClient>();
    t.clock.add(next);
    t.clock.remove(next.get());
    EXPECT_TRUE(t.clock.stopPending());
    t.clock.stopIfIdle();  // left, the delay not yet over
    EXPECT_FALSE(t.clock.running());
    EXPECT_FALSE(t.clock.stopPending());
}

TEST(DisplayClock, LeavingAndArrivingWithinTheDelayNeverStops) {
    FakeTime t;
    auto first = std::make_shared<CountingClient>();
    auto second = std::make_shared<CountingClient>();
    t.clock.add(first);
    t.scheduler->advanceMs(50.0);
    t.clock.remove(first.get());
    bool stopped = false;
    for (int ms = 0; ms < 640; ++ms) {
        t.scheduler->advanceMs(1.0);
        stopped = stopped || !t.clock.running();
    }
    t.clock.add(second);
    EXPECT_FALSE(t.clock.stopPending());
    for (int ms = 0; ms < 2000; ++ms) {
        t.scheduler->advanceMs(1.0);
        stopped = stopped || !t.clock.running();
    }
    EXPECT_FALSE(stopped);
    // The cadence went on undisturbed: ticks every 1/60 s from the first add.
    ASSERT_FALSE(second->ticks.empty());
    const double sinceStart = second->ticks.back() * 60.0;
    EXPECT_NEAR(sinceStart, std::round(sinceStart), 1e-3);
}

TEST(DisplayClock, ClientGoneWithoutRemoveIsDroppedAtTheNextTickWhichStops) {
    FakeTime t;
    auto kept = std::make_shared<CountingClient>();
    auto lost = std::make_shared<CountingClient>();
    t.clock.add(kept);
    t.clock.add(lost);
    t.scheduler->advanceMs(20.0);
    lost.reset();
    EXPECT_EQ(t.clock.entryCount(), 2u);
    t.scheduler->advanceMs(16.0);
    EXPECT_EQ(t.clock.entryCount(), 1u);
    EXPECT_EQ(kept->ticks.size(), 2u);

    kept.reset();
    t.scheduler->advanceMs(17.0);  // the next tick finds nobody and stops at once
    EXPECT_FALSE(t.clock.running());
    EXPECT_FALSE(t.clock.stopPending());
    EXPECT_EQ(t.scheduler->pending(), 0u);
}

TEST(DisplayClock, BusyMainThreadGetsOneTickWhenItResumes) {
    FakeTime t;
    auto client = std::make_shared<CountingClient>();
    t.clock.add(client);
    t.scheduler->advanceMs(20.0);  // one tick at 16.667 ms
    t.scheduler->stallMs(200.0);   // blocked from 20 ms to 220 ms
    t.scheduler->runDue();
    ASSERT_EQ(client->ticks.size(), 2u);
    EXPECT_NEAR(client->ticks[1], 0.220, 2e-6);
    t.scheduler->advanceMs(20.0);
    ASSERT_EQ(client->ticks.size(), 3u);
    EXPECT_NEAR(client->ticks[2], 0.220 + 1 / 60.0, 2e-6);
}

TEST(DisplayClock, DisplayIntervalFollowsTheScreenAndFallsBackTo60Hz) {
    FakeTime t;
    auto client = std::make_shared<CountingClient>();
    t.clock.setDisplayInterval(1 / 120.0);
    t.clock.add(client);
    t.scheduler->advanceMs(100.0);
    EXPECT_EQ(client->ticks.size(), 12u);
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        t.clock.setDisplayInterval(bad);
        EXPECT_DOUBLE_EQ(t.clock.displayInterval(), 1 / 60.0) << bad;
    }
}

TEST(DisplayClock, ManualTicksComeOnlyWhenAskedAndWhileRunning) {
    FakeTime t;
    auto client = std::make_shared<CountingClient>();
    t.clock.setManualTicks(true);
    t.clock.tickNow();  // not running yet
    t.clock.add(client);
    t.scheduler->advanceMs(100.0);
    EXPECT_TRUE(client->ticks.empty());
    t.clock.tickNow();
    ASSERT_EQ(client->ticks.size(), 1u);
    EXPECT_NEAR(client->ticks[0], 0.1, 1e-9);
    t.clock.remove(client.get());
    t.scheduler->advanceMs(650.0);
    EXPECT_FALSE(t.clock.running());
    t.clock.tickNow();
    EXPECT_EQ(client->ticks.size(), 1u);
}

}  // namespace display_clock_test
}  // namespace velmar::playback
