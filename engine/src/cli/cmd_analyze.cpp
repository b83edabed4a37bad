#include "cli/command_line.h"
#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/analyze_command.h"

namespace velmar::cli {

// Measures one song and prints its analysis document (measurements, tonal plan, suggestion);
// a document holding a non-finite number is refused, not printed.
void cmd_analyze(const text::Json& record) {
    print_document("analyze", master::run_analyze(record, option_defaults("master")));
}

}  // namespace velmar::cli
