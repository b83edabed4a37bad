#include "dsp/gcc_phat.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/fft.h"

namespace velmar::dsp {

DelayEstimate gcc_phat(std::span<const double> a, std::span<const double> b, std::size_t max_lag) {
    std::size_t n = 1;
    while (n < a.size() + b.size()) n *= 2;
    const RealFft fft(n);
    FftRealVector signal(n, 0.0);
    FftComplexVector spectrum_a(fft.bins()), spectrum_b(fft.bins());
    std::copy(a.begin(), a.end(), signal.begin());
    fft.forward(signal, spectrum_a);
    std::fill(signal.begin(), signal.end(), 0.0);
    std::copy(b.begin(), b.end(), signal.begin());
    fft.forward(signal, spectrum_b);
    for (std::size_t k = 0; k < fft.bins(); ++k) {
        const Complex r = spectrum_a[k] * std::conj(spectrum_b[k]);
        spectrum_a[k] = r / (std::abs(r) + 1e-12);
    }
    FftRealVector c(n);
    fft.inverse_destroying(spectrum_a, c);
    const double scale = 1.0 / static_cast<double>(n);  // the inverse is unnormalised

    // Window position i stands for the shift i - lags: the last `lags` values of c, then its
    // first lags + 1.
    const std::size_t lags = std::min(max_lag, (n - 1) / 2);
    const std::size_t width = 2 * lags + 1;
    const auto at = [&](std::size_t i) {
        const std::size_t index = i < lags ? n - lags + i : i - lags;
        return c[index] * scale;
    };
    std::size_t peak = 0;
    double best = -1.0;
    for (std::size_t i = 0; i < width; ++i) {
        const double v = std::abs(at(i));
        if (v > best) {
            best = v;
            peak = i;
        }
    }
    const double height = at(peak);
    double offset = 0.0;
    if (peak > 0 && peak + 1 < width) {
        const double sign = height > 0.0 ? 1.0 : (height < 0.0 ? -1.0 : 0.0);
        const double y0 = at(peak - 1) * sign, y1 = at(peak) * sign, y2 = at(peak + 1) * sign;
        const double denominator = y0 - 2.0 * y1 + y2;
        if (std::abs(denominator) > 1e-20) offset = 0.5 * (y0 - y2) / denominator;
    }
    const double shift = static_cast<double>(peak) - static_cast<double>(lags);
    return {-(shift + offset), height};
}

}  // namespace velmar::dsp
