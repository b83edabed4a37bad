#include "ui/kit/frame_pace.h"

#include "ui/kit/motion.h"
#include "scheduling/scheduler.h"

namespace velmar::ui::kit {

namespace {
FrameSource* frame_pace_source = nullptr;
}  // namespace

void FramePace::setFrameSource(FrameSource* source) { frame_pace_source = source; }

FrameSource* FramePace::frameSource() { return frame_pace_source; }

FramePace::FramePace(std::function<void()> run) : run_(std::move(run)) {}

FramePace::~FramePace() {
    if (timer_) uiScheduler().cancel(*timer_);
    if (frame_ != 0 && frameFrom_) frameFrom_->cancelFrame(frame_);
}

void FramePace::request() {
    if (pending()) return;
    if (FrameSource* const source = frame_pace_source) {
        // A run in this display frame already: the request waits for the next one.
        if (frame_ != 0 && frameFrom_ == source) {
            held_ = true;
            return;
        }
        // A frame asked of a source since replaced never comes from the new one.
        if (frame_ != 0 && frameFrom_) frameFrom_->cancelFrame(frame_);
        runNow();
        awaitFrame(source);
        return;
    }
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
    if (held_) {
        // The frame asked for stays: it still ends the frame of this run.
        held_ = false;
        runNow();
        return;
    }
    if (!timer_) return;
    uiScheduler().cancel(*timer_);
    timer_.reset();
    runNow();
}

void FramePace::runNow() {
    lastRun_ = uiScheduler().nowSec();
    run_();
}

void FramePace::awaitFrame(FrameSource* source) {
    frameFrom_ = source;
    frame_ = source->nextFrame([this] { frameBegan(); });
}

void FramePace::frameBegan() {
    frame_ = 0;
    FrameSource* const source = frameFrom_;
    frameFrom_ = nullptr;
    if (!held_) return;  // a quiet frame: the next request runs at once
    held_ = false;
    runNow();
    // The run may have ended the gesture and flushed, or asked again: ask for the frame that ends
    // this run's frame only when none is outstanding.
    if (frame_ == 0 && source && source == frame_pace_source) awaitFrame(source);
}

}  // namespace velmar::ui::kit
