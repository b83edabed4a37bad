#include "text/decimal_rounding.h"

#include <cmath>

#include <gtest/gtest.h>

namespace velmar::master {
namespace decimal_rounding_test {

struct RoundCase {
    double x;
    int decimals;
    double expected;
};

TEST(DecimalRounding, RoundsTheExactBinaryValueTiesToEven) {
    const RoundCase cases[] = {
        {0.125, 2, 0.12},     // exact tie -> even
        {0.375, 2, 0.38},     // exact tie -> even
        {2.675, 2, 2.67},     // stored below the tie
        {0.597, 2, 0.6},
        {0.2152, 2, 0.22},
        {0.234, 1, 0.2},
        {2.5, 0, 2.0},
        {3.5, 0, 4.0},
        {64.05, 0, 64.0},
        {-1.25, 1, -1.2},
        {0.8144, 3, 0.814},
        {1e-7, 2, 0.0},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(text::round_decimals(c.x, c.decimals), c.expected) << c.x << " to " << c.decimals;
    }
}

TEST(DecimalRounding, KeepsTheSignOfZeroAndNonFiniteValues) {
    EXPECT_TRUE(std::signbit(text::round_decimals(-0.001, 2)));
    EXPECT_TRUE(std::isnan(text::round_decimals(std::nan(""), 2)));
    EXPECT_EQ(text::round_decimals(INFINITY, 2), INFINITY);
}

TEST(DecimalRounding, FixedTextMatchesPrintfLayout) {
    EXPECT_EQ(text::fixed_text(14.5, 0), "14");
    EXPECT_EQ(text::fixed_text(15.5, 0), "16");
    EXPECT_EQ(text::fixed_text(-8.6, 0), "-9");
    EXPECT_EQ(text::fixed_text(-0.04, 1, true), "-0.0");
    EXPECT_EQ(text::fixed_text(0.04, 1, true), "+0.0");
    EXPECT_EQ(text::fixed_text(-0.1, 1, true), "-0.1");
    EXPECT_EQ(text::fixed_text(3.25, 1), "3.2");
    EXPECT_EQ(text::fixed_text(72.0, 0), "72");
}

}  // namespace
}  // namespace velmar::master
