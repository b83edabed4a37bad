#pragma once
// The multiband saturator's linear-phase crossover low-passes, one design for the offline
// processor and the live stage: a Blackman-windowed sinc normalised to unity gain at 0 Hz, and
// the precision split's long kernel, which holds a shorter one in its middle so that every
// crossover is centred on the same tap. The designs write into the caller's memory and never
// allocate; the offline processor fills doubles, the live stage floats.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>

namespace velmar::laws {

// The power of two at or above `required`, with `required` held to 512 .. maximum (and the
// result to at most maximum).
inline std::size_t fir_power(double required, std::size_t maximum) {
    const double r = std::max(512.0, std::min(static_cast<double>(maximum), required));
    std::size_t p = 1;
    while (static_cast<double>(p) < r) p <<= 1;
    return std::min(maximum, p);
}

inline constexpr std::size_t SATURATOR_PRECISION_CEILING = 32768;

// Taps of the precision split's kernels: a power of two near 0.1 s, plus one (8193 at 44.1 and
// 48 kHz).
inline std::size_t precision_saturator_length(double fs) { return fir_power(0.1 * fs, SATURATOR_PRECISION_CEILING) + 1; }

// Taps of the windowed sinc inside a precision kernel: about six periods of the crossover,
// never more than the kernel (2049 at 200 Hz and 513 at 3 kHz at 44.1 kHz).
inline std::size_t precision_saturator_support(double fs, double freq_hz) {
    return std::min(precision_saturator_length(fs),
                    fir_power(6.0 * fs / std::max(60.0, freq_hz), SATURATOR_PRECISION_CEILING) + 1);
}

// Windowed-sinc low-pass over all of `taps`: centre c = size / 2, fc = clamp(freq / fs, 1e-5,
// 0.4999), tap n = 2 fc sinc(2 fc (n - c)) times a Blackman window, computed in double and
// stored as T, then divided by the sum of the stored taps (unless it is 0). A float kernel is
// thus summed and divided in float, as the live stage has always done.
template <typename T>
void saturator_lowpass(double fs, double freq_hz, std::span<T> taps) {
    const std::size_t size = taps.size();
    if (size == 0) return;
    const double c = static_cast<double>(size / 2);
    const double fc = std::clamp(freq_hz / fs, 0.00001, 0.4999);
    const double span = static_cast<double>(size - 1);
    T sum = T(0);
    for (std::size_t i = 0; i < size; ++i) {
        const double n = static_cast<double>(i);
        const double u = 2.0 * fc * (n - c);
        const double sinc = u == 0.0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
        // A single tap has no window span; it keeps the window's centre value 1.
        const double window = size == 1 ? 1.0
                                        : 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * n / span) +
                                              0.08 * std::cos(4.0 * std::numbers::pi * n / span);
        taps[i] = static_cast<T>(2.0 * fc * sinc * window);
        sum += taps[i];
    }
    if (sum != T(0)) {
        for (T& v : taps) v /= sum;
    }
}

// The precision split's low-pass: `kernel` must hold precision_saturator_length(fs) taps; it
// is zeroed and a saturator_lowpass of precision_saturator_support(fs, freq) taps is written
// in its middle. False, with nothing written, when the size is wrong.
template <typename T>
bool precision_saturator_lowpass(double fs, double freq_hz, std::span<T> kernel) {
    const std::size_t length = precision_saturator_length(fs);
    if (kernel.size() != length) return false;
    const std::size_t support = precision_saturator_support(fs, freq_hz);
    std::fill(kernel.begin(), kernel.end(), T(0));
    saturator_lowpass(fs, freq_hz, kernel.subspan((length - support) / 2, support));
    return true;
}

}  // namespace velmar::laws
