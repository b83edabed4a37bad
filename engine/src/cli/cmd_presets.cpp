#include "cli/handlers.h"
#include "cli/print_document.h"
#include "advice/presets.h"

namespace velmar::cli {

// Prints the style preset table.
void cmd_presets(const text::Json&) { print_document("presets", master::presets_document()); }

}  // namespace velmar::cli
