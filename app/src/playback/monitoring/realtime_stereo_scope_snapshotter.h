#pragma once
// The stereo-scope snapshotter: copies the newest samples of the four band rings of the stereo
// scope (mid and side, band j at offset j x capacity) into one list of samples per band, oldest
// first. The engine's scope pump asks for a snapshot at most once per display refresh, and the
// copy is a few thousand samples (microseconds): it is taken on the asking thread, where handing
// it to a worker cost more than the copy (the worker's wake-up, and the main thread's own when
// the result came back between the clock's ticks). schedule() and waitUntilIdle() are for the
// owner's (main) thread; the completion runs there too, before schedule() returns.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "playback/monitoring/stereo_scope_feed.h"

namespace velmar::playback {

// A scope frame: four lists in stereo-image band order, or no list at all for an empty request.
using StereoScopeFrame = std::vector<std::vector<StereoScopeSample>>;

class RealtimeStereoScopeSnapshotter {
public:
    static constexpr int BANDS = 4;
    using Completion = std::function<void(StereoScopeFrame frame)>;

    RealtimeStereoScopeSnapshotter() = default;
    RealtimeStereoScopeSnapshotter(const RealtimeStereoScopeSnapshotter&) = delete;
    RealtimeStereoScopeSnapshotter& operator=(const RealtimeStereoScopeSnapshotter&) = delete;

    // Takes the snapshot below and calls `completion` with it, on this thread. The snapshot is
    // written into `reuse` (a frame handed back from an earlier completion, or none), whose lists
    // keep their storage: sixty frames a second need then no new memory.
    void schedule(const std::atomic<float>* bandMid, const std::atomic<float>* bandSide, int64_t capacity,
                  int64_t writeIndex, int64_t sourceCount, int64_t outputCount, Completion completion,
                  StereoScopeFrame reuse = {});
    // Every snapshot asked for is done when schedule() returns: nothing is left to wait for.
    void waitUntilIdle() {}
    uint64_t requestCount() const { return requests_; }

    // The last `sourceCount` samples of each band before `writeIndex`, stretched or thinned by
    // index to min(sourceCount, outputCount) samples; no list at all when that count is 0. Any
    // thread.
    static StereoScopeFrame snapshot(const std::atomic<float>* bandMid, const std::atomic<float>* bandSide,
                                     int64_t capacity, int64_t writeIndex, int64_t sourceCount, int64_t outputCount);
    // The same snapshot written over `frame`, whatever it held (its lists' storage is kept).
    static void snapshotInto(StereoScopeFrame& frame, const std::atomic<float>* bandMid,
                             const std::atomic<float>* bandSide, int64_t capacity, int64_t writeIndex,
                             int64_t sourceCount, int64_t outputCount);

private:
    uint64_t requests_ = 0;
};

}  // namespace velmar::playback
