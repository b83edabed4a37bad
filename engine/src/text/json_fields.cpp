#include "text/json_fields.h"

#include <cmath>

#include "core/engine_error.h"
#include "text/float_text.h"

namespace velmar::text {
namespace {

std::string json_fields_quoted(std::string_view key) {
    std::string quoted(1, '\'');
    quoted.append(key);
    quoted.push_back('\'');
    return quoted;
}

}  // namespace

EngineError field_type_error(std::string_view key, std::string_view what) {
    return EngineError("TypeError", json_fields_quoted(key) + " must be " + std::string(what));
}

const Json* find_field(const Json& record, std::string_view key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

const Json* given_field(const Json& record, std::string_view key) {
    const Json* value = find_field(record, key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

const Json& require_field(const Json& record, std::string_view key) {
    if (!record.is_object()) {
        throw EngineError("TypeError", "expected an object holding " + json_fields_quoted(key));
    }
    const auto it = record.find(key);
    if (it == record.end()) throw EngineError("KeyError", json_fields_quoted(key));
    return *it;
}

const Json* object_field(const Json& record, std::string_view key) {
    const Json* value = find_field(record, key);
    return value != nullptr && value->is_object() ? value : nullptr;
}

std::optional<double> number_value(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

bool truth_value(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return false;
}

std::string json_type_name(const Json& value) { return value.type_name(); }

namespace {

// Numeric text as a number: ValueError naming the text when it is none.
double json_fields_text_number(const std::string& text) {
    if (const auto number = parse_float_text(text)) return *number;
    throw value_error("could not convert string to float: '" + text + "'");
}

}  // namespace

double number_or_text_value(const Json& value, std::string_view key) {
    if (const auto number = number_value(value)) return *number;
    if (value.is_string()) return json_fields_text_number(value.get_ref<const std::string&>());
    throw field_type_error(key, "a number, not " + json_type_name(value));
}

double float_value(const Json& value) {
    if (const auto number = number_value(value)) return *number;
    if (value.is_string()) return json_fields_text_number(value.get_ref<const std::string&>());
    const char* what = value.is_null() ? "null" : value.is_array() ? "an array" : "an object";
    throw value_error(std::string("could not convert ") + what + " to float");
}

double require_number_field(const Json& record, std::string_view key) {
    const auto number = number_value(require_field(record, key));
    if (!number) throw field_type_error(key, "a number");
    return *number;
}

std::optional<double> strict_number_field(const Json& record, std::string_view key) {
    const Json* value = given_field(record, key);
    if (value == nullptr) return std::nullopt;
    const auto number = number_value(*value);
    if (!number) throw field_type_error(key, "a number");
    return number;
}

double number_field(const Json& record, std::string_view key, double fallback) {
    return strict_number_field(record, key).value_or(fallback);
}

bool flag_field(const Json& record, std::string_view key, bool fallback) {
    const Json* value = given_field(record, key);
    return value == nullptr ? fallback : truth_value(*value);
}

std::optional<std::string> strict_text_field(const Json& record, std::string_view key) {
    const Json* value = given_field(record, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) throw field_type_error(key, "text, not " + json_type_name(*value));
    return value->get<std::string>();
}

std::string text_field(const Json& record, std::string_view key, std::string_view fallback) {
    std::optional<std::string> text = strict_text_field(record, key);
    return text ? std::move(*text) : std::string(fallback);
}

std::vector<double> number_list_field(const Json& record, std::string_view key) {
    std::vector<double> out;
    const Json* value = given_field(record, key);
    if (value == nullptr) return out;
    if (!value->is_array()) throw field_type_error(key, "a list");
    for (const Json& item : *value) {
        const auto number = number_value(item);
        if (!number) throw field_type_error(key, "a list of numbers");
        out.push_back(*number);
    }
    return out;
}

std::vector<std::string> text_list_field(const Json& record, std::string_view key) {
    std::vector<std::string> out;
    const Json* value = given_field(record, key);
    if (value == nullptr) return out;
    if (!value->is_array()) throw field_type_error(key, "a list");
    for (const Json& item : *value) {
        if (!item.is_string()) throw field_type_error(key, "a list of words");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::optional<double> optional_number_field(const Json& record, std::string_view key) {
    const Json* value = find_field(record, key);
    return value == nullptr ? std::nullopt : number_value(*value);
}

double number_field_or(const Json& record, std::string_view key, double fallback) {
    return optional_number_field(record, key).value_or(fallback);
}

std::string text_field_or(const Json& record, std::string_view key, std::string_view fallback) {
    const Json* value = find_field(record, key);
    if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) {
        return std::string(fallback);
    }
    return value->get<std::string>();
}

double option_number(const Json& options, std::string_view key) {
    return number_or_text_value(require_field(options, key), key);
}

std::optional<double> option_number_or_absent(const Json& options, std::string_view key) {
    const Json& value = require_field(options, key);
    if (value.is_null()) return std::nullopt;
    return number_or_text_value(value, key);
}

bool option_switch(const Json& options, std::string_view key) {
    const Json& value = require_field(options, key);
    if (value.is_boolean()) return value.get<bool>();
    return number_or_text_value(value, key) != 0.0;
}

std::string option_text(const Json& options, std::string_view key) {
    const Json& value = require_field(options, key);
    if (value.is_null()) return {};
    if (!value.is_string()) throw field_type_error(key, "text, not " + json_type_name(value));
    return value.get<std::string>();
}

namespace {

// JSON writers give whole numbers as floats too (24.0); a float beyond the 64-bit integers is
// refused, since an integer option reads it as one.
bool json_fields_whole_number(const Json& value) {
    if (value.is_number_integer()) return true;
    if (!value.is_number_float()) return false;
    const double x = value.get<double>();
    constexpr double INTEGER_LIMIT = 9223372036854775808.0;  // 2^63
    return std::isfinite(x) && x == std::trunc(x) && x >= -INTEGER_LIMIT && x < INTEGER_LIMIT;
}

}  // namespace

bool has_field_kind(const Json& value, FieldKind kind) {
    switch (kind) {
        case FieldKind::Number: return value.is_number();
        case FieldKind::Integer: return json_fields_whole_number(value);
        case FieldKind::Switch: return value.is_boolean() || json_fields_whole_number(value);
        case FieldKind::Text: return value.is_string();
        case FieldKind::Boolean: return value.is_boolean();
    }
    return false;
}

std::string_view field_kind_words(FieldKind kind) {
    switch (kind) {
        case FieldKind::Number: return "a number";
        case FieldKind::Integer: return "an integer";
        case FieldKind::Switch: return "an integer or true or false";
        case FieldKind::Text: return "a string";
        case FieldKind::Boolean: return "true or false";
    }
    return "";
}

}  // namespace velmar::text
