#pragma once
// The one main-thread scheduler of the application: every timed step (the transport's fades,
// view animations, tooltip delays, hand-overs, holds) runs through a Scheduler, so tests advance a
// manual clock (manual_scheduler.h) instead of sleeping. Timed sequences are written as coroutines
// that suspend on the scheduler and resume on the main thread, so a sequence never blocks the
// event loop and other main-thread calls interleave with it at its waits.
//
// A task is started by a TaskGroup and runs until it returns; the handle it gives back
// (TaskHandle) lets its owner cancel it, ask whether it finished, or await its end from another
// task. Forgetting a handle does not stop the task. Cancellation is cooperative: a cancelled
// task's pending wait ends at once (on a later turn of the main thread, never inside cancel()),
// and every wait reports whether the task may go on. Destroying the group destroys the frames of
// the tasks still suspended, so no task outlives the object whose members it uses.
//
// The scheduler is injectable: the application uses Qt timers (QtScheduler); tests use a manual
// scheduler that they advance by hand, which makes every step of a sequence observable without
// real time. Qt Core only: the model, playback and the views all sit above this library.
#include <QObject>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;

namespace velmar::scheduling {

// Calls a function on the main thread after a delay. Main thread only.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `action` after `delaySec` (0 or less: on the next turn); returns an id for cancel.
    virtual uint64_t schedule(double delaySec, std::function<void()> action) = 0;
    // Drops a scheduled action that has not run; an unknown id is ignored.
    virtual void cancel(uint64_t id) = 0;
    // The clock the delays run on, in seconds from an arbitrary origin.
    virtual double nowSec() const = 0;
};

// Precise single-shot Qt timers on the calling (main) thread. Timers are kept for reuse: the
// display's ticks and the animations schedule a step every frame, and a timer made, connected
// and deleted each time cost more than the step.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    uint64_t schedule(double delaySec, std::function<void()> action) override;
    void cancel(uint64_t id) override;
    double nowSec() const override;

private:
    struct Slot;
    void fire(Slot* slot);

    QObject context_;
    std::map<uint64_t, Slot*> pending_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<Slot*> free_;
    uint64_t next_ = 1;
};

// The shared state of one running task.
class TaskControl {
public:
    bool cancelled() const { return cancelled_; }
    bool finished() const { return finished_; }
    // Marks the task cancelled and ends its pending wait early. Never runs the task inside the call.
    void cancel();

private:
    friend class TaskGroup;
    friend struct Task;
    friend struct SubTask;
    friend class Sleep;
    friend class TaskEnd;
    void finish();

    bool cancelled_ = false;
    bool finished_ = false;
    std::coroutine_handle<> frame_;                 // the top frame, until it finishes
    std::function<void()> wake_;                    // ends the pending wait early
    std::vector<std::function<void()>> onFinish_;   // run once when the task returns
};
using TaskHandle = std::shared_ptr<TaskControl>;

// The return type of a task coroutine. The coroutine does not run until TaskGroup::start.
struct Task {
    struct promise_type {
        std::weak_ptr<TaskControl> control;
        Task get_return_object() {
            return Task{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> frame) noexcept {
                const TaskHandle control = frame.promise().control.lock();
                frame.destroy();
                if (control) control->finish();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    explicit Task(std::coroutine_handle<promise_type> frame) : frame(frame) {}
    Task(Task&& other) noexcept : frame(other.frame) { other.frame = {}; }
    Task(const Task&) = delete;
    ~Task() {
        if (frame) frame.destroy();
    }
    std::coroutine_handle<promise_type> frame;
};

// A step awaited inside a task (a ramp, for example); runs when awaited and resumes its caller
// when it returns. Its frame belongs to the awaiting expression.
struct SubTask {
    struct promise_type {
        std::coroutine_handle<> continuation;
        SubTask get_return_object() { return SubTask{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> frame) noexcept {
                return frame.promise().continuation;
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    explicit SubTask(std::coroutine_handle<promise_type> frame) : frame(frame) {}
    SubTask(SubTask&& other) noexcept : frame(other.frame) { other.frame = {}; }
    SubTask(const SubTask&) = delete;
    ~SubTask() {
        if (frame) frame.destroy();
    }
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
        frame.promise().continuation = caller;
        return frame;
    }
    void await_resume() const noexcept {}
    std::coroutine_handle<promise_type> frame;
};

// `co_await Sleep(scheduler, control, seconds)`: true when the task may go on, false when it was
// cancelled (before or during the wait).
class Sleep {
public:
    Sleep(Scheduler& scheduler, TaskControl& control, double seconds)
        : scheduler_(scheduler), control_(control), seconds_(seconds) {}
    Sleep(const Sleep&) = delete;
    ~Sleep();
    bool await_ready() const noexcept { return control_.cancelled_; }
    void await_suspend(std::coroutine_handle<> frame);
    bool await_resume() noexcept;

private:
    Scheduler& scheduler_;
    TaskControl& control_;
    double seconds_;
    uint64_t pending_ = 0;
};

// `co_await TaskEnd(scheduler, control, other)`: waits until `other` finished (no wait when it is
// null or finished); true when the awaiting task may go on.
class TaskEnd {
public:
    TaskEnd(Scheduler& scheduler, TaskControl& control, TaskHandle other)
        : scheduler_(scheduler), control_(control), other_(std::move(other)) {}
    TaskEnd(const TaskEnd&) = delete;
    ~TaskEnd();
    bool await_ready() const noexcept { return control_.cancelled_ || !other_ || other_->finished_; }
    void await_suspend(std::coroutine_handle<> frame);
    bool await_resume() noexcept;

private:
    Scheduler& scheduler_;
    TaskControl& control_;
    TaskHandle other_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    uint64_t pending_ = 0;
};

// Starts tasks and owns the frames of those still suspended.
class TaskGroup {
public:
    TaskGroup() = default;
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    // Destroys every suspended frame; their pending waits are dropped from the scheduler.
    ~TaskGroup();
    // Runs the task up to its first wait and returns its handle. The coroutine receives its own
    // control through `control` (made here and handed to `make`).
    TaskHandle start(const std::function<Task(TaskControl&)>& make);
    // Destroys every suspended frame now (the owner is going away).
    void destroyAll();

private:
    std::vector<std::weak_ptr<TaskControl>> live_;
    std::vector<TaskHandle> owned_;
};

}  // namespace velmar::scheduling
