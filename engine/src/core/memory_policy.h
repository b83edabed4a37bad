#pragma once
// Process-wide allocator policy for whole-song work: large buffers come from the heap and
// freed memory stays with the process, so each stage reuses pages that are already mapped
// instead of paying the kernel to map and zero fresh ones for every whole-song copy.
// Call once at program start, before any allocation of note.
#include <malloc.h>

namespace velmar {

inline void keep_freed_memory_for_reuse() {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);  // the largest threshold glibc accepts on 64-bit
    mallopt(M_TRIM_THRESHOLD, -1);       // never trim the heap top back to the system
}

}  // namespace velmar
