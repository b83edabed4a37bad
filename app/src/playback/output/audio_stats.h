#pragma once
// Render timing statistics: with VELMAR_AUDIOSTATS=1 the live callback times every buffer and,
// every 400 buffers, one line goes to standard error:
//   AUDIOSTATS buffer=512 frames (10.67 ms budget)  mean=0.123 ms (1.2%)  worst=0.456 ms (4.3%)
// The render thread only fills counters and hands finished windows over through a lock-free
// queue; a writer thread formats and writes the lines, so the render thread never touches a file.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmar::playback {

class AudioStats {
public:
    static constexpr int WINDOW_BUFFERS = 400;

    // True exactly for the value "1".
    static bool enabledByValue(const char* value);

    // The process-wide statistics: enabled from VELMAR_AUDIOSTATS, read once; lines go to
    // standard error.
    static AudioStats& shared();

    // `writeLine` receives each finished line (with its newline) on the writer thread.
    AudioStats(bool enabled, std::function<void(const std::string&)> writeLine);
    ~AudioStats();
    AudioStats(const AudioStats&) = delete;
    AudioStats& operator=(const AudioStats&) = delete;

    bool enabled() const { return enabled_; }

    // Render thread. The host clock in nanoseconds when enabled, else 0.
    uint64_t stamp() const noexcept;
    // Render thread: one buffer that started at `start`.
    void record(uint64_t start, uint32_t frames, double sampleRate) noexcept;

    // Writes every finished window not yet written (any thread but the render thread).
    void flush();

    // The line for one window.
    static std::string formatLine(uint32_t frames, double sampleRate, double meanMs, double worstMs);

private:
    struct Window {
        uint32_t frames;
        double sampleRate;
        double meanMs;
        double worstMs;
    };
    static constexpr int QUEUE_LENGTH = 64;

    void writerLoop();

    const bool enabled_;
    std::function<void(const std::string&)> writeLine_;
    // Render-thread counters of the current window, owned by whoever holds recording_.
    std::atomic_flag recording_ = ATOMIC_FLAG_INIT;
    int count_ = 0;
    double totalMs_ = 0.0;
    double worstMs_ = 0.0;
    // Finished windows: single producer (render), single consumer (under writerLock_).
    Window queue_[QUEUE_LENGTH] = {};
    std::atomic<uint64_t> produced_{0};
    std::atomic<uint64_t> consumed_{0};
    std::mutex writerLock_;
    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace velmar::playback
