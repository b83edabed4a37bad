#pragma once
// ln cosh u in double precision without a logarithm or an exponential per call: the firm and hard
// waveshapers' antiderivative, which their anti-aliasing takes once for every oversampled sample.
//
// ln cosh u = |u| - ln 2 + g(|u|) with g(a) = ln(1 + e^(-2a)). Below LN_COSH_TABLE_END g comes from
// a degree-7 Taylor polynomial about the centre of the 1/32-wide stretch that holds a; its error is
// under 1e-16 (the nearest singularities of g lie pi/2 off the real axis, 100 stretch half-widths).
// From LN_COSH_TABLE_END on, 1 + e^(-2a) rounds to 1 in double, so g is 0 there as the direct form
// gives it. The table is built while the program starts; the call never allocates or locks.
#include <array>
#include <cmath>
#include <utility>

namespace velmar::live {

inline constexpr double LN_COSH_TABLE_END = 18.5;

double lnCosh(double u) noexcept;

namespace ln_cosh_table {

inline constexpr int STRETCHES_PER_UNIT = 32;
inline constexpr int STRETCHES = static_cast<int>(LN_COSH_TABLE_END * STRETCHES_PER_UNIT);
inline constexpr int TERMS = 8;  // degree 7

// Each stretch's Taylor coefficients of g, lowest power first.
extern const std::array<std::array<double, TERMS>, STRETCHES> coefficients;

}  // namespace ln_cosh_table

// lnCosh of two values at once, side by side in two double lanes: each gives the bits of lnCosh
// alone (the same operations in the same order per lane). Inline: the anti-aliased shapers take
// it for every oversampled sample, and a call costs them as much as its sums.
inline std::pair<double, double> lnCoshPair(double u, double v) noexcept {
    using namespace ln_cosh_table;
    typedef double DoubleLanes __attribute__((vector_size(16)));
    const double a = std::fabs(u), b = std::fabs(v);
    if (!(a < LN_COSH_TABLE_END && b < LN_COSH_TABLE_END)) return {lnCosh(u), lnCosh(v)};
    const int ka = static_cast<int>(a * STRETCHES_PER_UNIT), kb = static_cast<int>(b * STRETCHES_PER_UNIT);
    const auto& ca = coefficients[static_cast<std::size_t>(ka)];
    const auto& cb = coefficients[static_cast<std::size_t>(kb)];
    const DoubleLanes A = {a, b};
    const DoubleLanes x = A - DoubleLanes{(ka + 0.5) / STRETCHES_PER_UNIT, (kb + 0.5) / STRETCHES_PER_UNIT};
    const auto c = [&](std::size_t j) { return DoubleLanes{ca[j], cb[j]}; };
    const DoubleLanes x2 = x * x, x4 = x2 * x2;
    const DoubleLanes p01 = c(0) + c(1) * x, p23 = c(2) + c(3) * x, p45 = c(4) + c(5) * x, p67 = c(6) + c(7) * x;
    const DoubleLanes g = (p01 + p23 * x2) + (p45 + p67 * x2) * x4;
    const DoubleLanes y = A + g - std::log(2.0);
    return {y[0], y[1]};
}

}  // namespace velmar::live
