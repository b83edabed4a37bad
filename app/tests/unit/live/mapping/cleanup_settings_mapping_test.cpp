#include "live/mapping/cleanup_settings_mapping.h"

#include <cmath>

#include <gtest/gtest.h>

namespace velmar::live {
namespace cleanup_settings_mapping_test {

TEST(CleanupSettingsMapping, DeEssSplitIsAOnePoleAt5200Hz) {
    // A one-pole y += a (x - y) has its -3 dB point near a / (2 pi) x rate for small a; the
    // mapping's exact form at 48 kHz: x = 2 pi 5200 / 48000 = 0.680678, a = x / (1 + x).
    EXPECT_NEAR(deEssAlpha(48000.0), 0.680678 / 1.680678, 1e-6);
    EXPECT_NEAR(deEssAlpha(96000.0), 0.340339 / 1.340339, 1e-6);
    EXPECT_EQ(deEssAmount(3.0), 1.0f);
    EXPECT_EQ(deEssAmount(-1.0), 0.0f);
    EXPECT_EQ(deEssAmount(NAN), 0.0f);
}

TEST(CleanupSettingsMapping, WidthGainLowersOnlyOverallWidening) {
    struct Case {
        float width, low, lowMid, highMid, high;
        double gain;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0},
        {0.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.0},                      // W = 0.75
        {1.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0 / std::sqrt(1.09)},    // W = 1.5
        {1.0f, 1.5f, 1.5f, 1.5f, 1.5f, 1.0 / std::sqrt(1.09)},
        {1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 1.0},                      // W = sqrt(4 / 4) = 1
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(widthMakeUpGain(c.width, c.low, c.lowMid, c.highMid, c.high), c.gain, 1e-6) << c.width;
    }
    EXPECT_EQ(widthFactor(2.0), 1.5f);
    EXPECT_EQ(widthFactor(-0.5), 0.0f);
    EXPECT_EQ(widthFactor(NAN), 1.0f);
}

TEST(CleanupSettingsMapping, SmoothnessStereoCodes) {
    EXPECT_EQ(smoothnessStereoCode("linked", false), 0.0f);
    EXPECT_EQ(smoothnessStereoCode("linked", true), 1.0f);
    EXPECT_EQ(smoothnessStereoCode(" Mid ", false), 1.0f);
    EXPECT_EQ(smoothnessStereoCode("SIDE", true), 2.0f);
    EXPECT_EQ(smoothnessStereoCode("anything", false), 0.0f);
}

TEST(CleanupSettingsMapping, ClarityAndAirSwitches) {
    EXPECT_TRUE(clarityFlags(true, true, true, 0.3).listen);
    EXPECT_FALSE(clarityFlags(true, true, true, 0.005).listen);
    EXPECT_FALSE(clarityFlags(false, true, true, 0.3).active);
    EXPECT_FALSE(clarityFlags(true, false, true, 0.3).listen);
    const AirFields air = airFields(2.0, -1.0, 40.0, true);
    EXPECT_EQ(air.amount, 1.0f);
    EXPECT_EQ(air.selectivity, 0.0f);
    EXPECT_EQ(air.maxReductionDB, 12.0f);
    EXPECT_TRUE(air.listen);
    EXPECT_FALSE(airFields(0.004, 0.5, 0.0, true).listen);
    EXPECT_EQ(airFields(0.004, 0.5, 0.0, true).maxReductionDB, 0.5f);
}

}  // namespace
}  // namespace velmar::live
