#include "cli/entry.h"
#include "core/memory_policy.h"
#include "io/interrupt_cleanup.h"

int main(int argc, char** argv) {
    velmar::restart_with_huge_page_heap(argv);
    velmar::keep_freed_memory_for_reuse();
    // Before any other thread starts: INT and TERM then reach only the cleanup thread.
    velmar::io::install_interrupt_cleanup();
    return velmar::cli::run_engine(argc, argv);
}
