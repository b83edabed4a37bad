#pragma once
// JSON documents in the engine's exact text form.
//
// Writing: one line, keys in insertion order, ", " and ": " separators, every non-ASCII
// character as a lowercase \uXXXX escape (surrogate pairs above U+FFFF), ints and floats
// kept apart (44100 vs 44100.0), floats as the shortest text that reads back to the same
// double laid out by decimal exponent (1e-05, 0.0001, 100000.0, 1.5e+16, -0.0).
// With indent >= 0 the document is laid out over several lines with that many blanks per level.
//
// Reading: keeps key order and int vs float, accepts NaN / Infinity / -Infinity, keeps the
// first position and the last value of a duplicate key, and refuses documents nested deeper
// than MAX_JSON_DEPTH. Failures are EngineError of kind "JSONDecodeError".
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmar::text {

using Json = nlohmann::ordered_json;

enum class NonFinitePolicy {
    Write,   // NaN, Infinity, -Infinity written as bare tokens
    Refuse,  // any non-finite number fails the document with ValueError
};

inline constexpr int MAX_JSON_DEPTH = 512;

// The document as text (no trailing newline). Policy Refuse throws ValueError "Out of range
// float values are not JSON compliant" when any number is NaN or infinite. Strings are taken
// as UTF-8; a byte that does not belong to a valid UTF-8 sequence (file names may carry
// such bytes) is written as the lone surrogate escape \udcXX of that byte.
std::string dump_json(const Json& document, NonFinitePolicy policy, int indent = -1);

// `s` as dump_json writes a string, appended to `out`; false, with `out` as it was, when `s` is
// not well-formed UTF-8 (which dump_json writes with \udcXX escapes instead).
bool append_utf8_json_string(std::string& out, std::string_view s);

// The shortest text that reads back to the same double, laid out as a JSON float is
// (0.5, -14.0, 1e-05, 1.5e+16); non-finite values as nan, inf and -inf. For numbers in
// messages and log lines.
std::string float_repr(double value);

// How the reader keeps an integer written without fraction or exponent that fits neither
// int64 nor uint64.
enum class LargeIntegers {
    AsFloat,  // the nearest double (number_float)
    Exact,    // its digits, as an exact integer (see is_exact_integer), written back unchanged
};

// Parses one JSON document (surrounding white space allowed). Integers that fit int64 are
// number_integer, larger ones number_unsigned when they fit uint64, else as `large` says;
// anything with a fraction or exponent is number_float. A \udc80..\udcff escape that is not
// part of a surrogate pair becomes that single raw byte (the inverse of the writer's escape
// for undecodable bytes); any other lone surrogate escape becomes U+FFFD. Failure messages
// read "<what>: line L column C (char N)", positions counted in characters.
Json parse_json(std::string_view text, LargeIntegers large = LargeIntegers::AsFloat);

// An integer beyond 64 bits that the reader kept exact: a binary value of its own subtype
// holding the integer's text ("-" and digits), which the writer writes back as that number.
// No other reading of JSON text gives a binary value.
bool is_exact_integer(const Json& value);

// `value` with every exact integer in it replaced by the nearest double, as the reader
// gives with LargeIntegers::AsFloat.
void exact_integers_as_floats(Json& value);

// True when every string and key in `value` is well-formed UTF-8 (the reader keeps a \udcXX
// escape as the raw byte, so a parsed document can hold bytes that are not).
bool holds_only_utf8(const Json& value);

}  // namespace velmar::text
