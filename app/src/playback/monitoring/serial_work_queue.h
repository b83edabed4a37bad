#pragma once
// One worker thread running posted jobs strictly one after another, in the order they were
// posted. The visual feeds hand their heavy work (spectrum transforms, scope copies) to one such
// queue per feed, so the main thread never waits on it and two requests of a feed never overlap.
//
// post() and waitUntilIdle() are for the owner's thread; the jobs run on the worker. Destroying
// the queue lets every job posted before it finish, then joins the worker.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmar::playback {

class SerialWorkQueue {
public:
    // `label` names the worker thread (cut to the 15 characters the system keeps).
    explicit SerialWorkQueue(std::string label);
    ~SerialWorkQueue();
    SerialWorkQueue(const SerialWorkQueue&) = delete;
    SerialWorkQueue& operator=(const SerialWorkQueue&) = delete;

    void post(std::function<void()> job);
    // Returns once every job posted before this call has finished. Never call it from a job.
    void waitUntilIdle();
    const std::string& label() const { return label_; }

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> jobs_;
    uint64_t posted_ = 0;
    uint64_t done_ = 0;
    bool stopping_ = false;
    std::thread worker_;  // last: started once everything above exists
};

}  // namespace velmar::playback
