#pragma once
// Fixed-size worker pools and the engine's shared pools.
//
// `measure_pool()` (3 workers, level 0) runs the independent measurements of one command
// (whole-song metrics, loudness range, the decision sections of an analysis);
// `channel_pool()` (2 workers) runs one task per channel of two-channel filtering and
// resampling; `band_pool()` (6 workers) runs bands and independent measurements;
// `piece_pool()` (one worker per processor the process may run on, at least 2) runs the pieces
// of data-parallel loops (oversampled peak detection, per-frame level conversions), so such a
// loop uses every core it is given. All are created on first use and live until the process ends; any thread
// may use them at once (tasks of concurrent callers queue).
//
// Rules every caller can rely on:
// - `run_all` blocks until every task of the call has finished.
// - Every pool has a nesting level (render-type pools and `measure_pool` 0, `band_pool` 1,
//   `channel_pool` 2, `piece_pool` 3).
//   A task that calls `run_all` on a pool of its own level or a shallower one (its own pool
//   included) gets those tasks run on its own thread, one after the other; only calls into a
//   deeper pool are handed to that pool's workers. Waits therefore only ever point to deeper
//   pools, so no nesting can deadlock: a render worker waits on channel tasks in parallel, a
//   band task may use the channel pool, a channel task the piece pool, and a piece task
//   never waits on anyone.
// - When tasks throw, every sibling still runs to its end; then the exception of the
//   lowest-numbered failing task is rethrown in the caller.
// - `map` returns results in task order, so the combined result never depends on timing.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmar {

class WorkerPool {
public:
    // level: nesting level (see above); pools of the command layer use 0.
    WorkerPool(std::string name, std::size_t worker_count, int level = 0);
    ~WorkerPool();  // waits for queued tasks, then joins the workers
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    const std::string& name() const noexcept { return name_; }
    std::size_t worker_count() const noexcept { return workers_.size(); }
    int level() const noexcept { return level_; }
    // True when the calling thread is one of this pool's workers.
    bool on_worker_thread() const noexcept;
    // True when run_all called from this thread runs its tasks inline (see above).
    bool runs_inline_here() const noexcept;

    // Runs every task once and returns when all have finished (see the rules above).
    void run_all(std::span<const std::function<void()>> tasks);

    // Runs task(0) .. task(count - 1) and returns their results in index order.
    template <class F>
    auto map(std::size_t count, F&& task) -> std::vector<std::invoke_result_t<F&, std::size_t>>;

private:
    struct Batch;
    struct Job {
        Batch* batch;
        std::size_t index;
        const std::function<void()>* task;
    };
    void worker_loop();

    std::string name_;
    int level_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The shared pools (created on first call; never destroyed).
WorkerPool& measure_pool();
WorkerPool& channel_pool();
WorkerPool& band_pool();
WorkerPool& piece_pool();
// The deepest pool that runs a few independent tasks of one stage side by side from here: the
// band pool, or, called from a band task (where the band pool would run them one after the
// other), the channel pool.
WorkerPool& side_by_side_pool();

// Runs body(begin, end) for the pieces [0, grain), [grain, 2 grain), ... of [0, count) (the
// last one shorter) as tasks of `pool`, and returns when all have finished. How the range is
// cut depends only on count and grain, never on the pool's size, so a body that writes only
// its own piece gives the same result on any machine. A single piece runs on the calling
// thread.
void run_pieces(WorkerPool& pool, std::size_t count, std::size_t grain,
                const std::function<void(std::size_t begin, std::size_t end)>& body);

template <class F>
auto WorkerPool::map(std::size_t count, F&& task) -> std::vector<std::invoke_result_t<F&, std::size_t>> {
    using R = std::invoke_result_t<F&, std::size_t>;
    std::vector<std::optional<R>> slots(count);
    std::vector<std::function<void()>> tasks;
    tasks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        tasks.emplace_back([&slots, &task, i] { slots[i].emplace(task(i)); });
    }
    run_all(tasks);
    std::vector<R> results;
    results.reserve(count);
    for (auto& slot : slots) results.push_back(std::move(*slot));
    return results;
}

}  // namespace velmar
