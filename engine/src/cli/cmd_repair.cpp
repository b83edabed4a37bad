#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/repair_command.h"

namespace velmar::cli {

// Repairs a region of INPUT, writes OUTPUT and prints what was removed.
void cmd_repair(const text::Json& record) {
    print_document("repair", master::run_repair(master::repair_settings_from_record(record)));
}

}  // namespace velmar::cli
