#include "ui/kit/frame_pace.h"

#include "ui/kit/motion.h"
#include "scheduling/scheduler.h"

namespace velmar::ui::kit {

FramePace::FramePace(std::function<void()> run) : run_(std::move(run)) {}

FramePace::~FramePace() {
    if (timer_) uiScheduler().cancel(*timer_);
}

void FramePace::request() {
    if (timer_) return;
    const double now = uiScheduler().nowSec();
    if (!lastRun_ || now - *lastRun_ >= FRAME_SEC || now < *lastRun_) {
        runNow();
        return;
    }
    timer_ = uiScheduler().schedule(*lastRun_ + FRAME_SEC - now, [this] {
        timer_.reset();
        runNow();
    });
}

void FramePace::flush() {
    if (!timer_) return;
    uiScheduler().cancel(*timer_);
    timer_.reset();
    runNow();
}

void FramePace::runNow() {
    lastRun_ = uiScheduler().nowSec();
    run_();
}

}  // namespace velmar::ui::kit
