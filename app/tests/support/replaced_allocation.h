#pragma once
// Replaces every form of the global operator new and delete (plain, array, std::nothrow,
// aligned, sized) with malloc and free, calling `onAllocate()` and `onFree(p)` that the including
// file defines first in namespace `replaced_allocation`. Included by one file of a test program.
// Every form must be replaced: a form left to the library (or to AddressSanitizer's runtime)
// allocates with its own bookkeeping, and its memory freed here is a mismatch that ends a
// sanitized run.
#include <cstddef>
#include <cstdlib>
#include <new>

// The replaced operators pair malloc with free on purpose; GCC cannot see that pairing once it
// inlines them into new-expressions.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace replaced_allocation {
void onAllocate();
void onFree(void* p);

inline void* allocate(std::size_t size, std::size_t alignment) noexcept {
    onAllocate();
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

inline void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    if (void* p = allocate(size, alignment)) return p;
    throw std::bad_alloc();
}

inline void release(void* p) noexcept {
    onFree(p);
    std::free(p);
}
}  // namespace replaced_allocation

constexpr std::size_t VELMAR_PLAIN_ALIGNMENT = alignof(std::max_align_t);

void* operator new(std::size_t n) { return replaced_allocation::allocateOrThrow(n, VELMAR_PLAIN_ALIGNMENT); }
void* operator new[](std::size_t n) { return replaced_allocation::allocateOrThrow(n, VELMAR_PLAIN_ALIGNMENT); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return replaced_allocation::allocate(n, VELMAR_PLAIN_ALIGNMENT);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return replaced_allocation::allocate(n, VELMAR_PLAIN_ALIGNMENT);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return replaced_allocation::allocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return replaced_allocation::allocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return replaced_allocation::allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return replaced_allocation::allocate(n, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { replaced_allocation::release(p); }
void operator delete[](void* p) noexcept { replaced_allocation::release(p); }
void operator delete(void* p, std::size_t) noexcept { replaced_allocation::release(p); }
void operator delete[](void* p, std::size_t) noexcept { replaced_allocation::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { replaced_allocation::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { replaced_allocation::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { replaced_allocation::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { replaced_allocation::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { replaced_allocation::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { replaced_allocation::release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { replaced_allocation::release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { replaced_allocation::release(p); }
