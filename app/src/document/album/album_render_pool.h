#pragma once
// The album batch's threads: at most W songs render at once, each song's render, encode and check
// on one thread of the pool, its render sent to an engine worker (`velmar-engine serve`) of the
// pool's own, one worker a thread: a worker answers one request at a time, and a song follows a
// song on it without the engine's start. Destroying the pool waits for the work in flight, so the
// owner first stops that work (its stop token cancels the worker's request, its handles end the
// other engine processes), then drops the pool; the workers are shut down after their threads.
#include <QThreadPool>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "bridge/master_worker.h"

namespace velmar::document {

class AlbumRenderPool {
public:
    using MakeWorker = std::function<std::unique_ptr<bridge::MasterWorker>()>;

    AlbumRenderPool(size_t workers, const MakeWorker& makeWorker) : workers_(workers < 1 ? 1 : workers) {
        for (size_t i = 0; i < workers_; ++i) idle_.push_back(makeWorker());
        pool_.setMaxThreadCount(static_cast<int>(workers_));
        // The batch keeps its threads until the album job goes: a song follows a song at once.
        pool_.setExpiryTimeout(-1);
    }
    ~AlbumRenderPool() { pool_.waitForDone(); }
    AlbumRenderPool(const AlbumRenderPool&) = delete;
    AlbumRenderPool& operator=(const AlbumRenderPool&) = delete;

    size_t workers() const { return workers_; }
    // Runs `work` on a pool thread with an engine worker no other thread uses meanwhile.
    void start(std::function<void(bridge::MasterWorker&)> work) {
        pool_.start([this, work = std::move(work)] {
            std::unique_ptr<bridge::MasterWorker> worker;
            {
                // At most W threads run, so one of the W workers is always idle here.
                std::lock_guard guard(lock_);
                worker = std::move(idle_.back());
                idle_.pop_back();
            }
            work(*worker);
            std::lock_guard guard(lock_);
            idle_.push_back(std::move(worker));
        });
    }

private:
    size_t workers_;
    std::mutex lock_;
    std::vector<std::unique_ptr<bridge::MasterWorker>> idle_;
    QThreadPool pool_;  // last: its threads end before the workers go
};

}  // namespace velmar::document
