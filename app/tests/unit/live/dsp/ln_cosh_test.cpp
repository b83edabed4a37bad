#include "live/dsp/ln_cosh.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace velmar::live {
namespace ln_cosh_test {

// ln cosh u from its definition in long double: |u| - ln 2 + ln(1 + e^(-2|u|)).
long double exactLnCosh(double u) {
    const long double a = std::fabs(static_cast<long double>(u));
    return a - std::log(2.0L) + std::log1p(std::exp(-2.0L * a));
}

// The error in units of the last place of the value, taken no finer than at 0.5: near 0 the
// value is u^2 / 2 but it is formed as |u| - ln 2 + (a value near ln 2), so its error is one of
// numbers near ln 2, as in the direct double form.
double placesOff(double got, double u) {
    const long double exact = exactLnCosh(u);
    const double scale = std::fmax(static_cast<double>(exact), 0.5);
    const double place = std::nextafter(scale, std::numeric_limits<double>::infinity()) - scale;
    return static_cast<double>(std::fabs(static_cast<long double>(got) - exact)) / place;
}

// The direct double form the shapers used: |u| + ln(1 + e^(-2 min(|u|, 40))) - ln 2.
double directLnCosh(double u) {
    const double a = std::fabs(u);
    return a + std::log(1.0 + std::exp(-2.0 * std::min(a, 40.0))) - std::log(2.0);
}

// Every stretch of the table, at its edges, its centre and between: within 3 places of the exact
// value, as close as the direct form comes (it reaches about 2.3 here), and the same for -u.
TEST(LnCosh, EveryStretchIsAsCloseAsTheDirectForm) {
    double worst = 0.0, worstDirect = 0.0;
    for (int k = 0; k < static_cast<int>(LN_COSH_TABLE_END * 32.0); ++k) {
        for (const double f : {0.0, 1e-9, 0.13, 0.25, 0.5, 0.61, 0.75, 0.97, 1.0 - 1e-12}) {
            const double u = (k + f) / 32.0;
            const double got = lnCosh(u);
            ASSERT_LE(placesOff(got, u), 3.0) << u;
            ASSERT_EQ(lnCosh(-u), got) << u;
            worst = std::fmax(worst, placesOff(got, u));
            worstDirect = std::fmax(worstDirect, placesOff(directLnCosh(u), u));
        }
    }
    EXPECT_GT(worstDirect, 1.0);  // the reference is fine enough to tell one place
    EXPECT_LE(worst, worstDirect + 1.0);
}

// Each side of the table's end: below it the table's value, from it on |u| - ln 2, where the
// direct form's 1 + e^(-2|u|) has rounded to 1; both within 3 places, and beyond the end exactly
// the direct form's value.
TEST(LnCosh, TheTablesEndMeetsTheDirectForm) {
    const double end = LN_COSH_TABLE_END;
    const double below = std::nextafter(end, 0.0);
    EXPECT_LE(placesOff(lnCosh(below), below), 3.0);
    EXPECT_LE(placesOff(lnCosh(end), end), 3.0);
    for (const double u : {end, end + 1e-9, 19.0, 25.0, 40.0, 41.0, 1000.0, -30.0}) {
        EXPECT_EQ(lnCosh(u), directLnCosh(u)) << u;
    }
    EXPECT_EQ(lnCosh(1000.0), 1000.0 - std::log(2.0));
}

TEST(LnCosh, ZeroInfinityAndNaN) {
    EXPECT_LE(std::fabs(lnCosh(0.0)), 2.0 * std::numeric_limits<double>::epsilon());
    EXPECT_EQ(lnCosh(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_EQ(lnCosh(-std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(lnCosh(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace ln_cosh_test
}  // namespace velmar::live
