#include "core/worker_pool.h"

#include <algorithm>

#include "core/usable_processors.h"

namespace velmar {

namespace {
// The pool whose worker the current thread is (null on every other thread).
thread_local const WorkerPool* current_pool = nullptr;
}  // namespace

struct WorkerPool::Batch {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t remaining = 0;
    std::vector<std::exception_ptr> errors;
};

WorkerPool::WorkerPool(std::string name, std::size_t worker_count, int level) : name_(std::move(name)), level_(level) {
    if (worker_count == 0) worker_count = 1;
    workers_.reserve(worker_count);
    for (std::size_t i = 0; i < worker_count; ++i) workers_.emplace_back([this] { worker_loop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

bool WorkerPool::on_worker_thread() const noexcept { return current_pool == this; }

bool WorkerPool::runs_inline_here() const noexcept {
    return current_pool != nullptr && current_pool->level() >= level_;
}

void WorkerPool::worker_loop() {
    current_pool = this;
    for (;;) {
        Job job{};
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping and drained
            job = queue_.front();
            queue_.pop_front();
        }
        std::exception_ptr error;
        try {
            (*job.task)();
        } catch (...) {
            error = std::current_exception();
        }
        Batch& batch = *job.batch;
        std::lock_guard<std::mutex> lock(batch.mutex);
        batch.errors[job.index] = error;
        if (--batch.remaining == 0) batch.done.notify_all();
    }
}

void WorkerPool::run_all(std::span<const std::function<void()>> tasks) {
    if (tasks.empty()) return;
    std::vector<std::exception_ptr> errors(tasks.size());
    if (runs_inline_here()) {
        // Nested use from a task of this pool or of a deeper one: run here, never wait upward.
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            try {
                tasks[i]();
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    } else {
        Batch batch;
        batch.remaining = tasks.size();
        batch.errors.resize(tasks.size());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (std::size_t i = 0; i < tasks.size(); ++i) queue_.push_back(Job{&batch, i, &tasks[i]});
        }
        // Wake only as many workers as there are tasks: waking every worker of a large pool for
        // two tasks costs more than the tasks (the others wake, find nothing and sleep again).
        if (tasks.size() >= workers_.size()) {
            wake_.notify_all();
        } else {
            for (std::size_t i = 0; i < tasks.size(); ++i) wake_.notify_one();
        }
        std::unique_lock<std::mutex> lock(batch.mutex);
        batch.done.wait(lock, [&batch] { return batch.remaining == 0; });
        errors = std::move(batch.errors);
    }
    for (const auto& e : errors) {
        if (e) std::rethrow_exception(e);
    }
}

WorkerPool& channel_pool() {
    // Leaked on purpose: kept until the process ends, no destruction-order hazards at exit.
    static WorkerPool* pool = new WorkerPool("channel", 2, 2);
    return *pool;
}

WorkerPool& band_pool() {
    static WorkerPool* pool = new WorkerPool("band", 6, 1);
    return *pool;
}

WorkerPool& measure_pool() {
    static WorkerPool* pool = new WorkerPool("measure", 3, 0);
    return *pool;
}

WorkerPool& side_by_side_pool() {
    return band_pool().runs_inline_here() ? channel_pool() : band_pool();
}

WorkerPool& piece_pool() {
    // Sized by the processors this process may use, not the machine's: pinned to a few cores,
    // more workers than cores only take turns. Results never depend on the count (run_pieces).
    static WorkerPool* pool = new WorkerPool("piece", std::max<std::size_t>(2, usable_processor_count()), 3);
    return *pool;
}

void run_pieces(WorkerPool& pool, std::size_t count, std::size_t grain,
                const std::function<void(std::size_t begin, std::size_t end)>& body) {
    if (count == 0) return;
    grain = std::max<std::size_t>(1, grain);
    if (count <= grain) {
        body(0, count);
        return;
    }
    std::vector<std::function<void()>> tasks;
    tasks.reserve((count + grain - 1) / grain);
    for (std::size_t begin = 0; begin < count; begin += grain) {
        const std::size_t end = std::min(count, begin + grain);
        tasks.emplace_back([&body, begin, end] { body(begin, end); });
    }
    pool.run_all(tasks);
}

}  // namespace velmar
