#pragma once
// The lock-free hand-over rules shared by the real-time state and the convolver: the three-slot
// exchange (one writer, one reader) and the meter accumulators.
//
// Three-slot exchange: a published index P and a reader mark M (-1 when nothing is read). The
// writer takes the first slot that is neither P nor M, fills it and publishes it with release
// order; the reader marks P, re-loads P and starts over when it moved, so that once it trusts
// its mark the writer can no longer pick that slot. The loads of P and M by the writer and the
// mark with the re-load by the reader are sequentially consistent: the reader's mark must be
// visible to the writer before the reader trusts its second load of P.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace velmar::live {

// The first of 0, 1, 2 that is neither the published nor the marked slot (one always exists).
inline int32_t firstFreeSlot(int32_t published, int32_t marked) noexcept {
    for (int32_t slot = 0; slot < 3; ++slot) {
        if (slot != published && slot != marked) return slot;
    }
    return 0;  // unreachable: three slots, at most two excluded
}

// Reader side: marks the published slot and returns it once the published index stayed put.
inline int32_t markPublished(std::atomic<int32_t>& published, std::atomic<int32_t>& mark) noexcept {
    int32_t slot = published.load(std::memory_order_seq_cst);
    for (;;) {
        mark.store(slot, std::memory_order_seq_cst);
        const int32_t again = published.load(std::memory_order_seq_cst);
        if (again == slot) return slot;
        slot = again;
    }
}

// Writer side: the slot that may be written now.
inline int32_t writableSlot(const std::atomic<int32_t>& published, const std::atomic<int32_t>& mark) noexcept {
    const int32_t p = published.load(std::memory_order_seq_cst);
    const int32_t m = mark.load(std::memory_order_seq_cst);
    return firstFreeSlot(p, m);
}

// Three copies of a fixed record with a publish index and a read mark.
template <typename Block>
struct TripleSlot {
    static_assert(std::is_trivially_copyable_v<Block>);

    std::atomic<int32_t> published{0};
    std::atomic<int32_t> mark{-1};
    Block slots[3];

    TripleSlot() noexcept { std::memset(static_cast<void*>(slots), 0, sizeof slots); }

    // Before any reader exists: every slot holds the same block.
    void fillAll(const Block& block) noexcept {
        for (Block& slot : slots) std::memcpy(static_cast<void*>(&slot), &block, sizeof(Block));
    }

    // Main thread. A newer publish overwrites whichever slot is free at that moment.
    void publish(const Block& block) noexcept {
        const int32_t slot = writableSlot(published, mark);
        std::memcpy(static_cast<void*>(&slots[slot]), &block, sizeof(Block));
        published.store(slot, std::memory_order_release);
    }

    // Render thread: copies the newest published block out.
    void read(Block& out) noexcept {
        const int32_t slot = markPublished(published, mark);
        std::memcpy(static_cast<void*>(&out), &slots[slot], sizeof(Block));
        mark.store(-1, std::memory_order_release);
    }

    // Render thread: the published block in place; the mark stays until release().
    const Block* acquire() noexcept { return &slots[markPublished(published, mark)]; }
    void release() noexcept { mark.store(-1, std::memory_order_release); }
};

// Raises the accumulator to value when value is greater; NaN and smaller values leave it.
inline void accumulateMaximum(std::atomic<float>& accumulator, float value) noexcept {
    float current = accumulator.load(std::memory_order_relaxed);
    while (value > current &&
           !accumulator.compare_exchange_weak(current, value, std::memory_order_relaxed, std::memory_order_relaxed)) {
    }
}

// Keeps the value of largest magnitude, with its sign.
inline void accumulateLargestMagnitude(std::atomic<float>& accumulator, float value) noexcept {
    float current = accumulator.load(std::memory_order_relaxed);
    while (std::fabs(value) > std::fabs(current) &&
           !accumulator.compare_exchange_weak(current, value, std::memory_order_relaxed, std::memory_order_relaxed)) {
    }
}

inline void accumulateSum(std::atomic<float>& accumulator, float value) noexcept {
    float current = accumulator.load(std::memory_order_relaxed);
    while (!accumulator.compare_exchange_weak(current, current + value, std::memory_order_relaxed,
                                              std::memory_order_relaxed)) {
    }
}

}  // namespace velmar::live
