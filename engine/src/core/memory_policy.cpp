#include "core/memory_policy.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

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

}  // namespace velmar
