// Masks to regions and region merging, on hand-made masks.
#include "restore/time_regions.h"

#include <vector>

#include <gtest/gtest.h>

namespace velmar::restore {
namespace time_regions_test {

TEST(RunsToRegions, EachLongEnoughRunBecomesARegion) {
    const bool mask[] = {true, false, true, true, true, false, false, true, true};
    // Runs [0,1), [2,5), [7,9) at 10 samples per second; min_len 2 drops the first.
    EXPECT_EQ(runs_to_regions(mask, 10.0, 2), (std::vector<TimeRegion>{{0.2, 0.5}, {0.7, 0.9}}));
    EXPECT_EQ(runs_to_regions(mask, 10.0, 0).size(), 3u);
    EXPECT_TRUE(runs_to_regions(std::span<const bool>{}, 10.0, 1).empty());
}

TEST(MergeRegions, JoinsRegionsWithinTheGapInTheGivenOrder) {
    const std::vector<TimeRegion> regions = {{0.0, 1.0}, {1.2, 1.5}, {1.4, 1.45}, {2.0, 3.0}};
    EXPECT_EQ(merge_regions(regions, 0.25), (std::vector<TimeRegion>{{0.0, 1.5}, {2.0, 3.0}}));
    EXPECT_EQ(merge_regions(regions, 0.1).size(), 3u);
    EXPECT_EQ(regions.size(), 4u);
    EXPECT_TRUE(merge_regions({}, 1.0).empty());
}

}  // namespace
}  // namespace velmar::restore
