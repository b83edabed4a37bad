#include "ui/kit/knob_value_scale.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

namespace velmar::ui::kit {

namespace {

// Blanks and line breaks that typed text may carry at either end: ASCII, and the UTF-8 forms of
// no-break, thin and narrow no-break spaces, next line, line and paragraph separators.
size_t knob_scale_blank_at_start(std::string_view text) {
    static constexpr std::string_view WIDE[] = {"\xC2\xA0", "\xE2\x80\x89", "\xE2\x80\xAF", "\xC2\x85",
                                                 "\xE2\x80\xA8", "\xE2\x80\xA9"};
    if (text.empty()) return 0;
    if (std::string_view(" \t\n\r\v\f").find(text.front()) != std::string_view::npos) return 1;
    for (const std::string_view blank : WIDE) {
        if (text.starts_with(blank)) return blank.size();
    }
    return 0;
}

size_t knob_scale_blank_at_end(std::string_view text) {
    static constexpr std::string_view WIDE[] = {"\xC2\xA0", "\xE2\x80\x89", "\xE2\x80\xAF", "\xC2\x85",
                                                 "\xE2\x80\xA8", "\xE2\x80\xA9"};
    if (text.empty()) return 0;
    if (std::string_view(" \t\n\r\v\f").find(text.back()) != std::string_view::npos) return 1;
    for (const std::string_view blank : WIDE) {
        if (text.ends_with(blank)) return blank.size();
    }
    return 0;
}

std::string_view knob_scale_trim(std::string_view text) {
    for (size_t n = knob_scale_blank_at_start(text); n > 0; n = knob_scale_blank_at_start(text)) text.remove_prefix(n);
    for (size_t n = knob_scale_blank_at_end(text); n > 0; n = knob_scale_blank_at_end(text)) text.remove_suffix(n);
    return text;
}

std::string knob_scale_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

// A decimal number and nothing else: optional sign, digits with an optional point, optional
// exponent. No hexadecimal, no "inf" or "nan" (from_chars would read those), no comma.
std::optional<double> knob_scale_read_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.')) return std::nullopt;
    // from_chars takes a minus but not a plus.
    const std::string_view parsed = text.front() == '+' ? body : text;
    double value = 0.0;
    const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value, std::chars_format::general);
    if (error != std::errc() || end != parsed.data() + parsed.size()) return std::nullopt;
    return value;
}

}  // namespace

KnobValueScale KnobValueScale::linear(double lower, double upper, std::string unit, int decimals) {
    return {lower, upper, std::move(unit), decimals, [lower, upper](double n) { return lower + n * (upper - lower); },
            [lower, upper](double v) { return (v - lower) / (upper - lower); }};
}

KnobValueScale KnobValueScale::logarithmic(double lower, double upper, std::string unit, int decimals) {
    return {lower, upper, std::move(unit), decimals, [lower, upper](double n) { return lower * std::pow(upper / lower, n); },
            [lower, upper](double v) { return std::log(v / lower) / std::log(upper / lower); }};
}

KnobValueScale KnobValueScale::squaredPercent() {
    return {0.0, 100.0, "%", 0, [](double n) { return 100.0 * n * n; }, [](double v) { return std::sqrt(v / 100.0); }};
}

KnobValueScale KnobValueScale::reductionDB(double maxReductionDb) {
    const double x = maxReductionDb;
    return {-x, 0.0, "dB", 1, [x](double n) { return -x * n; }, [x](double v) { return v / -x; }};
}

std::string KnobValueScale::format(double value) {
    // to_chars with a precision is printf's "%.*f" in the C locale, exact ties rounded to even.
    char buffer[400];
    const int precision = value == std::floor(value) ? 0 : 1;
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (error != std::errc()) return {};
    return std::string(buffer, end);
}

std::string KnobValueScale::rangeLabel() const {
    std::string label = format(lower) + "\xE2\x80\x93" + format(upper);
    if (!unit.empty()) label += " " + unit;
    return label;
}

std::optional<double> KnobValueScale::normalized(const std::string& typed) const {
    const std::string lowered = knob_scale_lower(knob_scale_trim(typed));
    static constexpr std::string_view MINUS_SIGN = "\xE2\x88\x92";
    std::string text;
    text.reserve(lowered.size());
    for (size_t at = 0; at < lowered.size();) {
        if (std::string_view(lowered).substr(at, MINUS_SIGN.size()) == MINUS_SIGN) {
            text.push_back('-');
            at += MINUS_SIGN.size();
        } else {
            text.push_back(lowered[at++]);
        }
    }

    double multiplier = 1.0;
    if (unit == "Hz" && text.ends_with("khz")) {
        text.resize(text.size() - 3);
        multiplier = 1000.0;
    } else if (!unit.empty()) {
        const std::string suffix = knob_scale_lower(unit);
        if (text.ends_with(suffix)) text.resize(text.size() - unit.size());
    }
    if (unit == "Q" && text.starts_with('q')) text.erase(0, 1);

    const std::optional<double> number = knob_scale_read_number(knob_scale_trim(text));
    if (!number) return std::nullopt;
    const double value = multiplier * *number;
    if (!std::isfinite(*number) || !std::isfinite(value) || !std::isfinite(lower) || !std::isfinite(upper)) return std::nullopt;
    if (!(lower < upper) || value < lower || value > upper) return std::nullopt;
    const double position = encode(value);
    if (!std::isfinite(position)) return std::nullopt;
    return std::clamp(position, 0.0, 1.0);
}

}  // namespace velmar::ui::kit
