#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/resonances_command.h"

namespace velmar::cli {

namespace {
// The resonance list is the one document printed over several lines.
constexpr int RESONANCES_INDENT = 2;
}  // namespace

// Prints the persistent narrow resonances of INPUT, strongest first.
void cmd_resonances(const text::Json& record) {
    print_document("resonances", master::run_resonances(record), RESONANCES_INDENT);
}

}  // namespace velmar::cli
