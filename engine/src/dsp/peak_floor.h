#pragma once
// The running floor of a peak measured in pieces on several threads, and the bound that lets a
// piece leave out the values that cannot rise above it.
//
// Every value a piece computes is a value of the measurement, so the largest value computed so
// far, by any piece, is a floor the measurement's peak cannot fall below. A run of
// interpolated values whose bound does not exceed that floor cannot change the peak, so it
// need not be computed: the peak comes out bit for bit what computing every value gives, in
// whatever order the pieces raise the floor.
//
// The bound of one interpolated value: a dot product of n taps, summed in order with each
// product rounded, differs from the exact sum by at most n u / (1 - n u) times the sum of the
// products' magnitudes (u: half an ulp of 1 in the precision summed in), so its magnitude is
// at most (1 + that) * sum|c| * max|x|, plus a few units of the smallest subnormal once
// products fall below the normal range. PEAK_BOUND_MARGIN covers the relative part for the
// filters' lengths (up to a few hundred taps) in single and double precision, with room to
// spare; PEAK_BOUND_SLACK the absolute part.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

namespace velmar::dsp {

inline constexpr double PEAK_BOUND_MARGIN = 1e-4;
inline constexpr double PEAK_BOUND_SLACK = 1e-30;

class PeakFloor {
public:
    explicit PeakFloor(double start = 0.0) : value_(start) {}
    PeakFloor(const PeakFloor&) = delete;
    PeakFloor& operator=(const PeakFloor&) = delete;

    double value() const { return value_.load(std::memory_order_relaxed); }
    // Raises the floor to `v` when that is higher; a NaN leaves it as it is.
    void raise(double v) {
        double current = value_.load(std::memory_order_relaxed);
        while (v > current && !value_.compare_exchange_weak(current, v, std::memory_order_relaxed)) {
        }
    }

private:
    std::atomic<double> value_;
};

// The factor a run's largest input magnitude is multiplied by to bound every value a filter
// with these taps (one phase each) computes from it: the largest sum of tap magnitudes, at
// least 1 (so the inputs themselves are bounded too), with the margin.
template <typename T>
double peak_gain_bound(std::span<const T> taps, std::size_t phase_taps) {
    double largest = 1.0;
    for (std::size_t first = 0; first + phase_taps <= taps.size(); first += phase_taps) {
        double sum = 0.0;
        for (std::size_t t = first; t < first + phase_taps; ++t) sum += std::abs(static_cast<double>(taps[t]));
        largest = std::max(largest, sum);
    }
    return largest * (1.0 + PEAK_BOUND_MARGIN);
}

// NaN when one of x[0 .. count) is NaN or infinite, else 0: the sum of v - v, taken in
// several accumulators so that the additions need not wait on each other (a NaN in any of
// them makes the sum NaN, in whatever order it is added).
template <typename T>
T non_finite_check(const T* x, std::size_t count) {
    constexpr std::size_t ways = 8;
    T acc[ways] = {};
    const std::size_t whole = count - count % ways;
    for (std::size_t i = 0; i < whole; i += ways) {
        for (std::size_t l = 0; l < ways; ++l) acc[l] += x[i + l] - x[i + l];
    }
    for (std::size_t i = whole; i < count; ++i) acc[0] += x[i] - x[i];
    T sum = T(0);
    for (const T a : acc) sum += a;
    return sum;
}

// The largest magnitude among x[0 .. count), or +infinity when one of them is NaN or infinite
// (a run that holds one is always computed), taken in vectors V of T (GCC vector extensions)
// so that it inlines into the kernels of each width.
template <typename T, typename V>
inline __attribute__((always_inline)) double run_largest_magnitude(const T* x, std::size_t count) {
    constexpr std::size_t lanes = sizeof(V) / sizeof(T);
    V largest = V{};
    V check = V{};
    const std::size_t whole = count - count % lanes;
    std::size_t i = 0;
    for (; i < whole; i += lanes) {
        V v;
        std::memcpy(&v, x + i, sizeof v);
        const V magnitude = v < V{} ? -v : v;
        largest = largest < magnitude ? magnitude : largest;
        check += v - v;
    }
    T result = T(0);
    T finite = T(0);
    for (std::size_t l = 0; l < lanes; ++l) {
        result = std::max(result, static_cast<T>(largest[l]));
        finite += static_cast<T>(check[l]);
    }
    for (; i < count; ++i) {
        result = std::max(result, std::abs(x[i]));
        finite += x[i] - x[i];
    }
    return std::isnan(finite) ? std::numeric_limits<double>::infinity() : static_cast<double>(result);
}

}  // namespace velmar::dsp
