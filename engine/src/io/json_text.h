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
// than kMaxJsonDepth. Failures are EngineError of kind "JSONDecodeError".
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmar::io {

using Json = nlohmann::ordered_json;

enum class NonFinitePolicy {
    Write,   // NaN, Infinity, -Infinity written as bare tokens
    Refuse,  // any non-finite number fails the document with ValueError
};

inline constexpr int kMaxJsonDepth = 512;

std::string dump_json(const Json& document, NonFinitePolicy policy, int indent = -1);

Json parse_json(std::string_view text);

}  // namespace velmar::io
