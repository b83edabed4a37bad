#pragma once
// Reading fields of JSON records: option records, analysis documents, plans, worker requests.
// The one set of readers the engine has; a reader that needs other rules belongs here too.
//
// Failures name the field: a missing required key is an EngineError of kind "KeyError" whose
// message is the key in single quotes ('lufs'); a value of the wrong kind one of kind
// "TypeError" reading "'<key>' must be <what>"; numeric text that does not read as a number one
// of kind "ValueError" reading "could not convert string to float: '<text>'".
//
// Three families of rules, chosen by the caller:
// - required: the key must be there (`require_field`, `require_number_field`);
// - strict with a fallback: a missing or null key takes the fallback, any other value of the
//   wrong kind fails (`number_field`, `text_field`, `flag_field`, the list readers);
// - lenient: a missing key, null or a value of another kind is "absent" and never fails
//   (`optional_number_field`, `number_field_or`, `text_field_or`, `object_field`).
// JSON booleans read as the numbers 0 and 1 wherever a number is read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine_error.h"
#include "text/json_text.h"

namespace velmar::text {

// ---- Finding a field ----------------------------------------------------------------------

// The value under `key`, or nullptr when `record` is no object or lacks the key.
const Json* find_field(const Json& record, std::string_view key);

// The same, and nullptr for null too: the value a caller has to read.
const Json* given_field(const Json& record, std::string_view key);

// The value under `key`: KeyError when `record` lacks it, TypeError when `record` is no object.
const Json& require_field(const Json& record, std::string_view key);

// The object under `key`, or nullptr when it is missing or no object.
const Json* object_field(const Json& record, std::string_view key);

// ---- Reading one value ----------------------------------------------------------------------

// A number, or a boolean as 0 or 1; absent for anything else.
std::optional<double> number_value(const Json& value);

// Truth as the records' writers mean it: false, null, 0, "" and empty lists and objects are
// false, everything else true.
bool truth_value(const Json& value);

// A number from a number, a boolean or numeric text (read with parse_float_text: ValueError
// when the text is no number); TypeError "'<key>' must be a number, not <JSON type>" for
// anything else.
double number_or_text_value(const Json& value, std::string_view key);

// A number as a float conversion reads it: numbers, booleans and numeric text; ValueError
// "could not convert null|an array|an object to float" for the rest.
double float_value(const Json& value);

// The JSON type name of `value` as messages give it ("null", "string", "array", ...).
std::string json_type_name(const Json& value);

// The TypeError of a field whose value is of the wrong kind: "'<key>' must be <what>".
EngineError field_type_error(std::string_view key, std::string_view what);

// ---- Required fields --------------------------------------------------------------------------

// The number under `key` (KeyError when missing, TypeError "'<key>' must be a number").
double require_number_field(const Json& record, std::string_view key);

// ---- Strict fields with a fallback ---------------------------------------------------------------

// A number; a missing or null key gives `fallback`, anything but a number or boolean fails.
double number_field(const Json& record, std::string_view key, double fallback);
// A number, or absent when the key is missing or null; anything but a number or boolean fails.
std::optional<double> strict_number_field(const Json& record, std::string_view key);
// The truth of the value (`truth_value`); a missing or null key gives `fallback`.
bool flag_field(const Json& record, std::string_view key, bool fallback);
// Text; a missing or null key gives `fallback`, anything but text fails.
std::string text_field(const Json& record, std::string_view key, std::string_view fallback = {});
// Text, or absent when the key is missing or null; anything but text fails.
std::optional<std::string> strict_text_field(const Json& record, std::string_view key);
// A list of numbers or of words; a missing or null key gives an empty list, anything but a list
// of that kind fails.
std::vector<double> number_list_field(const Json& record, std::string_view key);
std::vector<std::string> text_list_field(const Json& record, std::string_view key);

// ---- Lenient fields ----------------------------------------------------------------------------

// The number under `key` (`number_value`), or absent; never fails, also when `record` is no
// object.
std::optional<double> optional_number_field(const Json& record, std::string_view key);
// The same with a fallback for absent.
double number_field_or(const Json& record, std::string_view key, double fallback);
// Non-empty text under `key`, else `fallback` (also for empty text and other kinds).
std::string text_field_or(const Json& record, std::string_view key, std::string_view fallback);

// ---- Option records -------------------------------------------------------------------------
// A command's option record holds every option of the command (KeyError for one it lacks).
// Command-line records hold each option in its declared type; worker requests pass their values
// as JSON gave them, so numbers are also read from booleans and numeric text.

// The option's number (number_or_text_value).
double option_number(const Json& options, std::string_view key);
// The same, or absent for null.
std::optional<double> option_number_or_absent(const Json& options, std::string_view key);
// A 0/1 switch, an on/off pair or a whole-number option read as "not 0"; booleans as they are.
bool option_switch(const Json& options, std::string_view key);
// A text option; null reads as empty text, anything else but text fails.
std::string option_text(const Json& options, std::string_view key);

// ---- Kinds of a request value ----------------------------------------------------------------

// The JSON kind a field of a request must have. The one place that says which JSON values
// count as each kind.
enum class FieldKind {
    Number,   // an integer or a float
    Integer,  // an integer, or a float with a whole value (24.0) within the 64-bit integers
    Switch,   // a 0/1 option: an integer, a whole-valued float, or true or false (1 and 0)
    Text,     // a string
    Boolean,  // true or false
};

bool has_field_kind(const Json& value, FieldKind kind);
// "a number", "an integer", "an integer or true or false", "a string", "true or false".
std::string_view field_kind_words(FieldKind kind);

}  // namespace velmar::text
