#include "text/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/engine_error.h"
#include "text/float_text.h"

namespace velmar::text {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// The binary subtype that marks an exact integer's text.
constexpr std::uint64_t EXACT_INTEGER_SUBTYPE = 0x7e;

// Length of the well-formed UTF-8 sequence (RFC 3629: no overlongs, no surrogates, nothing
// above U+10FFFF) that starts at s[i], with its code point; 0 when s[i] starts none.
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t& code_point) noexcept {
    const auto byte = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(s[k]); };
    const unsigned b0 = byte(i);
    if (b0 < 0x80) {
        code_point = b0;
        return 1;
    }
    std::size_t length = 0;
    unsigned lo = 0x80, hi = 0xbf;  // allowed range of the second byte
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        length = 2;
        code_point = b0 & 0x1f;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        length = 3;
        code_point = b0 & 0x0f;
        if (b0 == 0xe0) lo = 0xa0;
        if (b0 == 0xed) hi = 0x9f;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        length = 4;
        code_point = b0 & 0x07;
        if (b0 == 0xf0) lo = 0x90;
        if (b0 == 0xf4) hi = 0x8f;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned b = byte(i + k);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xbf)) return 0;
        code_point = (code_point << 6) | (b & 0x3f);
    }
    return length;
}

void append_u_escape(std::string& out, unsigned unit) {
    out += "\\u";
    out += HEX_DIGITS[(unit >> 12) & 0xf];
    out += HEX_DIGITS[(unit >> 8) & 0xf];
    out += HEX_DIGITS[(unit >> 4) & 0xf];
    out += HEX_DIGITS[unit & 0xf];
}

// Appends `s` quoted and escaped; false when a byte of it starts no well-formed UTF-8 sequence
// (written as its \udcXX escape). Runs of characters that need no escape go in whole.
bool append_string(std::string& out, std::string_view s) {
    bool well_formed = true;
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t run = i;
        while (i < s.size()) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') break;
            ++i;
        }
        out.append(s, run, i - run);
        if (i == s.size()) break;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            default: break;
        }
        char32_t cp = 0;
        const std::size_t length = utf8_sequence(s, i, cp);
        if (length == 0) {
            append_u_escape(out, 0xdc00u + c);  // undecodable byte, as a lone low surrogate
            well_formed = false;
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            const unsigned v = static_cast<unsigned>(cp) - 0x10000u;
            append_u_escape(out, 0xd800u + (v >> 10));
            append_u_escape(out, 0xdc00u + (v & 0x3ffu));
        } else {
            append_u_escape(out, static_cast<unsigned>(cp));
        }
        i += length;
    }
    out += '"';
    return well_formed;
}

void append_finite_float(std::string& out, double value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
    // text is [-]d[.ddd]e(+|-)xx: the shortest round-trip digits and the decimal exponent.
    std::size_t pos = 0;
    if (text[pos] == '-') {
        out += '-';
        ++pos;
    }
    const std::size_t e_pos = text.find('e', pos);
    char digit_buf[32];
    std::size_t n = 0;
    for (std::size_t k = pos; k < e_pos; ++k) {
        if (text[k] != '.') digit_buf[n++] = text[k];
    }
    const std::string_view digits(digit_buf, n);
    int exponent = 0;
    std::from_chars(text.data() + e_pos + (text[e_pos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        char exp_buf[8];
        const auto exp_end = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, magnitude).ptr;
        out.append(exp_buf, exp_end);
        return;
    }
    const long point = exponent + 1;  // digits before the decimal point
    const long count = static_cast<long>(n);
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
        out += ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
}

class Writer {
public:
    Writer(NonFinitePolicy policy, int indent) : policy_(policy), indent_(indent) {}

    void write(const Json& value, int level) {
        switch (value.type()) {
            case Json::value_t::null: out_ += "null"; return;
            case Json::value_t::boolean: out_ += value.get<bool>() ? "true" : "false"; return;
            case Json::value_t::number_integer: append_integer(value.get<std::int64_t>()); return;
            case Json::value_t::number_unsigned: append_integer(value.get<std::uint64_t>()); return;
            case Json::value_t::number_float: write_float(value.get<double>()); return;
            case Json::value_t::string: append_string(out_, value.get_ref<const std::string&>()); return;
            case Json::value_t::array: {
                if (value.empty()) {
                    out_ += "[]";
                    return;
                }
                out_ += '[';
                bool first = true;
                for (const Json& item : value) {
                    separate(first, level + 1);
                    write(item, level + 1);
                }
                close(level);
                out_ += ']';
                return;
            }
            case Json::value_t::object: {
                if (value.empty()) {
                    out_ += "{}";
                    return;
                }
                out_ += '{';
                bool first = true;
                for (const auto& [key, item] : value.items()) {
                    separate(first, level + 1);
                    append_string(out_, key);
                    out_ += ": ";
                    write(item, level + 1);
                }
                close(level);
                out_ += '}';
                return;
            }
            case Json::value_t::binary:
                if (is_exact_integer(value)) {
                    const auto& digits = value.get_binary();
                    out_.append(digits.begin(), digits.end());
                    return;
                }
                break;
            case Json::value_t::discarded:
                break;
        }
        throw EngineError("TypeError", "Object of type bytes is not JSON serializable");
    }

    std::string take() { return std::move(out_); }

private:
    template <class Integer>
    void append_integer(Integer v) {
        char buf[24];
        out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    }

    void write_float(double v) {
        if (std::isfinite(v)) {
            append_finite_float(out_, v);
            return;
        }
        if (policy_ == NonFinitePolicy::Refuse) {
            throw value_error("Out of range float values are not JSON compliant");
        }
        out_ += std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
    }

    // Before an item: the item separator (not before the first), and in the indented
    // layout a line break with the item's indentation.
    void separate(bool& first, int item_level) {
        if (indent_ < 0) {
            if (!first) out_ += ", ";
        } else {
            if (!first) out_ += ',';
            newline(item_level);
        }
        first = false;
    }

    void close(int level) {
        if (indent_ >= 0) newline(level);
    }

    void newline(int level) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(indent_) * static_cast<std::size_t>(level), ' ');
    }

    NonFinitePolicy policy_;
    int indent_;
    std::string out_;
};

// ---------------------------------------------------------------------------------------
// Reader

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Recursive descent over the bytes of the text. Positions are byte offsets internally and
// are converted to character counts only for a failure message.
class Parser {
public:
    Parser(std::string_view text, LargeIntegers large) : s_(text), large_(large) {}

    Json parse_document() {
        if (s_.substr(0, 3) == "\xef\xbb\xbf") fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", 0);
        std::size_t idx = skip_ws(0);
        std::size_t end = 0;
        Json value = scan(idx, end, 0);
        end = skip_ws(end);
        if (end != s_.size()) fail("Extra data", end);
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what, std::size_t byte_pos) const {
        // Line, column and offset in characters; an undecodable byte counts as one character.
        std::size_t chars = 0, line = 1, line_start_chars = 0;
        std::size_t i = 0;
        while (i < byte_pos && i < s_.size()) {
            char32_t cp = 0;
            std::size_t length = utf8_sequence(s_, i, cp);
            if (length == 0) length = 1;
            if (s_[i] == '\n') {
                ++line;
                line_start_chars = chars + 1;
            }
            ++chars;
            i += length;
        }
        const std::size_t column = chars - line_start_chars + 1;
        throw EngineError("JSONDecodeError", what + ": line " + std::to_string(line) + " column " +
                                                 std::to_string(column) + " (char " +
                                                 std::to_string(chars) + ")");
    }

    std::size_t skip_ws(std::size_t i) const {
        while (i < s_.size() && is_ws(s_[i])) ++i;
        return i;
    }

    bool matches(std::size_t i, std::string_view word) const { return s_.substr(i, word.size()) == word; }

    // One value starting exactly at idx; end receives the offset just past it.
    Json scan(std::size_t idx, std::size_t& end, int depth) {
        if (idx >= s_.size()) fail("Expecting value", idx);
        switch (s_[idx]) {
            case '"': return Json(scan_string(idx + 1, end));
            case '{': return scan_object(idx, end, depth + 1);
            case '[': return scan_array(idx, end, depth + 1);
            case 'n':
                if (matches(idx, "null")) return end = idx + 4, Json(nullptr);
                break;
            case 't':
                if (matches(idx, "true")) return end = idx + 4, Json(true);
                break;
            case 'f':
                if (matches(idx, "false")) return end = idx + 5, Json(false);
                break;
            case 'N':
                if (matches(idx, "NaN")) return end = idx + 3, Json(std::nan(""));
                break;
            case 'I':
                if (matches(idx, "Infinity")) return end = idx + 8, Json(HUGE_VAL);
                break;
            case '-':
                if (matches(idx, "-Infinity")) return end = idx + 9, Json(-HUGE_VAL);
                break;
            default: break;
        }
        return scan_number(idx, end);
    }

    Json scan_number(std::size_t start, std::size_t& end) {
        const std::size_t n = s_.size();
        std::size_t idx = start;
        if (s_[idx] == '-') {
            ++idx;
            if (idx >= n) fail("Expecting value", start);
        }
        if (s_[idx] >= '1' && s_[idx] <= '9') {
            ++idx;
            while (idx < n && is_digit(s_[idx])) ++idx;
        } else if (s_[idx] == '0') {
            ++idx;
        } else {
            fail("Expecting value", start);
        }
        bool is_float = false;
        if (idx + 1 < n && s_[idx] == '.' && is_digit(s_[idx + 1])) {
            is_float = true;
            idx += 2;
            while (idx < n && is_digit(s_[idx])) ++idx;
        }
        if (idx + 1 < n && (s_[idx] == 'e' || s_[idx] == 'E')) {
            const std::size_t e_start = idx;
            ++idx;
            if (idx + 1 < n && (s_[idx] == '-' || s_[idx] == '+')) ++idx;
            const std::size_t digits_start = idx;
            while (idx < n && is_digit(s_[idx])) ++idx;
            if (idx > digits_start) {
                is_float = true;
            } else {
                idx = e_start;
            }
        }
        end = idx;
        const char* first = s_.data() + start;
        const char* last = s_.data() + idx;
        if (!is_float) {
            std::int64_t as_signed = 0;
            auto r = std::from_chars(first, last, as_signed);
            if (r.ec == std::errc() && r.ptr == last) return Json(as_signed);
            if (*first != '-') {
                std::uint64_t as_unsigned = 0;
                r = std::from_chars(first, last, as_unsigned);
                if (r.ec == std::errc() && r.ptr == last) return Json(as_unsigned);
            }
            if (large_ == LargeIntegers::Exact) {
                return Json::binary(std::vector<std::uint8_t>(first, last), EXACT_INTEGER_SUBTYPE);
            }
        }
        // The grammar above has been checked, so the text always converts: correctly rounded,
        // overflow to +-inf and underflow to +-0 or a subnormal.
        return Json(*parse_float_text(std::string_view(first, static_cast<std::size_t>(last - first))));
    }

    // Four hex digits at i, or -1.
    long hex4(std::size_t i) const {
        long value = 0;
        for (std::size_t k = i; k < i + 4; ++k) {
            const char c = s_[k];
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return -1;
            }
            value = value * 16 + digit;
        }
        return value;
    }

    // The string whose body starts at idx (just past the opening quote).
    std::string scan_string(std::size_t idx, std::size_t& end) {
        const std::size_t begin = idx - 1;
        const std::size_t n = s_.size();
        std::string out;
        std::size_t i = idx;
        while (true) {
            std::size_t chunk = i;
            while (chunk < n && s_[chunk] != '"' && s_[chunk] != '\\') {
                if (static_cast<unsigned char>(s_[chunk]) <= 0x1f) fail("Invalid control character at", chunk);
                ++chunk;
            }
            if (chunk >= n) fail("Unterminated string starting at", begin);
            out.append(s_.data() + i, chunk - i);
            if (s_[chunk] == '"') {
                end = chunk + 1;
                return out;
            }
            // Backslash at `chunk`.
            std::size_t next = chunk + 1;
            if (next >= n) fail("Unterminated string starting at", begin);
            const char esc = s_[next];
            if (esc != 'u') {
                char decoded = 0;
                switch (esc) {
                    case '"': decoded = '"'; break;
                    case '\\': decoded = '\\'; break;
                    case '/': decoded = '/'; break;
                    case 'b': decoded = '\b'; break;
                    case 'f': decoded = '\f'; break;
                    case 'n': decoded = '\n'; break;
                    case 'r': decoded = '\r'; break;
                    case 't': decoded = '\t'; break;
                    default: fail("Invalid \\escape", chunk);
                }
                out += decoded;
                i = next + 1;
                continue;
            }
            // \uXXXX at `next` ('u'); a closing quote must still be able to follow.
            if (next + 5 >= n) fail("Invalid \\uXXXX escape", next);
            const long unit = hex4(next + 1);
            if (unit < 0) fail("Invalid \\uXXXX escape", next);
            i = next + 5;
            char32_t cp = static_cast<char32_t>(unit);
            if (unit >= 0xd800 && unit <= 0xdbff && i + 6 < n && s_[i] == '\\' && s_[i + 1] == 'u') {
                const long low = hex4(i + 2);
                if (low < 0) fail("Invalid \\uXXXX escape", i + 1);
                if (low >= 0xdc00 && low <= 0xdfff) {
                    cp = 0x10000 + ((static_cast<char32_t>(unit - 0xd800) << 10) |
                                    static_cast<char32_t>(low - 0xdc00));
                    i += 6;
                }
            }
            if (cp >= 0xdc80 && cp <= 0xdcff) {
                out += static_cast<char>(cp - 0xdc00);  // an escaped undecodable byte
            } else if (cp >= 0xd800 && cp <= 0xdfff) {
                append_utf8(out, 0xfffd);
            } else {
                append_utf8(out, cp);
            }
        }
    }

    void check_depth(int depth, std::size_t idx) const {
        if (depth > MAX_JSON_DEPTH) {
            fail("Nesting deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels", idx);
        }
    }

    Json scan_array(std::size_t open, std::size_t& end, int depth) {
        check_depth(depth, open);
        Json result = Json::array();
        auto& items = result.get_ref<Json::array_t&>();
        std::size_t idx = skip_ws(open + 1);
        if (idx >= s_.size() || s_[idx] != ']') {
            while (true) {
                std::size_t next = 0;
                items.push_back(scan(idx, next, depth));
                idx = skip_ws(next);
                if (idx < s_.size() && s_[idx] == ']') break;
                if (idx >= s_.size() || s_[idx] != ',') fail("Expecting ',' delimiter", idx);
                idx = skip_ws(idx + 1);
            }
        }
        end = idx + 1;
        return result;
    }

    Json scan_object(std::size_t open, std::size_t& end, int depth) {
        check_depth(depth, open);
        std::vector<std::pair<std::string, Json>> members;
        std::unordered_map<std::string, std::size_t> index;  // used once an object grows large
        constexpr std::size_t LINEAR_SEARCH_LIMIT = 16;
        std::size_t idx = skip_ws(open + 1);
        if (idx >= s_.size() || s_[idx] != '}') {
            while (true) {
                if (idx >= s_.size() || s_[idx] != '"') {
                    fail("Expecting property name enclosed in double quotes", idx);
                }
                std::size_t next = 0;
                std::string key = scan_string(idx + 1, next);
                idx = skip_ws(next);
                if (idx >= s_.size() || s_[idx] != ':') fail("Expecting ':' delimiter", idx);
                idx = skip_ws(idx + 1);
                Json value = scan(idx, next, depth);

                // A repeated key keeps its first position and takes the last value.
                std::size_t found = members.size();
                if (members.size() <= LINEAR_SEARCH_LIMIT) {
                    for (std::size_t k = 0; k < members.size(); ++k) {
                        if (members[k].first == key) {
                            found = k;
                            break;
                        }
                    }
                } else {
                    if (index.empty()) {
                        for (std::size_t k = 0; k < members.size(); ++k) index.emplace(members[k].first, k);
                    }
                    const auto it = index.find(key);
                    if (it != index.end()) found = it->second;
                }
                if (found < members.size()) {
                    members[found].second = std::move(value);
                } else {
                    if (!index.empty()) index.emplace(key, members.size());
                    members.emplace_back(std::move(key), std::move(value));
                }

                idx = skip_ws(next);
                if (idx < s_.size() && s_[idx] == '}') break;
                if (idx >= s_.size() || s_[idx] != ',') fail("Expecting ',' delimiter", idx);
                idx = skip_ws(idx + 1);
            }
        }
        end = idx + 1;
        Json result = Json::object();
        // Keys are already unique: append directly instead of the map's per-key search.
        auto& storage = static_cast<Json::object_t::Container&>(result.get_ref<Json::object_t&>());
        storage.reserve(members.size());
        for (auto& [key, value] : members) storage.emplace_back(std::move(key), std::move(value));
        return result;
    }

    std::string_view s_;
    LargeIntegers large_;
};

}  // namespace

std::string dump_json(const Json& document, NonFinitePolicy policy, int indent) {
    Writer writer(policy, indent);
    writer.write(document, 0);
    return writer.take();
}

bool append_utf8_json_string(std::string& out, std::string_view s) {
    const std::size_t start = out.size();
    if (append_string(out, s)) return true;
    out.resize(start);
    return false;
}

std::string float_repr(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string out;
    append_finite_float(out, value);
    return out;
}

Json parse_json(std::string_view text, LargeIntegers large) { return Parser(text, large).parse_document(); }

bool is_exact_integer(const Json& value) {
    if (!value.is_binary()) return false;
    const auto& bytes = value.get_binary();
    return bytes.has_subtype() && bytes.subtype() == EXACT_INTEGER_SUBTYPE;
}

void exact_integers_as_floats(Json& value) {
    if (is_exact_integer(value)) {
        // The digits round as the reader rounds a large integer it does not keep exact.
        const auto& bytes = value.get_binary();
        const std::string digits(bytes.begin(), bytes.end());
        value = Json(*parse_float_text(digits));
    } else if (value.is_array() || value.is_object()) {
        for (Json& item : value) exact_integers_as_floats(item);
    }
}

bool holds_only_utf8(const Json& value) {
    const auto valid = [](std::string_view s) {
        char32_t code_point = 0;
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t length = utf8_sequence(s, i, code_point);
            if (length == 0) return false;
            i += length;
        }
        return true;
    };
    if (value.is_string()) return valid(value.get_ref<const std::string&>());
    if (value.is_array()) {
        for (const Json& item : value) {
            if (!holds_only_utf8(item)) return false;
        }
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!valid(it.key()) || !holds_only_utf8(it.value())) return false;
        }
    }
    return true;
}

}  // namespace velmar::text
