#include "dsp/rounding.h"

#include <array>
#include <charconv>
#include <cmath>

namespace velmar::dsp {

double round_decimals(double x, int decimals) {
    if (!std::isfinite(x)) {
        return x;
    }
    // Fixed notation of any finite double with up to 17 decimals fits.
    std::array<char, 400> buffer{};
    // to_chars with a precision rounds the exact binary value, ties to even.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed,
                                       decimals);
    double result = 0.0;
    std::from_chars(buffer.data(), written.ptr, result, std::chars_format::fixed);
    return result;
}

}  // namespace velmar::dsp
