#pragma once
// One command line -> one option record.
//
// The record is a JSON object: `cmd`, one field per positional argument and option under its
// destination name in declaration order (ints as integers, floats as floats, texts as strings,
// flags and on/off pairs as booleans, absent values as null), then `intensity` (for `master` and
// `smart-verify` the given value clipped to 0..1 in its own place, for every other command 0.5
// added at the end) and `smart_verify` (true only for `smart-verify`).
//
// Parsing rules: a sub-command is required; options may stand before or after positionals;
// `--opt value` and `--opt=value`; negative numbers are values, but any other token beginning with
// "-" ("-" alone and texts with a blank excepted) is an option, never the value of the option before
// it (write `--opt=-text` for such a value); the last occurrence of an option
// or of an on/off pair wins; long options match exactly (no abbreviations); every occurrence is
// converted to its type before its choices are checked. Floats are read by text::parse_float_text
// (decimal notation, surrounding blanks allowed, no hexadecimal) and NaN or infinities are refused; ints are
// decimal integers (sign and surrounding blanks allowed).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_table.h"
#include "text/json_text.h"

namespace velmar::cli {

struct ParseOutcome {
    enum class Status {
        Record,  // `record` holds the option record
        Help,    // `text` is the help text for standard output (exit status 0)
        Error,   // `text` is the usage summary and the error line for standard error (exit status 2)
    };
    Status status = Status::Error;
    text::Json record;
    std::string text;
};

// `args` are the process arguments after the program name; `program` is the executable's file
// name, used in the usage and error lines. Never throws for bad input (only std::bad_alloc).
ParseOutcome parse_command_line(const std::vector<std::string>& args, std::string_view program);

// The file name of argv[0] ("velmar-engine" when there is none).
std::string program_name(const char* argv0);

// Every option of `command` with its default (null when absent), keyed by destination name in
// declaration order; positionals are not included. Throws std::out_of_range for an unknown command.
text::Json option_defaults(std::string_view command);

// Adds `cmd`, the defaults of every option `record` lacks and `smart_verify`; keeps the values it
// has untouched (no conversion, no choice check, no intensity clipping). For records built from
// worker requests. Throws std::out_of_range for an unknown command.
void fill_defaults(text::Json& record, std::string_view command);

// Clips `intensity` to 0..1 for master and smart-verify; sets it to 0.5 for every other command.
void normalise_intensity(text::Json& record);

// An int value: optional sign and decimal digits, surrounding blanks ignored, within 64 bits.
std::optional<std::int64_t> parse_int_value(std::string_view text);

}  // namespace velmar::cli
