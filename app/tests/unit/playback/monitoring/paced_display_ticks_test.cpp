// Jobs paced by the display clock on fake time: thinned to their interval, jitter tolerated,
// stopped and destroyed cleanly.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "playback/monitoring/display_clock.h"
#include "playback/monitoring/paced_display_ticks.h"
#include "scheduling/manual_scheduler.h"

namespace velmar::playback {
namespace paced_display_ticks_test {

using scheduling::ManualScheduler;

struct FakeClock {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<DisplayClock> clock =
        std::make_shared<DisplayClock>(scheduler, [s = scheduler.get()] { return s->nowMs() / 1000.0; });
};

TEST(PacedDisplayTicks, AThirtyHertzJobRunsOnEverySecondTickOfASixtyHertzClock) {
    FakeClock t;
    std::vector<double> ticks;
    PacedDisplayTicks job(0.033, [&](double at) { ticks.push_back(at); }, t.clock);
    EXPECT_FALSE(job.active());
    job.start();
    EXPECT_TRUE(job.active());
    EXPECT_TRUE(t.clock->running());
    t.scheduler->advanceMs(200.0);  // clock ticks at k/60 s, k = 1 … 12
    const std::vector<double> expected{2 / 60.0, 4 / 60.0, 6 / 60.0, 8 / 60.0, 10 / 60.0, 12 / 60.0};
    ASSERT_EQ(ticks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(ticks[i], expected[i], 2e-6) << i;
}

// Two 30-a-second jobs started a 60 Hz tick apart, and one of a slightly different interval, run
// on the same ticks (their repaints then share a pass); a job of another pace keeps its own.
TEST(PacedDisplayTicks, JobsOfOnePaceRunOnTheSameTicks) {
    FakeClock t;
    std::vector<double> first, second, near, slow;
    PacedDisplayTicks a(0.033, [&](double at) { first.push_back(at); }, t.clock);
    PacedDisplayTicks b(0.034, [&](double at) { second.push_back(at); }, t.clock);
    PacedDisplayTicks c(0.033, [&](double at) { near.push_back(at); }, t.clock);
    PacedDisplayTicks d(0.1, [&](double at) { slow.push_back(at); }, t.clock);
    a.start();
    d.start();
    t.scheduler->advanceMs(20.0);  // one tick, at 1/60
    b.start();
    c.start();
    t.scheduler->advanceMs(180.0);  // ticks at 2/60 … 12/60
    const std::vector<double> beats{2 / 60.0, 4 / 60.0, 6 / 60.0, 8 / 60.0, 10 / 60.0, 12 / 60.0};
    ASSERT_EQ(first.size(), beats.size());
    ASSERT_EQ(second.size(), beats.size());
    ASSERT_EQ(near.size(), beats.size());
    for (size_t i = 0; i < beats.size(); ++i) {
        EXPECT_NEAR(first[i], beats[i], 2e-6) << i;
        EXPECT_EQ(second[i], first[i]) << i;
        EXPECT_EQ(near[i], first[i]) << i;
    }
    // 0.1 s: the first tick 0.09 s or more after the start (6/60), then every sixth.
    ASSERT_EQ(slow.size(), 2u);
    EXPECT_NEAR(slow[0], 6 / 60.0, 2e-6);
    EXPECT_NEAR(slow[1], 12 / 60.0, 2e-6);
}

// A client ticked after a pace's jobs (as the held repaints are) tells the pace's beats from the
// ticks between them; a pace no job keeps, or another clock's, has no beats.
TEST(PacedDisplayTicks, AClientTickedAfterAPacesJobsSeesWhichTicksAreItsBeats) {
    FakeClock t, other;
    PacedDisplayTicks job(0.033, [](double) {}, t.clock);
    job.start();
    struct Recorder final : DisplayClockClient {
        DisplayClock* clock = nullptr;
        DisplayClock* otherClock = nullptr;
        std::vector<bool> beats, slowBeats, otherClockBeats, ticking;
        void displayClockTick(double at) override {
            beats.push_back(PacedDisplayTicks::beatAt(*clock, 1.0 / 30.0, at));
            slowBeats.push_back(PacedDisplayTicks::beatAt(*clock, 0.25, at));
            otherClockBeats.push_back(PacedDisplayTicks::beatAt(*otherClock, 1.0 / 30.0, at));
            ticking.push_back(clock->ticking());
        }
    };
    const auto recorder = std::make_shared<Recorder>();
    recorder->clock = t.clock.get();
    recorder->otherClock = other.clock.get();
    t.clock->add(recorder);
    EXPECT_FALSE(t.clock->ticking());
    t.scheduler->advanceMs(100.0);  // ticks at k/60 s, k = 1 … 6: the job runs on the even ones
    EXPECT_EQ(recorder->beats, (std::vector<bool>{false, true, false, true, false, true}));
    EXPECT_EQ(recorder->slowBeats, std::vector<bool>(6, false));
    EXPECT_EQ(recorder->otherClockBeats, std::vector<bool>(6, false));
    EXPECT_EQ(recorder->ticking, std::vector<bool>(6, true));
    EXPECT_FALSE(t.clock->ticking());
    t.clock->remove(recorder.get());
}

TEST(PacedDisplayTicks, DueAllowsATenthOfAnIntervalEarly) {
    struct Case {
        double at, last, interval;
        bool due;
    };
    const Case cases[] = {
        {1.0301, 1.0, 1 / 30.0, true},   // 30.1 ms: over 0.9 of 33.3 ms
        {1.0299, 1.0, 1 / 30.0, false},  // 29.9 ms
        {1.0167, 1.0, 1 / 30.0, false},  // one 60 Hz tick
        {1.0333, 1.0, 1 / 30.0, true},   // two
        {0.9000, 1.0, 1 / 30.0, true},   // the clock stepped back
        {1.0000, 1.0, 1 / 30.0, true},   // the same time
    };
    for (const Case& c : cases) EXPECT_EQ(PacedDisplayTicks::due(c.at, c.last, c.interval), c.due) << c.at;
}

TEST(PacedDisplayTicks, StoppingEndsTheTicksAndLetsTheClockStop) {
    FakeClock t;
    int ticks = 0;
    PacedDisplayTicks job(0.033, [&](double) { ++ticks; }, t.clock);
    job.start();
    job.start();  // a second start changes nothing
    EXPECT_EQ(t.clock->entryCount(), 1u);
    t.scheduler->advanceMs(70.0);
    EXPECT_EQ(ticks, 2);
    job.stop();
    EXPECT_FALSE(job.active());
    t.scheduler->advanceMs(1000.0);
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(t.clock->running());
    // Started again, the first run is an interval after the new start.
    job.start();
    t.scheduler->advanceMs(20.0);
    EXPECT_EQ(ticks, 2);
    t.scheduler->advanceMs(20.0);
    EXPECT_EQ(ticks, 3);
}

TEST(PacedDisplayTicks, AJobMayStopItselfFromItsTickAndADestroyedJobIsNeverCalled) {
    FakeClock t;
    int ticks = 0;
    auto job = std::make_unique<PacedDisplayTicks>(0.033, [&](double) { ++ticks; }, t.clock);
    PacedDisplayTicks* self = nullptr;
    PacedDisplayTicks once(0.033, [&](double) { self->stop(); ++ticks; }, t.clock);
    self = &once;
    job->start();
    once.start();
    t.scheduler->advanceMs(40.0);
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(once.active());
    job.reset();
    t.scheduler->advanceMs(200.0);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(t.clock->entryCount(), 0u);
}

}  // namespace paced_display_ticks_test
}  // namespace velmar::playback
