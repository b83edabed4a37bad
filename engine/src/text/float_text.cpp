#include "text/float_text.h"

#include <cstdlib>
#include <string>

#include <locale.h>

namespace velmar::text {
namespace {

constexpr std::string_view BLANKS = " \t\n\v\f\r";

locale_t c_locale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::optional<double> parse_float_text(std::string_view text) {
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = text.find_last_not_of(BLANKS);
    const std::string body(text.substr(first, last - first + 1));
    // strtod also reads hexadecimal floats ("0x1p3"); a decimal conversion does not.
    if (body.find_first_of("xX") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(body.c_str(), &end, c_locale());
    if (end != body.c_str() + body.size()) return std::nullopt;
    return value;
}

}  // namespace velmar::text
