#pragma once
// Peak heap growth of an in-process bench stage: samples the heap in use on a side thread until
// destroyed, then prints how far it rose above the stage's start.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <thread>

namespace velmar::bench {

inline std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class HeapWatch {
public:
    HeapWatch() : start_(heap_in_use()), peak_(start_) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                peak_ = std::max(peak_.load(), heap_in_use());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~HeapWatch() {
        stop_ = true;
        thread_.join();
        std::printf("  peak heap beyond the stage's start: %.0f MB\n",
                    static_cast<double>(std::max(peak_.load(), heap_in_use()) - start_) / 1048576.0);
    }
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

private:
    std::size_t start_;
    std::atomic<std::size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace velmar::bench
