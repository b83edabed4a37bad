#pragma once
// The sub-command handlers of the command layer, one file each (cmd_<name>.cpp). Each takes the
// option record, calls its pipeline and prints its document through print_document
// (cli/print_document.h).
#include "io/json_text.h"

namespace velmar::cli {

void cmd_presets(const io::Json& record);
void cmd_encode(const io::Json& record);
void cmd_review_master(const io::Json& record);
void cmd_verify_export(const io::Json& record);
void cmd_analyze(const io::Json& record);

}  // namespace velmar::cli
