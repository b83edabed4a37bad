#include "dsp/running_window.h"

#include <algorithm>

namespace velmar::dsp {

std::vector<double> centred_moving_average(std::span<const double> values, std::size_t window_frames) {
    const std::size_t n = values.size();
    std::vector<double> out(n);
    if (n == 0) return out;
    const std::size_t w = std::max<std::size_t>(1, window_frames);
    const std::size_t before = w / 2;
    const std::size_t after = w - 1 - before;
    // Value at a position of the extended sequence (edge frames repeated).
    const auto at = [&](std::ptrdiff_t i) {
        const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(n) - 1;
        return values[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, last))];
    };
    // Running sum of the window, with the count of its non-zero members so that an all-zero
    // window is recognised exactly.
    double sum = 0.0;
    std::size_t nonzero = 0;
    const auto add = [&](double v) {
        sum += v;
        nonzero += (v != 0.0);
    };
    const auto remove = [&](double v) {
        sum -= v;
        nonzero -= (v != 0.0);
    };
    for (std::ptrdiff_t i = -static_cast<std::ptrdiff_t>(before); i <= static_cast<std::ptrdiff_t>(after); ++i) {
        add(at(i));
    }
    const double count = static_cast<double>(w);
    for (std::size_t k = 0; k < n; ++k) {
        if (nonzero == 0) sum = 0.0;
        out[k] = std::max(0.0, sum / count);
        remove(at(static_cast<std::ptrdiff_t>(k) - static_cast<std::ptrdiff_t>(before)));
        add(at(static_cast<std::ptrdiff_t>(k + after + 1)));
    }
    return out;
}

}  // namespace velmar::dsp
