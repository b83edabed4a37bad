#include "playback/monitoring/serial_work_queue.h"

#include <pthread.h>

#include <utility>

namespace velmar::playback {

SerialWorkQueue::SerialWorkQueue(std::string label) : label_(std::move(label)) {
    worker_ = std::thread([this] { run(); });
}

SerialWorkQueue::~SerialWorkQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void SerialWorkQueue::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        ++posted_;
    }
    wake_.notify_one();
}

void SerialWorkQueue::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t target = posted_;
    finished_.wait(lock, [&] { return done_ >= target; });
}

void SerialWorkQueue::run() {
    pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and every posted job has run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what the job captured goes before it counts as done
        lock.lock();
        ++done_;
        finished_.notify_all();
    }
}

}  // namespace velmar::playback
