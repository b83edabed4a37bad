#include "core/worker_pool.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/usable_processors.h"

namespace velmar::dsp {
namespace worker_pool_test {

// Pinned to one or two of its processors (as taskset pins a process), the thread counts those,
// not the machine's.
TEST(UsableProcessors, AreThoseTheThreadsAffinityAllows) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) allowed.push_back(cpu);
    EXPECT_EQ(usable_processor_count(), allowed.size());
    if (allowed.size() < 3) GTEST_SKIP() << "needs three usable processors";
    for (const std::size_t pinned : {1u, 2u}) {
        SCOPED_TRACE(pinned);
        cpu_set_t few;
        CPU_ZERO(&few);
        for (std::size_t i = 0; i < pinned; ++i) CPU_SET(allowed[i + 1], &few);
        ASSERT_EQ(::sched_setaffinity(0, sizeof few, &few), 0);
        const std::size_t counted = usable_processor_count();
        ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
        EXPECT_EQ(counted, pinned);
    }
}

TEST(WorkerPools, SharedPoolsHaveTheirSizes) {
    EXPECT_EQ(channel_pool().worker_count(), 2u);
    EXPECT_EQ(band_pool().worker_count(), 6u);
    EXPECT_EQ(&channel_pool(), &channel_pool());
    EXPECT_FALSE(channel_pool().on_worker_thread());
}

TEST(WorkerPools, MapReturnsResultsInTaskOrder) {
    const auto results = band_pool().map(50, [](std::size_t i) {
        std::this_thread::sleep_for(std::chrono::microseconds((50 - i) * 20));
        return static_cast<int>(i * i);
    });
    ASSERT_EQ(results.size(), 50u);
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], static_cast<int>(i * i));
}

TEST(WorkerPools, TwoChannelTasksRunAtTheSameTime) {
    // Each task waits (bounded) until both have started: only true parallelism passes.
    std::atomic<int> started{0};
    const auto met = channel_pool().map(2, [&](std::size_t) {
        started.fetch_add(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return started.load() == 2;
    });
    EXPECT_TRUE(met[0]);
    EXPECT_TRUE(met[1]);
}

TEST(WorkerPools, NestedUseRunsInlineExceptIntoADeeperPool) {
    // Channel tasks (deepest) run nested channel and band work on their own thread.
    WorkerPool& channel = channel_pool();
    const auto outer = channel.map(2, [&channel](std::size_t) {
        const auto me = std::this_thread::get_id();
        bool all_here = channel.on_worker_thread();
        for (const auto id : channel.map(3, [](std::size_t) { return std::this_thread::get_id(); })) {
            all_here = all_here && id == me;
        }
        for (const auto id : band_pool().map(3, [](std::size_t) { return std::this_thread::get_id(); })) {
            all_here = all_here && id == me;
        }
        return all_here;
    });
    EXPECT_TRUE(outer[0]);
    EXPECT_TRUE(outer[1]);

    // Band tasks hand channel work to the channel workers, and all of it completes even when
    // every band worker waits at once (no deadlock).
    const auto from_band = band_pool().map(12, [](std::size_t) {
        const auto me = std::this_thread::get_id();
        const auto ids = channel_pool().map(2, [](std::size_t) { return std::this_thread::get_id(); });
        return ids[0] != me && ids[1] != me && channel_pool().runs_inline_here() == false;
    });
    for (bool ok : from_band) EXPECT_TRUE(ok);

    // A pool of the command layer (level 0) waits on both in parallel, and runs its own nested
    // work inline.
    WorkerPool render("render", 4);
    const auto from_render = render.map(4, [&render](std::size_t) {
        const auto me = std::this_thread::get_id();
        const auto own = render.map(2, [](std::size_t) { return std::this_thread::get_id(); });
        const auto ch = channel_pool().map(2, [](std::size_t) { return std::this_thread::get_id(); });
        return own[0] == me && own[1] == me && ch[0] != me;
    });
    for (bool ok : from_render) EXPECT_TRUE(ok);
}

TEST(WorkerPools, SideBySideWorkGoesToTheBandPoolUnlessABandTaskAsks) {
    // From a thread of no pool, and from a render worker, the band pool takes the tasks; from a
    // band task the band pool would run them one after the other on that task, so the channel
    // pool takes them; a channel task runs either on its own thread.
    EXPECT_EQ(&side_by_side_pool(), &band_pool());
    WorkerPool render("render", 1);
    EXPECT_EQ(render.map(1, [](std::size_t) { return &side_by_side_pool(); })[0], &band_pool());
    EXPECT_EQ(band_pool().map(1, [](std::size_t) { return &side_by_side_pool(); })[0], &channel_pool());
    const auto from_channel = channel_pool().map(1, [](std::size_t) {
        const auto me = std::this_thread::get_id();
        const auto ids = side_by_side_pool().map(2, [](std::size_t) { return std::this_thread::get_id(); });
        return ids[0] == me && ids[1] == me;
    });
    EXPECT_TRUE(from_channel[0]);
}

TEST(WorkerPools, FailureIsRaisedAfterEverySiblingFinished) {
    std::atomic<int> finished{0};
    try {
        band_pool().map(8, [&](std::size_t i) -> int {
            if (i == 5) throw std::runtime_error("five");
            if (i == 2) throw std::runtime_error("two");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished.fetch_add(1);
            return 0;
        });
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "two");  // lowest-numbered failing task
        EXPECT_EQ(finished.load(), 6);
    }
}

TEST(WorkerPools, ManyConcurrentCallersAllComplete) {
    std::vector<std::thread> callers;
    std::atomic<long> sum{0};
    for (int t = 0; t < 8; ++t) {
        callers.emplace_back([&sum] {
            for (int round = 0; round < 50; ++round) {
                const auto r = channel_pool().map(2, [](std::size_t i) { return static_cast<long>(i + 1); });
                sum.fetch_add(r[0] + r[1]);
            }
        });
    }
    for (auto& c : callers) c.join();
    EXPECT_EQ(sum.load(), 8L * 50L * 3L);
}

}  // namespace
}  // namespace velmar::dsp
