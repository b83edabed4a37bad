#include "ui/kit/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <string>

#include "text/decimal_rounding.h"

namespace velmar::ui::kit {
namespace number_text {

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    int width = 0;
    int precision = -1;  // none given
};

// Pads `digits` (without its sign) to the width, with the sign the flags ask for.
void place(std::string& out, const Spec& spec, bool negative, std::string digits, bool numeric) {
    std::string sign;
    if (negative) sign = "-";
    else if (spec.plus) sign = "+";
    else if (spec.space) sign = " ";
    const int length = int(sign.size() + digits.size());
    const int pad = std::max(0, spec.width - length);
    if (spec.left) {
        out += sign + digits + std::string(std::size_t(pad), ' ');
    } else if (spec.zero && numeric) {
        out += sign + std::string(std::size_t(pad), '0') + digits;
    } else {
        out += std::string(std::size_t(pad), ' ') + sign + digits;
    }
}

// `conversion` is 'f', 'e' or 'g'.
void writeDouble(std::string& out, const Spec& spec, double value, char conversion) {
    const bool negative = std::signbit(value) && !std::isnan(value);
    const double magnitude = std::fabs(value);
    if (!std::isfinite(magnitude)) {
        place(out, spec, negative, std::isnan(magnitude) ? "nan" : "inf", false);
        return;
    }
    const int precision = spec.precision < 0 ? 6 : std::min(spec.precision, 60);
    if (conversion == 'f') {
        place(out, spec, negative, text::fixed_text(magnitude, precision), true);
        return;
    }
    // to_chars with a precision is printf's "%.*e" and "%.*g" in the C locale.
    char digits[128];
    const auto written = std::to_chars(digits, digits + sizeof digits, magnitude,
                                       conversion == 'e' ? std::chars_format::scientific : std::chars_format::general,
                                       precision);
    place(out, spec, negative, std::string(digits, written.ptr), true);
}

void writeInteger(std::string& out, const Spec& spec, long long value) {
    char digits[32];
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    const auto written = std::to_chars(digits, digits + sizeof digits, magnitude);
    place(out, spec, value < 0, std::string(digits, written.ptr), true);
}

void writeUnsigned(std::string& out, const Spec& spec, unsigned long long value) {
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    Spec unsignedSpec = spec;
    unsignedSpec.plus = unsignedSpec.space = false;
    place(out, unsignedSpec, false, std::string(digits, written.ptr), true);
}

}  // namespace number_text

QString printfText(const char* format, ...) {
    using namespace number_text;
    std::string out;
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char* start = p++;
        Spec spec;
        for (;; ++p) {
            if (*p == '-') spec.left = true;
            else if (*p == '+') spec.plus = true;
            else if (*p == ' ') spec.space = true;
            else if (*p == '0') spec.zero = true;
            else break;
        }
        if (*p == '*') {
            const int width = va_arg(args, int);
            spec.left = spec.left || width < 0;
            spec.width = std::min(width < 0 ? -width : width, 1000);
            ++p;
        }
        while (*p >= '0' && *p <= '9') spec.width = std::min(spec.width * 10 + (*p++ - '0'), 1000);
        if (*p == '.') {
            ++p;
            spec.precision = 0;
            if (*p == '*') {
                // A negative precision counts as none given, as in printf.
                const int precision = va_arg(args, int);
                spec.precision = precision < 0 ? -1 : std::min(precision, 1000);
                ++p;
            }
            while (*p >= '0' && *p <= '9') spec.precision = std::min(spec.precision * 10 + (*p++ - '0'), 1000);
        }
        int longs = 0;
        while (*p == 'l' && longs < 2) {
            ++longs;
            ++p;
        }
        switch (*p) {
        case '%': out += '%'; break;
        case 'f':
        case 'e':
        case 'g': writeDouble(out, spec, va_arg(args, double), *p); break;
        case 'd':
        case 'i': {
            const long long value = longs == 2   ? va_arg(args, long long)
                                    : longs == 1 ? va_arg(args, long)
                                                 : va_arg(args, int);
            writeInteger(out, spec, value);
            break;
        }
        case 'u': {
            const unsigned long long value = longs == 2   ? va_arg(args, unsigned long long)
                                             : longs == 1 ? va_arg(args, unsigned long)
                                                          : va_arg(args, unsigned int);
            writeUnsigned(out, spec, value);
            break;
        }
        case 's': {
            const char* text = va_arg(args, const char*);
            Spec textSpec = spec;
            textSpec.plus = textSpec.space = textSpec.zero = false;
            std::string body = text ? text : "";
            if (spec.precision >= 0 && std::size_t(spec.precision) < body.size()) body.resize(std::size_t(spec.precision));
            place(out, textSpec, false, body, false);
            break;
        }
        default:
            // Not a conversion this formatter knows: kept as typed.
            out.append(start, std::size_t(p - start) + (*p ? 1 : 0));
            if (!*p) --p;
            break;
        }
    }
    va_end(args);
    return QString::fromStdString(out);
}

}  // namespace velmar::ui::kit
