#pragma once
// Process-wide allocator policy for whole-song work. First writes to fresh memory are what
// whole-song stages pay for most (every 4 KB page faults once and is zeroed), so:
// - every thread allocates from one heap that grows by moving its end (never by separate
//   mappings), and freed memory stays with the process: each stage reuses pages that are
//   already mapped, whichever thread freed them;
// - that heap is backed by transparent huge pages where the system offers them on request,
//   so growing it faults once per 2 MB instead of once per 4 KB.
// Both are called once at program start, before any other thread exists.
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmar {

// Sets the heap policy above (one heap for all threads, no separate mappings, no trimming).
void keep_freed_memory_for_reuse();

// The C library reads its huge-page setting for the heap only when a program starts: when
// the system offers transparent huge pages on request and the setting is not in the
// environment yet, adds it there and starts this program again with the same arguments
// (then returns no more). Returns when nothing is to be done or the restart failed, with
// the environment as it was.
void restart_with_huge_page_heap(char** argv);

// Maps the pages of [data, data + bytes) for writing before the caller first writes them,
// pieces of the range on the piece pool at once: faulting fresh pages in (the system zeroes
// each one) is then shared among the processors instead of falling on the one thread that
// fills the memory. Changes no byte of the range; ranges below a few megabytes, systems
// without the request, and a refused request leave the pages to fault in as they are written.
// `data` is storage the caller owns (reserved capacity included).
void map_for_writing(void* data, std::size_t bytes);

// Reserves room for `count` elements in `values` and maps that room for writing as above, for
// a whole-song copy or conversion about to fill it.
template <class T, class Allocator>
void reserve_mapped(std::vector<T, Allocator>& values, std::size_t count) {
    values.reserve(count);
    map_for_writing(values.data(), count * sizeof(T));
}

// Allocator for a vector that growing leaves unwritten: resize default-initializes (for numbers:
// leaves the bytes as they are) instead of zeroing. For whole-song records that their producer
// writes in full, in pieces on many threads: zeroing them first would fault every page in on
// the thread that sizes them. Reading an element before it is written is undefined.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    static_assert(std::is_trivially_default_constructible_v<T>);
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() noexcept = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};

}  // namespace velmar
