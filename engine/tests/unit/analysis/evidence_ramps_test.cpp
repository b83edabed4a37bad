#include "analysis/evidence_ramps.h"

#include <cmath>

#include <gtest/gtest.h>

namespace velmar::master {
namespace evidence_ramps_test {

TEST(EvidenceRamps, RiseOverOneSpanAndSaturate) {
    struct Case {
        double v;
        double threshold;
        double span;
        double above;
        double below;
    };
    const Case cases[] = {
        {-10.5, -10.5, 4.0, 0.0, 0.0}, {-8.5, -10.5, 4.0, 0.5, 0.0}, {-6.5, -10.5, 4.0, 1.0, 0.0},
        {0.0, -10.5, 4.0, 1.0, 0.0},   {-12.5, -10.5, 4.0, 0.0, 0.5}, {-20.0, -10.5, 4.0, 0.0, 1.0},
        {0.5, 0.84, 0.16, 0.0, 1.0},   {0.92, 0.84, 0.16, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(above(c.v, c.threshold, c.span), c.above, 1e-12) << c.v << " over " << c.threshold;
        EXPECT_NEAR(below(c.v, c.threshold, c.span), c.below, 1e-12) << c.v << " under " << c.threshold;
    }
    EXPECT_EQ(above(6.0, 2.0), 1.0);  // default span 4
    EXPECT_EQ(below(0.0, 2.0), 0.5);
    EXPECT_FALSE(std::signbit(clamp_range(-0.0, 0.0, 1.0)));
}

}  // namespace
}  // namespace velmar::master
