#include "dsp/percentile.h"
#include "text/decimal_rounding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace percentile_test {

TEST(Percentile, InterpolatesLinearlyBetweenOrderStatistics) {
    const std::vector<double> v = {4.0, 1.0, 3.0, 2.0};
    EXPECT_DOUBLE_EQ(percentile(v, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(percentile(v, 100.0), 4.0);
    EXPECT_DOUBLE_EQ(percentile(v, 50.0), 2.5);  // even count: mean of the middle two
    EXPECT_DOUBLE_EQ(percentile(v, 95.0), 3.85);  // position 2.85
    EXPECT_DOUBLE_EQ(percentile(std::vector<double>{7.0}, 30.0), 7.0);
    auto sorted = v;
    std::sort(sorted.begin(), sorted.end());
    for (double q : {0.0, 15.0, 33.3, 85.0, 90.0, 100.0}) {
        EXPECT_EQ(percentile(v, q), percentile_sorted(sorted, q)) << q;
    }
    EXPECT_THROW(percentile(std::vector<double>{}, 50.0), EngineError);
}

TEST(RoundDecimals, RoundsTheExactBinaryValueTiesToEven) {
    EXPECT_EQ(text::round_decimals(0.125, 2), 0.12);
    EXPECT_EQ(text::round_decimals(0.375, 2), 0.38);
    EXPECT_EQ(text::round_decimals(2.675, 2), 2.67);  // stored just below 2.675
    EXPECT_EQ(text::round_decimals(-1.005, 2), -1.0);
    EXPECT_EQ(text::round_decimals(12.34567, 1), 12.3);
    EXPECT_EQ(text::round_decimals(0.05, 1), 0.1);  // 0.05 is stored just above
    EXPECT_TRUE(std::signbit(text::round_decimals(-0.001, 2)));
    EXPECT_TRUE(std::isinf(text::round_decimals(std::numeric_limits<double>::infinity(), 2)));
}

}  // namespace
}  // namespace velmar::dsp
