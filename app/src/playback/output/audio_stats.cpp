#include "playback/output/audio_stats.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "text/decimal_rounding.h"

namespace velmar::playback {
namespace {

void writeToStandardError(const std::string& line) {
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

}  // namespace

bool AudioStats::enabledByValue(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

AudioStats& AudioStats::shared() {
    static AudioStats stats(enabledByValue(std::getenv("VELMAR_AUDIOSTATS")), writeToStandardError);
    return stats;
}

AudioStats::AudioStats(bool enabled, std::function<void(const std::string&)> writeLine)
    : enabled_(enabled), writeLine_(std::move(writeLine)) {
    if (enabled_) writer_ = std::thread([this] { writerLoop(); });
}

AudioStats::~AudioStats() {
    if (writer_.joinable()) {
        {
            std::lock_guard<std::mutex> guard(wakeLock_);
            stopping_ = true;
        }
        wake_.notify_all();
        writer_.join();
    }
    flush();
}

uint64_t AudioStats::stamp() const noexcept {
    if (!enabled_) return 0;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void AudioStats::record(uint64_t start, uint32_t frames, double sampleRate) noexcept {
    if (!enabled_) return;
    const double elapsedMs = static_cast<double>(stamp() - start) / 1'000'000.0;
    // Two render threads (two live engines playing at once) never wait for each other: the one
    // that finds the window busy leaves its buffer out.
    if (recording_.test_and_set(std::memory_order_acquire)) return;
    ++count_;
    totalMs_ += elapsedMs;
    worstMs_ = std::max(worstMs_, elapsedMs);
    if (count_ < WINDOW_BUFFERS) {
        recording_.clear(std::memory_order_release);
        return;
    }
    const uint64_t index = produced_.load(std::memory_order_relaxed);
    // A full queue (no writer keeping up) drops the window rather than wait.
    if (index - consumed_.load(std::memory_order_acquire) < QUEUE_LENGTH) {
        queue_[index % QUEUE_LENGTH] = Window{frames, sampleRate, totalMs_ / count_, worstMs_};
        produced_.store(index + 1, std::memory_order_release);
    }
    count_ = 0;
    totalMs_ = 0.0;
    worstMs_ = 0.0;
    recording_.clear(std::memory_order_release);
}

void AudioStats::flush() {
    std::lock_guard<std::mutex> guard(writerLock_);
    uint64_t index = consumed_.load(std::memory_order_relaxed);
    const uint64_t end = produced_.load(std::memory_order_acquire);
    for (; index < end; ++index) {
        const Window window = queue_[index % QUEUE_LENGTH];
        consumed_.store(index + 1, std::memory_order_release);
        if (writeLine_) writeLine_(formatLine(window.frames, window.sampleRate, window.meanMs, window.worstMs));
    }
}

void AudioStats::writerLoop() {
    std::unique_lock<std::mutex> lock(wakeLock_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(50));
        lock.unlock();
        flush();
        lock.lock();
    }
}

std::string AudioStats::formatLine(uint32_t frames, double sampleRate, double meanMs, double worstMs) {
    const double budget = static_cast<double>(frames) / sampleRate * 1000.0;
    using text::fixed_text;
    return "AUDIOSTATS buffer=" + std::to_string(frames) + " frames (" + fixed_text(budget, 2) + " ms budget)  mean=" +
           fixed_text(meanMs, 3) + " ms (" + fixed_text(meanMs / budget * 100.0, 1) + "%)  worst=" + fixed_text(worstMs, 3) +
           " ms (" + fixed_text(worstMs / budget * 100.0, 1) + "%)\n";
}

}  // namespace velmar::playback
