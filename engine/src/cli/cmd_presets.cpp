#include "cli/handlers.h"
#include "cli/print_document.h"
#include "master/presets.h"

namespace velmar::cli {

// Prints the style preset table.
void cmd_presets(const io::Json&) { print_document("presets", master::presets_document()); }

}  // namespace velmar::cli
