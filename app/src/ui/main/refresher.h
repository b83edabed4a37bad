#pragma once
// Coalesces the refreshes of a composite view: any number of requests in one turn of the event
// loop cause one refresh on the next turn, which sees the final values. Runs on uiScheduler(), so
// tests advance the manual clock. Destroying the refresher drops a pending refresh. Main thread only.
#include <cstdint>
#include <functional>

namespace velmar::ui::main {

class Refresher {
public:
    explicit Refresher(std::function<void()> refresh);
    Refresher(const Refresher&) = delete;
    Refresher& operator=(const Refresher&) = delete;
    ~Refresher();

    // Schedules the refresh on the next turn unless one is pending already.
    void request();
    bool pending() const { return pending_ != 0; }
    // Runs a pending refresh now (a view about to be drawn or read).
    void flush();

private:
    void run();
    std::function<void()> refresh_;
    uint64_t pending_ = 0;
};

}  // namespace velmar::ui::main
