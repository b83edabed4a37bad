#pragma once
// Sub-command handlers by name. A handler receives the finished option record, does all its work
// and prints its one result document with print_document; it reports failures by throwing.
#include <string_view>

#include "text/json_text.h"

namespace velmar::cli {

using Handler = void (*)(const text::Json& record);

// The handler of `command`; nullptr when the command has none in this build.
Handler find_handler(std::string_view command);

// Runs the handler named by record["cmd"]. A command without a handler fails with
// ValueError "The '<command>' command is not available in this build."
void run_command(const text::Json& record);

}  // namespace velmar::cli
