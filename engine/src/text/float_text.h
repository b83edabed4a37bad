#pragma once
// Decimal text to double: the one reader of a float written as text, for command-line values,
// JSON numbers and numbers that arrive as text in records.
#include <optional>
#include <string_view>

namespace velmar::text {

// The double a decimal conversion gives for `text`: blanks (space, tab, newline, vertical tab,
// form feed, carriage return) around the number are ignored; an optional sign, digits with an
// optional point, an optional exponent; "nan", "inf" and "infinity" in any case, signed or not.
// Correctly rounded and independent of the process locale; a magnitude too large for a double
// reads as an infinity, one too small as 0 or a subnormal. std::nullopt for empty or blank
// text, hexadecimal, anything left over after the number, or no number at all.
std::optional<double> parse_float_text(std::string_view text);

}  // namespace velmar::text
