#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/repair_suggest_clip_command.h"

namespace velmar::cli {

// Suggests a De-clip threshold for a region of INPUT from its flat tops.
void cmd_repair_suggest_clip(const text::Json& record) {
    print_document("repair-suggest-clip",
                   master::run_repair_suggest_clip(master::repair_suggest_clip_settings_from_record(record)));
}

}  // namespace velmar::cli
