#include "live/mapping/colour_settings_mapping.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace colour_settings_mapping_test {

TEST(ColourSettingsMapping, SingleBandFieldsFollowTheCircuit) {
    // Drive 1 shapes to exactly 1; tape: bias 0.02, multiplier 3.4, blend maximum 0.9.
    const SingleBandColorFields tape = singleBandColorFields(true, 1.0, "tape", true, 0.5, true, 48000.0);
    EXPECT_EQ(tape.drive, 1.0f);
    EXPECT_FLOAT_EQ(tape.driveMultiplier, 6.8f);
    EXPECT_FLOAT_EQ(tape.driveBlendMax, 0.9f);
    EXPECT_EQ(tape.driveBandLo, 120.0f);
    EXPECT_EQ(tape.driveBandHi, 9000.0f);
    EXPECT_TRUE(tape.colorDeltaListen);
    EXPECT_EQ(tape.driveShelf, MasteringDSPMath::BiquadCoefficients{});
    // "warm" doubles only the blend.
    const SingleBandColorFields warm = singleBandColorFields(true, 1.0, "Warm", true, 1.0, false, 48000.0);
    EXPECT_FLOAT_EQ(warm.driveMultiplier, 2.75f);
    EXPECT_FLOAT_EQ(warm.driveBlendMax, 1.6f);
    // Colour off: drive 0 and no delta listen; a drive at 0.005 keeps delta listen off.
    const SingleBandColorFields off = singleBandColorFields(false, 1.0, "tape", false, 1.0, true, 48000.0);
    EXPECT_EQ(off.drive, 0.0f);
    EXPECT_FALSE(off.colorDeltaListen);
    EXPECT_FALSE(singleBandColorFields(true, 0.005, "tape", false, 1.0, true, 48000.0).colorDeltaListen);
    // The transformer lowers the highs: its gain raised to the shaped drive.
    const SingleBandColorFields transformer = singleBandColorFields(true, 1.0, "transformer", false, 1.0, false, 0.0);
    EXPECT_FLOAT_EQ(transformer.driveHighFrequencyGain, 0.8413951f);
    EXPECT_EQ(transformer.driveShelf, MasteringDSPMath::colorShelfCoefficients("transformer", 1.0f, 44100.0));
}

TEST(ColourSettingsMapping, CrossoversAndOversampling) {
    struct Case { double lo, hi; float lower, upper; };
    const Case cases[] = {{20.0, 500.0, 60.0f, 800.0f}, {800.0, 900.0, 800.0f, 1200.0f}, {200.0, 20000.0, 200.0f, 12000.0f},
                          {700.0, 1000.0, 700.0f, 1050.0f}};
    for (const Case& c : cases) {
        const SaturatorCrossovers x = saturatorCrossovers(c.lo, c.hi);
        EXPECT_EQ(x.lower, c.lower);
        EXPECT_EQ(x.upper, c.upper);
    }
    EXPECT_EQ(satOversampleSetting(4), 4);
    EXPECT_EQ(satOversampleSetting(1), 1);
    EXPECT_EQ(satOversampleSetting(3), 2);
    EXPECT_EQ(satOversampleSetting(0), 2);
}

TEST(ColourSettingsMapping, BandsBypassMissingAndSolo) {
    std::vector<SaturatorBandSetting> bands(2);
    bands[0] = {0.8f, 1.0f, "transformer", 3.0f, false, false};
    bands[1] = {0.8f, 1.0f, "hot", 0.0f, false, true};
    const auto f = saturatorBandFields(bands, std::nullopt, 48000.0);
    EXPECT_TRUE(f[0].shaper.active);
    EXPECT_NE(f[0].shelf, MasteringDSPMath::BiquadCoefficients{});
    EXPECT_FALSE(f[1].shaper.active);
    EXPECT_EQ(f[1].shaper.trimGain, 1.0f);
    EXPECT_EQ(f[1].shelf, MasteringDSPMath::BiquadCoefficients{});
    EXPECT_FALSE(f[2].shaper.active);
    EXPECT_EQ(f[2].shaper.curve, MasteringDSPMath::ColorCurve::soft);  // tape
    const auto solo = saturatorBandFields(bands, 0, 48000.0);
    EXPECT_NEAR(solo[0].shaper.trimGain, 1.4125376f, 1e-6f);
    EXPECT_EQ(solo[1].shaper.trimGain, 0.0f);
    EXPECT_EQ(solo[2].shaper.trimGain, 0.0f);
}

TEST(ColourSettingsMapping, PrecisionKernelKeyChangesWithAnyField) {
    const PrecisionSatKernelKey key{48000.0, 200.0f, 3000.0f};
    EXPECT_EQ(key, (PrecisionSatKernelKey{48000.0, 200.0f, 3000.0f}));
    EXPECT_NE(key, (PrecisionSatKernelKey{44100.0, 200.0f, 3000.0f}));
    EXPECT_NE(key, (PrecisionSatKernelKey{48000.0, 201.0f, 3000.0f}));
    EXPECT_NE(key, (PrecisionSatKernelKey{48000.0, 200.0f, 3001.0f}));
}

TEST(ColourSettingsMapping, AnalogDepthFields) {
    const AnalogDepthFields f = analogDepthFields(true, 1.5, -0.5, 0.4, 2.0, "vintage", true);
    EXPECT_EQ(f.depth, 1.0f);
    EXPECT_EQ(f.weight, 0.0f);
    EXPECT_FLOAT_EQ(f.dimension, 0.4f);
    EXPECT_EQ(f.motion, 1.0f);
    EXPECT_EQ(f.era, 3);
    EXPECT_TRUE(f.drive2x);
    EXPECT_EQ(analogDepthFields(false, 0.7, 0, 0, 0, "tape", false).depth, 0.0f);
    EXPECT_EQ(analogDepthFields(true, 0.7, 0, 0, 0, "tape", false).era, 2);
    EXPECT_EQ(analogDepthFields(true, 0.7, 0, 0, 0, "Tape", false).era, 0);
}

}  // namespace
}  // namespace velmar::live
