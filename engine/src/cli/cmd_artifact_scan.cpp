#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/artifact_scan_command.h"

namespace velmar::cli {

// Maps repairable artifacts over INPUT and prints the report (non-finite numbers refused).
void cmd_artifact_scan(const text::Json& record) {
    print_document("artifact-scan", master::run_artifact_scan(record));
}

}  // namespace velmar::cli
