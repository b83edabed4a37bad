#include "core/usable_processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace velmar {

std::size_t usable_processor_count() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A mask wider than cpu_set_t (over 1024 processors) fails here and falls back.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace velmar
