#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/repair_scan_command.h"

namespace velmar::cli {

// Scans the whole of INPUT for repair candidates and prints the scan report (non-finite numbers refused).
void scan_repair(const text::Json& record) {
    print_document("repair-scan", master::run_repair_scan(record));
}

}  // namespace velmar::cli
