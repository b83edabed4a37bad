#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/stem_sum_command.h"

namespace velmar::cli {

// Sums the stems of --stems into OUTPUT and prints the stem report.
void cmd_stem_sum(const text::Json& record) { print_document("stem-sum", master::run_stem_sum(record)); }

}  // namespace velmar::cli
