#pragma once
// How many processors this thread may run on: what its affinity mask allows (taskset, a
// container's cpuset), which can be far fewer than the machine has. Pools sized by the machine
// on a pinned process only queue more threads onto the same cores.
#include <cstddef>

namespace velmar {

// The processors in the calling thread's affinity mask, at least 1; the machine's count
// (std::thread::hardware_concurrency, at least 1) when the mask cannot be read.
std::size_t usable_processor_count();

}  // namespace velmar
