#include "playback/monitoring/realtime_stereo_scope_snapshotter.h"

#include <algorithm>
#include <utility>

namespace velmar::playback {

StereoScopeFrame RealtimeStereoScopeSnapshotter::snapshot(const std::atomic<float>* bandMid,
                                                          const std::atomic<float>* bandSide, int64_t capacity,
                                                          int64_t writeIndex, int64_t sourceCount,
                                                          int64_t outputCount) {
    StereoScopeFrame frame;
    snapshotInto(frame, bandMid, bandSide, capacity, writeIndex, sourceCount, outputCount);
    return frame;
}

void RealtimeStereoScopeSnapshotter::snapshotInto(StereoScopeFrame& frame, const std::atomic<float>* bandMid,
                                                  const std::atomic<float>* bandSide, int64_t capacity,
                                                  int64_t writeIndex, int64_t sourceCount, int64_t outputCount) {
    const int64_t count = std::min(std::max<int64_t>(sourceCount, 0), std::max<int64_t>(outputCount, 0));
    if (count == 0 || capacity < 1 || bandMid == nullptr || bandSide == nullptr) {
        frame.clear();
        return;
    }
    const int64_t write = ((writeIndex % capacity) + capacity) % capacity;
    const int64_t start = (write + capacity - sourceCount % capacity) % capacity;
    // Every list is written whole below: resizing a kept list to the count moves nothing new in.
    frame.resize(BANDS);
    for (auto& band : frame) band.resize(static_cast<size_t>(count));
    if (sourceCount == count) {
        // Every sample, oldest first, in runs up to the ring's end (sixty frames a second of four
        // bands: no division a sample).
        for (int j = 0; j < BANDS; ++j) {
            const std::atomic<float>* mid = bandMid + j * capacity;
            const std::atomic<float>* side = bandSide + j * capacity;
            StereoScopeSample* out = frame[static_cast<size_t>(j)].data();
            for (int64_t left = count, k = start; left > 0; k = 0) {
                const int64_t run = std::min(left, capacity - k);
                for (const int64_t end = k + run; k < end; ++k)
                    *out++ = {mid[k].load(std::memory_order_relaxed), side[k].load(std::memory_order_relaxed)};
                left -= run;
            }
        }
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        const int64_t h = std::min(sourceCount - 1, (sourceCount - 1) * i / std::max<int64_t>(count - 1, 1));
        const int64_t index = (start + h) % capacity;
        for (int j = 0; j < BANDS; ++j) {
            const int64_t slot = j * capacity + index;
            frame[static_cast<size_t>(j)][static_cast<size_t>(i)] = {bandMid[slot].load(std::memory_order_relaxed),
                                                                     bandSide[slot].load(std::memory_order_relaxed)};
        }
    }
}

void RealtimeStereoScopeSnapshotter::schedule(const std::atomic<float>* bandMid, const std::atomic<float>* bandSide,
                                              int64_t capacity, int64_t writeIndex, int64_t sourceCount,
                                              int64_t outputCount, Completion completion, StereoScopeFrame reuse) {
    ++requests_;
    StereoScopeFrame frame = std::move(reuse);
    snapshotInto(frame, bandMid, bandSide, capacity, writeIndex, sourceCount, outputCount);
    if (completion) completion(std::move(frame));
}

}  // namespace velmar::playback
