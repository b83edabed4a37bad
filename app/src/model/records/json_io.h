#pragma once
// JSON text of the application's stored records.
//
// Reading is strict standard JSON (no NaN or Infinity tokens, valid UTF-8 only, a number
// too large for a double fails); a repeated key keeps its last value.
//
// Writing is compact (no blanks, no line breaks), keys in the order the value holds them,
// `/` written as `\/`, non-ASCII characters as \u escapes, integers as integers and floating
// point numbers as the shortest text that reads back to the same double (the engine's number
// text). A non-finite number or a text that is not valid UTF-8 anywhere fails the whole
// write: nothing is returned that could not be read back. With `sortedKeys` the keys of
// every object are sorted byte-wise and -0 is written as 0, so the same value always gives
// the same bytes (fingerprints, identities, texts handed to the engine).
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmar::model {

using Json = nlohmann::ordered_json;

// A record (or text) that cannot be read. `path` names where, from the outermost record
// inward ("operation.params.deClick", "levels[3]"); empty for the document itself.
class DecodeError : public std::runtime_error {
public:
    DecodeError(std::string path, std::string reason);

    const std::string& path() const noexcept { return path_; }
    const std::string& reason() const noexcept { return reason_; }

    // The same failure seen from the record that holds it under `key` (or at `[index]`).
    DecodeError within(std::string_view key) const;
    DecodeError atIndex(std::size_t index) const;

private:
    std::string path_;
    std::string reason_;
};

// A value that cannot be written (a non-finite number, text that is not UTF-8).
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WriteOptions {
    bool sortedKeys = false;   // sort keys at every level and write -0 as 0
    bool escapeSlash = true;   // `/` as `\/`, as stored records have it
};

// Parses one JSON document strictly; failures are DecodeError with an empty path.
Json parseJson(std::string_view text);

// The value as compact JSON text; throws EncodeError.
std::string writeJson(const Json& value, const WriteOptions& options = {});

// A short name of the value's JSON kind for messages ("a string", "a number", ...).
std::string jsonKindName(const Json& value);

}  // namespace velmar::model
