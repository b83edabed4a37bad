// The dynamic EQ's settings mappings: mode codes, response factors and the six bands written
// into the engine's properties within their ranges.
#include "live/mapping/dynamic_eq_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmar::live {
namespace dynamic_eq_settings_test {

TEST(DynamicEQSettings, ModeCodesAndResponseFactors) {
    EXPECT_EQ(DynamicEQSettings::modeCode("dynamic"), 0);
    EXPECT_EQ(DynamicEQSettings::modeCode("fixed"), 1);
    EXPECT_EQ(DynamicEQSettings::modeCode("balance"), 2);
    EXPECT_EQ(DynamicEQSettings::modeCode("other"), 0);
    EXPECT_FLOAT_EQ(DynamicEQSettings::responseFactor("smooth"), 1.65f);
    EXPECT_FLOAT_EQ(DynamicEQSettings::responseFactor("balanced"), 1.0f);
    EXPECT_FLOAT_EQ(DynamicEQSettings::responseFactor("fast"), 0.58f);
}

TEST(DynamicEQSettings, SixBandsAreWrittenWithinTheirRanges) {
    LiveDSPProperties properties;
    std::vector<DynamicEQSettings::Band> bands(2);
    bands[0] = {1.5f, -0.2f, 20.0f, "smooth", 0.1f, 2, "balance", 250.0f};
    bands[1] = {0.4f, 0.7f, 0.5f, "fast", 300.0f, 7, "fixed", std::nanf("")};
    DynamicEQSettings::apply(properties, bands, 9);
    EXPECT_EQ(properties.dynEqLowAmt, 1.0f);
    EXPECT_EQ(properties.dynEqSensitivity[0], 0.0f);
    EXPECT_EQ(properties.dynEqRangeDB[0], 12.0f);
    EXPECT_EQ(properties.dynEqResponse[0], 1.65f);
    EXPECT_FLOAT_EQ(properties.dynEqQ[0], 0.3f);
    EXPECT_EQ(properties.dynEqType[0], 2);
    EXPECT_EQ(properties.dynEqMode[0], 2);
    EXPECT_EQ(properties.dynEqFreq[0], 250.0f);
    EXPECT_EQ(properties.dynEqLowMidAmt, 0.4f);
    EXPECT_EQ(properties.dynEqRangeDB[1], 1.0f);
    EXPECT_EQ(properties.dynEqResponse[1], 0.58f);
    EXPECT_EQ(properties.dynEqQ[1], 100.0f);
    EXPECT_EQ(properties.dynEqType[1], 0);
    EXPECT_EQ(properties.dynEqMode[1], 1);
    EXPECT_EQ(properties.dynEqFreq[1], 0.0f);
    // Missing bands take the defaults.
    EXPECT_EQ(properties.dynEqHighAmt, 0.0f);
    EXPECT_EQ(properties.dynEqSensitivity[5], 0.5f);
    EXPECT_EQ(properties.dynEqRangeDB[5], 4.0f);
    EXPECT_EQ(properties.dynEqMode[5], 0);
    EXPECT_EQ(properties.dynEqAuditionMode, 7);
}

}  // namespace dynamic_eq_settings_test
}  // namespace velmar::live
