#include "restore/centred_median.h"

#include <algorithm>

namespace velmar::restore {

std::vector<double> centred_running_median(std::span<const double> x, std::size_t window) {
    const std::size_t n = x.size();
    std::vector<double> y(n);
    if (n == 0) return y;
    const std::size_t w = std::max<std::size_t>(window, 1);
    const auto before = static_cast<std::ptrdiff_t>(w / 2);
    const auto last = static_cast<std::ptrdiff_t>(n) - 1;
    const auto at = [&](std::ptrdiff_t i) { return x[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, last))]; };

    // The window of output 0, sorted; each step replaces its oldest value by the next one.
    std::vector<double> sorted(w);
    for (std::size_t k = 0; k < w; ++k) sorted[k] = at(static_cast<std::ptrdiff_t>(k) - before);
    std::sort(sorted.begin(), sorted.end());
    const auto median = [&] {
        return w % 2 == 1 ? sorted[w / 2] : 0.5 * (sorted[w / 2 - 1] + sorted[w / 2]);
    };

    y[0] = median();
    for (std::size_t i = 1; i < n; ++i) {
        const auto pos = static_cast<std::ptrdiff_t>(i);
        const double old_value = at(pos - 1 - before);
        const double new_value = at(pos - before + static_cast<std::ptrdiff_t>(w) - 1);
        if (old_value != new_value) {
            const auto begin = sorted.begin();
            const auto p = std::lower_bound(begin, sorted.end(), old_value);
            if (new_value > old_value) {
                const auto q = std::lower_bound(p + 1, sorted.end(), new_value);
                std::move(p + 1, q, p);
                *(q - 1) = new_value;
            } else {
                const auto q = std::upper_bound(begin, p, new_value);
                std::move_backward(q, p, p + 1);
                *q = new_value;
            }
        }
        y[i] = median();
    }
    return y;
}

}  // namespace velmar::restore
