#include "master/decimal_rounding.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace velmar::master {

namespace {

// Large enough for any finite double in fixed notation with up to 17 decimals.
constexpr std::size_t kFixedBufferSize = 400;

}  // namespace

std::string fixed_text(double x, int decimals, bool force_sign) {
    std::array<char, kFixedBufferSize> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x,
                                       std::chars_format::fixed, decimals);
    std::string text(buffer.data(), written.ptr);
    if (force_sign && !text.empty() && text.front() != '-') {
        text.insert(text.begin(), '+');
    }
    return text;
}

}  // namespace velmar::master
