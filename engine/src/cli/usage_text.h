#pragma once
// The usage summary and help text of velmar-engine and its sub-commands, laid out from the
// command tables in the familiar argparse form.
#include <string>
#include <string_view>

#include "cli/option_table.h"

namespace velmar::cli {

// Usage line(s), ending in a newline, of one sub-command (nullptr = the top level).
std::string usage_text(const CommandSpec* command, std::string_view program);

// The full help text: usage, description, positional arguments and options.
std::string help_text(const CommandSpec* command, std::string_view program);

}  // namespace velmar::cli
