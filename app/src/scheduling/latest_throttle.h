#pragma once
// Hands a stream of values on at most once per interval, keeping the latest: a value that comes
// an interval or more after the last one handed on goes on at once; one that comes sooner waits
// for the interval's end, and a later one replaces it meanwhile. A stream already paced at the
// interval (the meters' 30-a-second ticks against a 33 ms throttle) thus never waits and never
// arms a timer: a window timer of its own would wake the main thread between the display's ticks
// and move the redraw it causes out of the tick's paint pass. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "scheduling/scheduler.h"

namespace velmar::scheduling {

template <typename Value>
class LatestThrottle {
public:
    LatestThrottle(Scheduler& scheduler, double intervalSec, std::function<void(const Value&)> deliver)
        : scheduler_(scheduler), interval_(intervalSec), deliver_(std::move(deliver)) {}
    ~LatestThrottle() {
        if (timer_) scheduler_.cancel(*timer_);
    }
    LatestThrottle(const LatestThrottle&) = delete;
    LatestThrottle& operator=(const LatestThrottle&) = delete;

    void offer(Value value) {
        if (timer_) {
            pending_ = std::move(value);
            return;
        }
        const double now = scheduler_.nowSec();
        if (!last_ || now - *last_ >= interval_) {
            handOn(now, value);
            return;
        }
        pending_ = std::move(value);
        timer_ = scheduler_.schedule(*last_ + interval_ - now, [this] {
            timer_.reset();
            Value latest = std::move(*pending_);
            pending_.reset();
            handOn(scheduler_.nowSec(), latest);
        });
    }

private:
    void handOn(double now, const Value& value) {
        last_ = now;
        deliver_(value);
    }

    Scheduler& scheduler_;
    double interval_;
    std::function<void(const Value&)> deliver_;
    std::optional<double> last_;  // when the last value went on
    std::optional<uint64_t> timer_;
    std::optional<Value> pending_;
};

}  // namespace velmar::scheduling
