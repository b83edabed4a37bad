#pragma once
// The album batch's threads: at most W songs render at once, each song's render, encode and check
// on one thread of the pool. Destroying the pool waits for the work in flight, so the owner first
// ends the engine processes of that work (their handles), then drops the pool.
#include <QThreadPool>

#include <cstddef>
#include <functional>
#include <utility>

namespace velmar::document {

class AlbumRenderPool {
public:
    explicit AlbumRenderPool(size_t workers) : workers_(workers < 1 ? 1 : workers) {
        pool_.setMaxThreadCount(static_cast<int>(workers_));
        // The batch keeps its threads until the album job goes: a song follows a song at once.
        pool_.setExpiryTimeout(-1);
    }
    ~AlbumRenderPool() { pool_.waitForDone(); }
    AlbumRenderPool(const AlbumRenderPool&) = delete;
    AlbumRenderPool& operator=(const AlbumRenderPool&) = delete;

    size_t workers() const { return workers_; }
    void start(std::function<void()> work) { pool_.start(std::move(work)); }

private:
    size_t workers_;
    QThreadPool pool_;
};

}  // namespace velmar::document
