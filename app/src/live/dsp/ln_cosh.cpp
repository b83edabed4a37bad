#include "live/dsp/ln_cosh.h"

#include <array>
#include <cmath>

namespace velmar::live {

using namespace ln_cosh_table;

namespace {

using Table = std::array<std::array<double, TERMS>, STRETCHES>;

// Taylor coefficients of g about each stretch's centre c. With s = 1 / (1 + e^(2a)),
// g' = -2 s and s' = -2 s (1 - s), so every derivative of g is a polynomial in s: starting from
// -2 s, each next one is the previous polynomial's derivative in s times -2 s + 2 s^2.
Table makeTable() {
    std::array<std::array<double, TERMS + 1>, TERMS> derivative{};  // derivative[n - 1]: g^(n), coefficients of s^i
    derivative[0][1] = -2.0;
    for (int n = 1; n < TERMS - 1; ++n) {
        const auto& p = derivative[static_cast<std::size_t>(n - 1)];
        auto& next = derivative[static_cast<std::size_t>(n)];
        for (int i = 1; i <= TERMS - 1; ++i) {
            const double dp = i * p[static_cast<std::size_t>(i)];  // the s^(i-1) coefficient of p'
            next[static_cast<std::size_t>(i)] += -2.0 * dp;
            next[static_cast<std::size_t>(i + 1)] += 2.0 * dp;
        }
    }
    Table table{};
    for (int k = 0; k < STRETCHES; ++k) {
        const double c = (k + 0.5) / STRETCHES_PER_UNIT;
        const double s = 1.0 / (1.0 + std::exp(2.0 * c));
        auto& row = table[static_cast<std::size_t>(k)];
        row[0] = std::log1p(std::exp(-2.0 * c));
        double factorial = 1.0;
        for (int n = 1; n < TERMS; ++n) {
            factorial *= n;
            const auto& p = derivative[static_cast<std::size_t>(n - 1)];
            double value = 0.0;
            for (int i = TERMS; i >= 0; --i) value = value * s + p[static_cast<std::size_t>(i)];
            row[static_cast<std::size_t>(n)] = value / factorial;
        }
    }
    return table;
}

}  // namespace

// Built while the program starts, before any render thread can read it.
const Table ln_cosh_table::coefficients = makeTable();

double lnCosh(double u) noexcept {
    const double a = std::fabs(u);
    // The direct form's order: |u| plus g, then less ln 2.
    if (!(a < LN_COSH_TABLE_END)) return a + 0.0 - std::log(2.0);
    const int k = static_cast<int>(a * STRETCHES_PER_UNIT);
    const auto& c = coefficients[static_cast<std::size_t>(k)];
    const double x = a - (k + 0.5) / STRETCHES_PER_UNIT;
    // Estrin's scheme: three levels of independent products instead of seven dependent steps.
    const double x2 = x * x, x4 = x2 * x2;
    const double p01 = c[0] + c[1] * x, p23 = c[2] + c[3] * x, p45 = c[4] + c[5] * x, p67 = c[6] + c[7] * x;
    const double g = (p01 + p23 * x2) + (p45 + p67 * x2) * x4;
    return a + g - std::log(2.0);
}

}  // namespace velmar::live
