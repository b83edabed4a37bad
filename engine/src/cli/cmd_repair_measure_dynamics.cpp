#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/repair_measure_dynamics_command.h"

namespace velmar::cli {

// Measures how over-compressed the whole of INPUT is and prints the dynamics report.
void cmd_repair_measure_dynamics(const text::Json& record) {
    print_document("repair-measure-dynamics", master::run_repair_measure_dynamics(record));
}

}  // namespace velmar::cli
