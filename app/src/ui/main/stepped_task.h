#pragma once
// A timed sequence of view steps keyed on a value: each restart cancels the run before it and
// starts the new one on the application's one scheduler, so a superseded run makes no change
// after the wait it is in. Runs are coroutines over scheduling::Task; destroying the SteppedTask
// destroys a run still waiting. Main thread only.
#include <functional>

#include "scheduling/scheduler.h"

namespace velmar::ui::main {

class SteppedTask {
public:
    using Body = std::function<scheduling::Task(scheduling::TaskControl&)>;
    SteppedTask() = default;
    SteppedTask(const SteppedTask&) = delete;
    SteppedTask& operator=(const SteppedTask&) = delete;

    // Cancels the current run (it stops at its next wait) and starts `body` up to its first wait.
    void restart(const Body& body) {
        cancel();
        current_ = group_.start(body);
    }
    void cancel() {
        if (current_ && !current_->finished()) current_->cancel();
        current_.reset();
    }
    bool running() const { return current_ && !current_->finished(); }

private:
    scheduling::TaskGroup group_;
    scheduling::TaskHandle current_;
};

}  // namespace velmar::ui::main
