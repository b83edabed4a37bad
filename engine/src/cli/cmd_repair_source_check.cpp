#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/repair_source_check_command.h"

namespace velmar::cli {

// Reports the bandwidth, clipping, inter-sample peak and DC offset of INPUT.
void cmd_repair_source_check(const text::Json& record) {
    print_document("repair-source-check", master::run_repair_source_check(record));
}

}  // namespace velmar::cli
