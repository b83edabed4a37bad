#pragma once
// A scheduler that moves only when a test advances it: every timed step happens at an exact
// time, whatever the machine's load. For tests; the application uses QtScheduler.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
#include <utility>

#include "scheduling/scheduler.h"

namespace velmar::scheduling {

class ManualScheduler final : public Scheduler {
public:
    // Times are kept in microseconds so that waits of a fraction of a millisecond add up exactly.
    uint64_t schedule(double delaySec, std::function<void()> action) override {
        onOwnerThread();
        const int64_t delay = delaySec > 0.0 ? static_cast<int64_t>(delaySec * 1e6 + 0.5) : 0;
        const uint64_t id = next_++;
        queue_.emplace(std::pair{now_ + delay, id}, std::move(action));
        return id;
    }
    void cancel(uint64_t id) override {
        onOwnerThread();
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (it->first.second == id) {
                queue_.erase(it);
                return;
            }
        }
    }
    // Runs everything due up to now + `ms`, in time order (ties in scheduling order), including
    // actions scheduled meanwhile, and leaves the clock there.
    void advanceMs(double ms) { advanceToUs(now_ + static_cast<int64_t>(ms * 1000.0 + 0.5)); }
    // Runs what is due now (zero-delay actions).
    void runDue() { advanceToUs(now_); }
    // The main thread was busy for `ms`: time passes and nothing runs. The next advance runs what
    // fell due meanwhile, each action once and late, as Qt fires a late timer once.
    void stallMs(double ms) { now_ += static_cast<int64_t>(ms * 1000.0 + 0.5); }
    void advanceToUs(int64_t until) {
        onOwnerThread();
        while (!queue_.empty() && queue_.begin()->first.first <= until) {
            auto node = queue_.extract(queue_.begin());
            now_ = std::max(now_, node.key().first);
            node.mapped()();
        }
        now_ = until;
    }
    // Runs actions one at a time in time order until none is left or `limitMs` is reached.
    void runAll(double limitMs = 10000.0) { advanceToUs(now_ + static_cast<int64_t>(limitMs * 1000.0)); }
    double nowMs() const { return static_cast<double>(now_) / 1000.0; }
    double nowSec() const override { return static_cast<double>(now_) / 1e6; }
    size_t pending() const { return queue_.size(); }

private:
    // Main thread only, like the Qt scheduler: a call from another thread would race on the queue
    // (a torn map can loop for ever), so it stops the test at once with a clear message.
    void onOwnerThread() const {
        if (std::this_thread::get_id() == owner_) return;
        std::fputs("ManualScheduler used off the thread that made it\n", stderr);
        std::abort();
    }

    std::thread::id owner_ = std::this_thread::get_id();
    int64_t now_ = 0;
    uint64_t next_ = 1;
    std::map<std::pair<int64_t, uint64_t>, std::function<void()>> queue_;
};

}  // namespace velmar::scheduling
