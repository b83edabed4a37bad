#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/master_command.h"

namespace velmar::cli {

// Masters INPUT (or the stem set of --stems) to OUTPUT and prints the master report; a report
// holding a non-finite number is printed with the bare tokens.
void cmd_master(const text::Json& record) {
    print_document(record.at("cmd").get<std::string>(), master::master_core(record));
}

}  // namespace velmar::cli
