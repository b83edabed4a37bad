// The main-thread scheduler's tasks: waits end at their time, a cancelled wait ends early but
// never inside cancel(), a task can await another's end, destroying the group drops suspended
// tasks without running them, and the Qt timers drive the same tasks from the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "scheduling/manual_scheduler.h"
#include "scheduling/scheduler.h"
#include "support/event_wait.h"

namespace velmar::scheduling {
namespace scheduler_test {

// The event loop Qt timers need, for one test.
class CoreApplication {
public:
    CoreApplication() : application_(argc_, argv_) {}

private:
    int argc_ = 1;
    char name_[28] = "velmar_app_scheduling_tests";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication application_;
};

// Runs the event loop until `done` or `timeoutMs` passed; true when done.
template <typename Done>
bool waitFor(Done done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) velmar::test::processEventsOrWait();
    return done();
}

// Notes when it starts, sleeps `seconds`, notes how the wait ended and when.
Task sleeper(TaskControl& self, Scheduler& clock, ManualScheduler* manual, double seconds,
                      std::vector<std::string>& log) {
    log.push_back("start");
    const bool goOn = co_await Sleep(clock, self, seconds);
    std::string line = goOn ? "woke" : "cancelled";
    if (manual) line.append(1, '@').append(std::to_string(manual->nowMs()));
    log.push_back(line);
}

// Waits for `other` to end, then notes it.
Task follower(TaskControl& self, Scheduler& clock, TaskHandle other, std::vector<std::string>& log) {
    const bool goOn = co_await TaskEnd(clock, self, other);
    log.push_back(goOn ? "followed" : "cancelled");
}

TEST(SchedulerTasks, AWaitEndsAtItsTimeAndTheTaskFinishes) {
    ManualScheduler clock;
    TaskGroup group;
    std::vector<std::string> log;
    const TaskHandle task = group.start([&](TaskControl& self) { return sleeper(self, clock, &clock, 0.010, log); });
    EXPECT_EQ(log, std::vector<std::string>{"start"});  // ran up to its first wait
    clock.advanceMs(9.999);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(task->finished());
    clock.advanceMs(0.001);
    EXPECT_EQ(log.back(), "woke@10.000000");
    EXPECT_TRUE(task->finished());
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(SchedulerTasks, ACancelledWaitEndsOnTheNextTurnNotInsideCancel) {
    ManualScheduler clock;
    TaskGroup group;
    std::vector<std::string> log;
    clock.advanceMs(3.0);
    const TaskHandle task = group.start([&](TaskControl& self) { return sleeper(self, clock, &clock, 1.0, log); });
    task->cancel();
    EXPECT_EQ(log.size(), 1u);  // still suspended
    clock.runDue();
    EXPECT_EQ(log.back(), "cancelled@3.000000");
    EXPECT_TRUE(task->finished());
    EXPECT_EQ(clock.pending(), 0u);  // the one-second wait is gone from the clock
}

TEST(SchedulerTasks, ATaskCanAwaitAnothersEnd) {
    ManualScheduler clock;
    TaskGroup group;
    std::vector<std::string> log;
    const TaskHandle first = group.start([&](TaskControl& self) { return sleeper(self, clock, &clock, 0.030, log); });
    const TaskHandle second = group.start([&](TaskControl& self) { return follower(self, clock, first, log); });
    clock.advanceMs(29.0);
    EXPECT_FALSE(second->finished());
    clock.advanceMs(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "woke@30.000000", "followed"}));
    // Awaiting a task that has already ended does not wait at all.
    const TaskHandle third = group.start([&](TaskControl& self) { return follower(self, clock, first, log); });
    EXPECT_TRUE(third->finished());
    // Cancelling the waiting side ends its wait.
    const TaskHandle slow = group.start([&](TaskControl& self) { return sleeper(self, clock, &clock, 1.0, log); });
    const TaskHandle waiting = group.start([&](TaskControl& self) { return follower(self, clock, slow, log); });
    waiting->cancel();
    clock.runDue();
    EXPECT_EQ(log.back(), "cancelled");
    EXPECT_FALSE(slow->finished());
}

TEST(SchedulerTasks, DestroyingTheGroupDropsSuspendedTasksWithoutRunningThem) {
    ManualScheduler clock;
    std::vector<std::string> log;
    TaskHandle task;
    {
        TaskGroup group;
        task = group.start([&](TaskControl& self) { return sleeper(self, clock, &clock, 0.010, log); });
        EXPECT_EQ(clock.pending(), 1u);
    }
    EXPECT_EQ(clock.pending(), 0u);
    clock.advanceMs(100.0);
    EXPECT_EQ(log, std::vector<std::string>{"start"});
    EXPECT_TRUE(task->cancelled());
}

TEST(SchedulerTasks, QtTimersDriveTasksFromTheEventLoop) {
    const CoreApplication application;
    QtScheduler clock;
    TaskGroup group;
    std::vector<std::string> log;
    const TaskHandle task = group.start([&](TaskControl& self) { return sleeper(self, clock, nullptr, 0.020, log); });
    const TaskHandle cancelled = group.start([&](TaskControl& self) { return sleeper(self, clock, nullptr, 60.0, log); });
    cancelled->cancel();
    // Generous: the timers only have to fire, on a loaded machine too.
    ASSERT_TRUE(waitFor([&] { return task->finished() && cancelled->finished(); }, 10000));
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "woke"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "cancelled"), 1);
}

// Timers are reused: a cancelled action never runs, also when its timer goes on to carry
// another, and an action may schedule and cancel from inside its own call.
TEST(SchedulerTasks, QtTimersCarryEachActionOnceAcrossReuse) {
    const CoreApplication application;
    QtScheduler clock;
    std::vector<std::string> log;
    uint64_t later = 0;
    clock.schedule(0.0, [&] {
        log.push_back("first");
        // Its own timer is free again: the new action may take it.
        clock.schedule(0.0, [&] { log.push_back("from first"); });
        clock.cancel(later);
    });
    const uint64_t dropped = clock.schedule(0.0, [&] { log.push_back("dropped"); });
    later = clock.schedule(0.005, [&] { log.push_back("later"); });
    clock.cancel(dropped);
    // The dropped action's timer carries a new one.
    clock.schedule(0.200, [&] { log.push_back("last"); });
    ASSERT_TRUE(waitFor([&] { return log.size() >= 3; }, 10000));
    waitFor([] { return false; }, 50);  // time for a cancelled action to show, were it to run
    EXPECT_EQ(log, (std::vector<std::string>{"first", "from first", "last"}));
}

}  // namespace scheduler_test
}  // namespace velmar::scheduling
