#pragma once
// The command tree of velmar-engine as data: every sub-command in declaration order with its
// positional arguments and options (type, default, choices, help line). The parser, the usage
// text and the worker's request defaults are all driven by these tables, so an option is
// declared once.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/json_text.h"

namespace velmar::cli {

enum class ArgumentKind {
    Positional,  // a file path, taken as given (required)
    Float,       // decimal number; finite
    Int,         // whole decimal number
    Text,        // string taken as given
    Flag,        // switch without a value; false unless given
    OnOff,       // --name / --no-name pair, the last one given winning
};

struct ArgumentSpec {
    ArgumentKind kind = ArgumentKind::Text;
    // "--trim-start" for options (an on/off pair by its positive form), "input" for positionals.
    std::string name;
    // Field of the option record: the long name without dashes, "-" -> "_" ("--stems" -> "stems_json").
    std::string dest;
    // Value when not given: float, int, string or bool; null = absent (no value).
    text::Json default_value;
    bool required = false;
    // Accepted values after conversion (ints as ints, texts as strings); empty = any.
    std::vector<text::Json> choices;
    std::string help;

    bool is_option() const { return kind != ArgumentKind::Positional; }
    // "--no-dc-remove" for the on/off pair "--dc-remove"; empty for every other kind.
    std::string negative_name() const;
};

struct CommandSpec {
    std::string name;
    std::string help;  // the line beside the name in the usage listing; empty = none
    // How the command's result document treats NaN and infinities.
    text::NonFinitePolicy policy = text::NonFinitePolicy::Write;
    std::vector<ArgumentSpec> arguments;  // declaration order, positionals among the options

    const ArgumentSpec* find_argument(std::string_view name_or_dest) const;
    std::size_t option_count() const;
};

inline constexpr std::string_view PROGRAM_DESCRIPTION = "Automatic mastering engine";

// The 19 sub-commands in declaration order.
const std::vector<CommandSpec>& command_table();

// nullptr when no sub-command has that name.
const CommandSpec* find_command(std::string_view name);

// The arguments shared by `master` and `smart-verify`: INPUT, OUTPUT and the 110 master options
// in declaration order.
const std::vector<ArgumentSpec>& master_arguments();

// Destination name of a long option: "--trim-start" -> "trim_start", "--stems" -> "stems_json".
std::string destination_name(std::string_view long_name);

}  // namespace velmar::cli
