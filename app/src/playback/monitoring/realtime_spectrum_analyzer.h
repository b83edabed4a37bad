#pragma once
// The spectrum worker of a live analyzer feed: copies the newest samples of a stereo ring pair,
// windows them and turns them into a 160-band trace in dB, log-spaced from 20 Hz to 20 kHz. One
// serial worker thread per analyzer; the engine keeps one for the main spectrum and one per
// analysed stem and asks them for work from its display pumps.
//
// schedule() and waitUntilIdle() are for the owner's (main) thread; everything else runs on the
// worker, which alone touches the buffers. The rings are read with relaxed loads while the
// render thread keeps writing them: a copy that overlaps a write shows a slightly mixed frame.
// The worker never touches its owner; it hands its traces to the completion, on the worker.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "playback/monitoring/serial_work_queue.h"

namespace velmar::playback {

class RealtimeSpectrumAnalyzer {
public:
    static constexpr int SIZE = 2048;  // samples per snapshot and transform
    static constexpr int BINS = SIZE / 2;
    static constexpr int BANDS = 160;
    static constexpr float FLOOR_DB = -96.0f;
    static constexpr float CEILING_DB = 48.0f;

    // A stereo ring pair: `capacity` relaxed floats each, written by the render thread.
    struct RingPair {
        const std::atomic<float>* left = nullptr;
        const std::atomic<float>* right = nullptr;
    };
    // The pre trace and the post trace; a trace not asked for is empty.
    using Completion = std::function<void(std::vector<float> pre, std::vector<float> post)>;

    // Builds the worker, the transform, the window and the tables. Throws std::runtime_error
    // when the transform cannot be planned: the analyzer cannot work without it.
    RealtimeSpectrumAnalyzer();
    ~RealtimeSpectrumAnalyzer();
    RealtimeSpectrumAnalyzer(const RealtimeSpectrumAnalyzer&) = delete;
    RealtimeSpectrumAnalyzer& operator=(const RealtimeSpectrumAnalyzer&) = delete;

    // Returns at once; on the worker, snapshots the pre pair (when `capturePre`) and the post
    // pair (when `capturePost`) behind `writeIndex` (the slot written next), analyses each and
    // calls `completion`.
    void schedule(RingPair pre, RingPair post, int64_t capacity, int64_t writeIndex, int64_t available,
                  double sampleRate, bool capturePre, bool capturePost, Completion completion);
    // Returns once every request scheduled before has finished (its completion included).
    void waitUntilIdle() { queue_.waitUntilIdle(); }
    // Requests scheduled so far.
    uint64_t requestCount() const { return requests_; }

    // The snapshot of one ring: min(capacity, available) newest samples (at most SIZE) in time
    // order at the end of `out`, zeros before them; all zeros when capacity < 1. Any thread.
    static void copySnapshot(const std::atomic<float>* ring, int64_t capacity, int64_t writeIndex, int64_t available,
                             std::span<float, SIZE> out);
    // Band centres 20 x 1000^(k/159) Hz and edges 20 x 1000^((m - 0.5)/159) Hz.
    static const std::array<double, BANDS>& frequencies();
    static const std::array<double, BANDS + 1>& edges();
    // The window's sum, 1023.5: the level of a full-scale sine's bin.
    float coherentGain() const { return coherentGain_; }

private:
    struct Buffers;
    // Fills `channelPower` with the squared magnitudes of the windowed input.
    void transform(const float* input);
    std::vector<float> analyzeSnapshot(const float* left, const float* right, double sampleRate);

    std::unique_ptr<Buffers> buffers_;
    float coherentGain_ = 1.0f;
    uint64_t requests_ = 0;
    SerialWorkQueue queue_{"velmar.spectrum"};  // last: joined before the buffers go
};

}  // namespace velmar::playback
