#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/repair_analyze_alignment_command.h"

namespace velmar::cli {

// Reports a polarity inversion and a left/right timing offset of INPUT, and the correlation
// that fixing them would give.
void cmd_repair_analyze_alignment(const text::Json& record) {
    print_document("repair-analyze-alignment", master::run_repair_analyze_alignment(record));
}

}  // namespace velmar::cli
