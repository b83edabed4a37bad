#include "dsp/fir_design.h"

#include <boost/math/special_functions/bessel.hpp>
#include <cmath>
#include <numbers>

#include "core/engine_error.h"

namespace velmar::dsp {

std::vector<double> kaiser_window(std::size_t n, double beta) {
    if (n == 0) return {};
    if (n == 1) return {1.0};
    std::vector<double> w(n);
    const double m = static_cast<double>(n - 1) / 2.0;
    const double norm = boost::math::cyl_bessel_i(0, beta);
    for (std::size_t i = 0; i < n; ++i) {
        const double r = (static_cast<double>(i) - m) / m;
        w[i] = boost::math::cyl_bessel_i(0, beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
    }
    return w;
}

std::vector<double> kaiser_lowpass(std::size_t taps, double cutoff, double beta) {
    if (taps == 0) throw value_error("FIR filter needs at least one tap");
    if (!(cutoff > 0.0 && cutoff <= 1.0)) throw value_error("FIR cutoff must lie in (0, 1] of the Nyquist frequency");
    const auto w = kaiser_window(taps, beta);
    std::vector<double> h(taps);
    const double centre = static_cast<double>(taps - 1) / 2.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < taps; ++i) {
        const double x = cutoff * (static_cast<double>(i) - centre);
        const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        h[i] = cutoff * sinc * w[i];
        sum += h[i];
    }
    for (double& v : h) v /= sum;
    return h;
}

}  // namespace velmar::dsp
