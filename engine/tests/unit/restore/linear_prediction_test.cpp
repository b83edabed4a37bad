#include "restore/linear_prediction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace linear_prediction_test {

TEST(ArCoefficients, RecoverTheCoefficientsOfAnAutoregressiveProcess) {
    // x[t] = 1.6 x[t-1] - 0.8 x[t-2] + e[t]: a second-order fit returns about (1.6, -0.8).
    const auto e = test::gaussian(200000, 1.0, 4);
    std::vector<double> x(e.size(), 0.0);
    for (std::size_t t = 2; t < x.size(); ++t) x[t] = 1.6 * x[t - 1] - 0.8 * x[t - 2] + e[t];
    const auto a = ar_coefficients(x, 2);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[0], 1.6, 0.01);
    EXPECT_NEAR(a[1], -0.8, 0.01);
    // A higher order finds the extra coefficients near zero.
    const auto a4 = ar_coefficients(x, 4);
    EXPECT_NEAR(a4[2], 0.0, 0.01);
    EXPECT_NEAR(a4[3], 0.0, 0.01);
}

TEST(ArCoefficients, DegenerateInputsGiveZeros) {
    const std::vector<double> zeros(24, 0.0);
    EXPECT_EQ(ar_coefficients(test::gaussian(25, 1.0, 1), 24), zeros);  // n <= order + 1
    EXPECT_EQ(ar_coefficients(std::vector<double>(1000, 0.0), 24), zeros);  // r[0] = 0
    auto broken = test::gaussian(1000, 1.0, 2);
    broken[500] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ar_coefficients(broken, 24), zeros);
}

TEST(RepairPredictGap, RebuildsAToneFromBothSides) {
    const double rate = 44100.0;
    const auto clean = test::sine(20000, rate, 440.0, 0.5);
    std::vector<double> damaged = clean;
    for (std::size_t t = 10000; t < 10100; ++t) damaged[t] = 0.0;
    const auto rebuilt = repair_predict_gap(damaged, 10000, 10100, rate);
    ASSERT_TRUE(rebuilt.has_value());
    ASSERT_EQ(rebuilt->size(), 100u);
    // The autocorrelation method's taper damps the fitted tone slightly, so each side's
    // extrapolation fades a little; the cross-fade keeps the rebuild within 5 % of the
    // amplitude (the gap itself was 0.5 off). Next to the edges it is much closer.
    for (std::size_t i = 0; i < 100; ++i) EXPECT_NEAR((*rebuilt)[i], clean[10000 + i], 0.025) << i;
    EXPECT_NEAR((*rebuilt)[0], clean[10000], 0.002);
    EXPECT_NEAR((*rebuilt)[99], clean[10099], 0.002);
}

TEST(RepairPredictGap, RefusesShortGapsMissingContextAndUnpredictableHistories) {
    const double rate = 44100.0;
    const auto tone = test::sine(20000, rate, 440.0, 0.5);
    EXPECT_FALSE(repair_predict_gap(tone, 10000, 10005, rate).has_value());  // five frames
    EXPECT_TRUE(repair_predict_gap(tone, 10000, 10006, rate).has_value());
    // The context is max(128, 0.025 rate) = 1102 frames on each side.
    EXPECT_FALSE(repair_predict_gap(tone, 1101, 1200, rate).has_value());
    EXPECT_TRUE(repair_predict_gap(tone, 1102, 1200, rate).has_value());
    EXPECT_FALSE(repair_predict_gap(tone, 18000, 18899, rate).has_value());
    EXPECT_TRUE(repair_predict_gap(tone, 18000, 18898, rate).has_value());
    // White noise is not predictable: the stability test fails.
    EXPECT_FALSE(repair_predict_gap(test::gaussian(20000, 0.1, 3), 10000, 10050, rate).has_value());
}

}  // namespace
}  // namespace velmar::restore
