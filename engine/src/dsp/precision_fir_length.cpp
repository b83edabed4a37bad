#include "dsp/precision_fir_length.h"

#include <algorithm>

namespace velmar::dsp {

std::size_t bounded_fir_power(double required, std::size_t maximum) {
    const double r = std::max(512.0, std::min(static_cast<double>(maximum), required));
    std::size_t p = 1;
    while (static_cast<double>(p) < r) p <<= 1;
    return std::min(maximum, p);
}

std::size_t precision_saturator_taps(double fs) { return bounded_fir_power(0.1 * fs, 32768) + 1; }

std::size_t precision_eq_live_taps(double fs) { return bounded_fir_power(0.17 * fs, 32768) + 1; }

}  // namespace velmar::dsp
