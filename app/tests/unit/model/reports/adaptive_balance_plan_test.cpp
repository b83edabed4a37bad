// Adaptive balance plan: excess over the target, section spread, band movement against the
// neighbouring bands, and the amount and range limits.
#include "model/reports/adaptive_balance_plan.h"

#include <gtest/gtest.h>

namespace velmar::model {
namespace adaptive_balance_plan_test {

SpectralBalance lowAt(double low) {
    SpectralBalance b;
    b.low = low;
    return b;
}

TEST(AdaptiveBalancePlan, NothingToCorrectGivesZeroAmountsAndTheSmallestRange) {
    SpectralBalance balance{1.0, -2.0, 3.0, 0.5, 2.0, -1.0, 4.0};
    const AdaptiveBalancePlan plan = AdaptiveBalancePlan::make(balance, balance, {}, std::nullopt);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(plan.amounts[i], 0.0) << i;
        EXPECT_EQ(plan.rangesDB[i], 1.5) << i;
    }
}

TEST(AdaptiveBalancePlan, ExcessOverAnAbsentTarget) {
    // low 5 dB: excess 3, strength 0.22 x 3 = 0.66, range 1.66, amount 0.66 / 1.66.
    const AdaptiveBalancePlan plan = AdaptiveBalancePlan::make(lowAt(5.0), std::nullopt, {}, std::nullopt);
    EXPECT_NEAR(plan.rangesDB[0], 1.66, 1e-12);
    EXPECT_NEAR(plan.amounts[0], 0.66 / 1.66, 1e-12);
    EXPECT_EQ(plan.amounts[1], 0.0);
}

TEST(AdaptiveBalancePlan, SectionSpreadNeedsTwoSections) {
    // Sections 1, 2, 6 dB: median 2, value at position ceil(2 x 0.85) = 2 is 6, spread 3;
    // strength 0.78 x 3 = 2.34 reaches the range 3 and the amount 2.34 / 3 = 0.78 -> limit 0.72.
    const AdaptiveBalancePlan three =
        AdaptiveBalancePlan::make({}, std::nullopt, {lowAt(1.0), lowAt(2.0), lowAt(6.0)}, std::nullopt);
    EXPECT_EQ(three.rangesDB[0], 3.0);
    EXPECT_EQ(three.amounts[0], 0.72);
    // Four sections 0, 1, 3, 4: median 2, position ceil(3 x 0.85) = 3 holds 4, spread 1;
    // strength 0.78, range 1.78.
    const AdaptiveBalancePlan four = AdaptiveBalancePlan::make(
        {}, std::nullopt, {lowAt(4.0), lowAt(0.0), lowAt(3.0), lowAt(1.0)}, std::nullopt);
    EXPECT_NEAR(four.rangesDB[0], 1.78, 1e-12);
    EXPECT_NEAR(four.amounts[0], 0.78 / 1.78, 1e-12);
    const AdaptiveBalancePlan one = AdaptiveBalancePlan::make({}, std::nullopt, {lowAt(9.0)}, std::nullopt);
    EXPECT_EQ(one.amounts[0], 0.0);
}

TEST(AdaptiveBalancePlan, PresenceMovementAgainstItsNeighbours) {
    SpectralBalance dynamics;
    dynamics.presence = 6.0;
    dynamics.highMid = 2.0;
    dynamics.air = 2.0;
    const AdaptiveBalancePlan plan = AdaptiveBalancePlan::make({}, std::nullopt, {}, dynamics);
    // Bands 3 and 4 both read presence: neighbours average 4, movement 6 - 4 - 1.5 = 0.5,
    // spread 0.65 x 0.5 = 0.325, strength 0.55 x 0.78 x 0.325 = 0.139425 (range 1.5).
    for (std::size_t band : {3u, 4u}) {
        EXPECT_EQ(plan.rangesDB[band], 1.5) << band;
        EXPECT_NEAR(plan.amounts[band], 0.55 * 0.78 * 0.325 / 1.5, 1e-12) << band;
    }
    // Band 5 (air 2) against presence 6: no movement above its neighbour.
    EXPECT_EQ(plan.amounts[5], 0.0);
}

TEST(AdaptiveBalancePlan, VeryLargeExcessReachesTheLimits) {
    const AdaptiveBalancePlan plan = AdaptiveBalancePlan::make(lowAt(40.0), std::nullopt, {}, std::nullopt);
    EXPECT_EQ(plan.rangesDB[0], 3.0);
    EXPECT_EQ(plan.amounts[0], 0.72);
}

}  // namespace
}  // namespace velmar::model
