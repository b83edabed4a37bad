#include "cli/entry.h"
#include "core/memory_policy.h"

int main(int argc, char** argv) {
    velmar::keep_freed_memory_for_reuse();
    return velmar::cli::run_engine(argc, argv);
}
