#include "scheduling/scheduler.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmar::scheduling {

// ---------------------------------------------------------------------------------------------
// Qt timers

struct QtScheduler::Slot {
    QTimer timer;
    uint64_t id = 0;  // 0 while free
    std::function<void()> action;
};

QtScheduler::QtScheduler() = default;

QtScheduler::~QtScheduler() {
    for (const std::unique_ptr<Slot>& slot : slots_) slot->timer.stop();
}

uint64_t QtScheduler::schedule(double delaySec, std::function<void()> action) {
    const uint64_t id = next_++;
    Slot* slot = nullptr;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slots_.push_back(std::make_unique<Slot>());
        slot = slots_.back().get();
        slot->timer.setSingleShot(true);
        slot->timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&slot->timer, &QTimer::timeout, &context_, [this, slot] { fire(slot); });
    }
    slot->id = id;
    slot->action = std::move(action);
    pending_[id] = slot;
    const int ms = delaySec > 0.0 && std::isfinite(delaySec) ? static_cast<int>(std::lround(delaySec * 1000.0)) : 0;
    slot->timer.start(ms);
    return id;
}

void QtScheduler::fire(Slot* slot) {
    if (slot->id == 0) return;
    // Freed before the action runs: the action may schedule (and reuse this slot) or cancel.
    pending_.erase(slot->id);
    slot->id = 0;
    std::function<void()> action = std::move(slot->action);
    slot->action = nullptr;
    free_.push_back(slot);
    action();
}

double QtScheduler::nowSec() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void QtScheduler::cancel(uint64_t id) {
    const auto found = pending_.find(id);
    if (found == pending_.end()) return;
    Slot* slot = found->second;
    pending_.erase(found);
    slot->timer.stop();
    slot->id = 0;
    slot->action = nullptr;
    free_.push_back(slot);
}

// ---------------------------------------------------------------------------------------------
// Tasks

void TaskControl::cancel() {
    cancelled_ = true;
    if (wake_) {
        const std::function<void()> wake = std::move(wake_);
        wake_ = nullptr;
        wake();
    }
}

void TaskControl::finish() {
    finished_ = true;
    frame_ = {};
    wake_ = nullptr;
    std::vector<std::function<void()>> waiting;
    waiting.swap(onFinish_);
    for (auto& action : waiting) action();
}

Sleep::~Sleep() {
    if (pending_ != 0) scheduler_.cancel(pending_);
    control_.wake_ = nullptr;
}

void Sleep::await_suspend(std::coroutine_handle<> frame) {
    pending_ = scheduler_.schedule(seconds_, [this, frame] {
        pending_ = 0;
        control_.wake_ = nullptr;
        frame.resume();
    });
    control_.wake_ = [this, frame] {
        scheduler_.cancel(pending_);
        pending_ = scheduler_.schedule(0.0, [this, frame] {
            pending_ = 0;
            frame.resume();
        });
    };
}

bool Sleep::await_resume() noexcept {
    control_.wake_ = nullptr;
    return !control_.cancelled_;
}

TaskEnd::~TaskEnd() {
    *alive_ = false;
    if (pending_ != 0) scheduler_.cancel(pending_);
    control_.wake_ = nullptr;
}

void TaskEnd::await_suspend(std::coroutine_handle<> frame) {
    // Whichever comes first, the other task's end or this task's cancellation, resumes it once,
    // on a later turn of the scheduler.
    auto resumeLater = [this, frame, armed = std::weak_ptr<bool>(alive_)] {
        const auto flag = armed.lock();
        if (!flag || !*flag) return;
        *flag = false;
        pending_ = scheduler_.schedule(0.0, [this, frame] {
            pending_ = 0;
            frame.resume();
        });
    };
    other_->onFinish_.push_back(resumeLater);
    control_.wake_ = resumeLater;
}

bool TaskEnd::await_resume() noexcept {
    control_.wake_ = nullptr;
    return !control_.cancelled_;
}

TaskGroup::~TaskGroup() { destroyAll(); }

TaskHandle TaskGroup::start(const std::function<Task(TaskControl&)>& make) {
    owned_.erase(std::remove_if(owned_.begin(), owned_.end(), [](const TaskHandle& task) { return task->finished(); }),
                 owned_.end());
    auto control = std::make_shared<TaskControl>();
    Task task = make(*control);
    task.frame.promise().control = control;
    control->frame_ = task.frame;
    task.frame = {};  // the frame destroys itself when it returns
    owned_.push_back(control);
    control->frame_.resume();
    return control;
}

void TaskGroup::destroyAll() {
    std::vector<TaskHandle> owned;
    owned.swap(owned_);
    for (auto& control : owned) {
        if (control->finished_ || !control->frame_) continue;
        const std::coroutine_handle<> frame = control->frame_;
        control->frame_ = {};
        control->cancelled_ = true;
        control->finished_ = true;
        control->onFinish_.clear();
        frame.destroy();
    }
}

}  // namespace velmar::scheduling
