#include "core/memory_policy.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "core/worker_pool.h"

namespace velmar {

namespace {

constexpr const char* TUNABLES = "GLIBC_TUNABLES";
constexpr const char* HUGE_PAGE_HEAP = "glibc.malloc.hugetlb=";

// True when transparent huge pages are given to memory that asks for them and not
// otherwise ("madvise" mode): only then does the heap need the setting. Unused in a build
// with AddressSanitizer, whose allocator ignores the setting.
[[maybe_unused]] bool huge_pages_on_request() {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(mode, text);
    return text.find("[madvise]") != std::string::npos;
}

}  // namespace

void keep_freed_memory_for_reuse() {
    mallopt(M_ARENA_MAX, 1);        // one heap for all threads: a worker's freed buffer is anyone's
    mallopt(M_MMAP_MAX, 0);         // no separate mappings, which would be unmapped again on free
    mallopt(M_TRIM_THRESHOLD, -1);  // never trim the heap top back to the system
}

void restart_with_huge_page_heap(char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    (void)argv;  // the sanitizer's allocator does not read the setting
#else
    const char* current = std::getenv(TUNABLES);
    if (current != nullptr && std::strstr(current, HUGE_PAGE_HEAP) != nullptr) return;  // set already
    if (argv == nullptr || argv[0] == nullptr || !huge_pages_on_request()) return;
    const std::optional<std::string> before = current ? std::optional<std::string>(current) : std::nullopt;
    const std::string setting = std::string(HUGE_PAGE_HEAP) + "1";
    const std::string value = before && !before->empty() ? *before + ":" + setting : setting;
    if (setenv(TUNABLES, value.c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Not restarted: carry on with ordinary pages and the environment as it was.
    if (before) {
        setenv(TUNABLES, before->c_str(), 1);
    } else {
        unsetenv(TUNABLES);
    }
#endif
}

void map_for_writing(void* data, std::size_t bytes) {
#if defined(__linux__)
    // Pieces of whole huge pages, so no two tasks fault the same one.
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{1} << 21;
    constexpr std::size_t MIN_BYTES = std::size_t{8} << 20;
    constexpr std::size_t PIECE = 8 * HUGE_PAGE;
    // The request's number where the C library's headers predate it (Linux 5.14).
    constexpr int POPULATE_WRITE = 23;
    if (data == nullptr || bytes < MIN_BYTES) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    if (end <= start) return;
    // Piece boundaries on huge-page boundaries; the first and last piece take the ragged ends.
    const std::uintptr_t first_boundary = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    const std::size_t count = (std::max(end, first_boundary) - first_boundary + PIECE - 1) / PIECE + 1;
    run_pieces(piece_pool(), count, 1, [&](std::size_t begin, std::size_t stop) {
        for (std::size_t k = begin; k < stop; ++k) {
            const std::uintptr_t lo = k == 0 ? start : std::min(end, first_boundary + (k - 1) * PIECE);
            const std::uintptr_t hi = std::min(end, k == 0 ? first_boundary : first_boundary + k * PIECE);
            // Refused (an older system, memory short): the pages fault in when written instead.
            if (hi > lo) (void)madvise(reinterpret_cast<void*>(lo), hi - lo, POPULATE_WRITE);
        }
    });
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace velmar
