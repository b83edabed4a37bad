#include "text/decimal_rounding.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace velmar::text {

namespace {

// Large enough for any finite double in fixed notation with up to 17 decimals.
constexpr std::size_t FIXED_BUFFER_SIZE = 400;

}  // namespace

double round_decimals(double x, int decimals) {
    if (!std::isfinite(x)) {
        return x;
    }
    // to_chars with a precision rounds the exact binary value, ties to even.
    std::array<char, FIXED_BUFFER_SIZE> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x,
                                       std::chars_format::fixed, decimals);
    double result = 0.0;
    std::from_chars(buffer.data(), written.ptr, result, std::chars_format::fixed);
    return result;
}

std::string fixed_text(double x, int decimals, bool force_sign) {
    std::array<char, FIXED_BUFFER_SIZE> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x,
                                       std::chars_format::fixed, decimals);
    std::string text(buffer.data(), written.ptr);
    if (force_sign && !text.empty() && text.front() != '-') {
        text.insert(text.begin(), '+');
    }
    return text;
}

}  // namespace velmar::text
