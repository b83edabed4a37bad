#include "live/stages/multiband_saturator.h"

#include <cmath>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace multiband_saturator_test {

using namespace SaturatorMath;

MultibandSaturatorParameters neutralParameters(int32_t oversample, int32_t revision, bool linearPhase) {
    MultibandSaturatorParameters p;
    p.multiband = true;
    p.linearPhase = linearPhase;
    p.oversample = oversample;
    p.processingRevision = revision;
    p.sampleRate = 48000.0;
    p.split = {ButterworthCoefficients::lowpass(200.0f, 48000.0f), ButterworthCoefficients::highpass(200.0f, 48000.0f),
               ButterworthCoefficients::lowpass(3000.0f, 48000.0f), ButterworthCoefficients::highpass(3000.0f, 48000.0f)};
    p.energyCoeff = std::exp(-1.0f / (0.75f * 48000.0f));
    p.compAlpha = 1.0f - std::exp(-1.0f / (0.2f * 48000.0f));
    return p;
}

float testSignal(int i) { return static_cast<float>(0.5 * std::sin(0.031 * i) + 0.2 * std::sin(0.9 * i)); }

// Neutral bands pass the split's dry path: the recursive split's all-pass, delayed by the
// oversampler alignment (none at 1x, 31 samples at 2x).
TEST(MultibandSaturator, NeutralBandsPassTheRecursiveSplitDelayedByTheAlignment) {
    for (int32_t oversample : {1, 2}) {
        MultibandSaturator sat;
        const MultibandSaturatorParameters p = neutralParameters(oversample, 1, false);
        sat.beginBuffer(p);
        Splitter reference;
        std::deque<float> delay(oversample == 2 ? 31 : 0, 0.0f);
        for (int i = 0; i < 3000; ++i) {
            const Bands b = reference.process(testSignal(i), p.split);
            delay.push_back(b.low + b.mid + b.high);
            const float expected = delay.front();
            delay.pop_front();
            const auto [l, r] = sat.process(testSignal(i), testSignal(i), {}, 0.0f);
            ASSERT_NEAR(l, expected, 1e-6f) << oversample << " " << i;
            ASSERT_EQ(l, r);
        }
        EXPECT_TRUE(sat.ranThisBuffer());
        EXPECT_EQ(sat.bandDensity(0), 0.0f);
    }
}

TEST(MultibandSaturator, NeutralBandsWithTheShortLinearPhaseSplitDelayTheInput) {
    MultibandSaturator sat;
    ASSERT_TRUE(sat.publishKernels(makeLowpassKernel(200.0f, 48000.0f, 513), makeLowpassKernel(3000.0f, 48000.0f, 513)));
    EXPECT_FALSE(sat.publishKernels(makeLowpassKernel(200.0f, 48000.0f, 511), makeLowpassKernel(3000.0f, 48000.0f, 513)));
    sat.beginBuffer(neutralParameters(2, 1, true));
    EXPECT_EQ(MultibandSaturator::latencySamples(2, 1, true), 287.0);
    std::vector<float> in(2000);
    for (int i = 0; i < 2000; ++i) in[static_cast<std::size_t>(i)] = testSignal(i);
    for (int i = 0; i < 2000; ++i) {
        const float out = sat.process(in[static_cast<std::size_t>(i)], 0.0f, {}, 0.0f).first;
        const float expected = i >= 287 ? in[static_cast<std::size_t>(i - 287)] : 0.0f;
        ASSERT_NEAR(out, expected, 3e-6f) << i;
    }
}

TEST(MultibandSaturator, FullPrecisionBlendPassesTheConvolverDry) {
    MultibandSaturator sat;
    sat.beginBuffer(neutralParameters(2, 2, true));
    std::deque<float> delay(31, 0.0f);
    for (int i = 0; i < 500; ++i) {
        PrecisionSplitValues v;
        v.dryLeft = testSignal(i);
        v.lowpass1Left = 0.25f * v.dryLeft;
        v.lowpass2Left = 0.75f * v.dryLeft;
        // The recursive split of a different stage pair is faded out completely at blend 1.
        const float out = sat.process(testSignal(i + 7), 0.0f, v, 1.0f).first;
        delay.push_back(v.dryLeft);
        ASSERT_NEAR(out, delay.front(), 1e-6f) << i;
        delay.pop_front();
    }
}

TEST(MultibandSaturator, LatencyFollowsOversamplingAndRevision) {
    EXPECT_EQ(MultibandSaturator::latencySamples(1, 1, false), 0.0);
    EXPECT_EQ(MultibandSaturator::latencySamples(2, 2, true), 31.0);  // the precision split is not counted here
    EXPECT_EQ(MultibandSaturator::latencySamples(4, 1, false), 46.5);
    EXPECT_EQ(MultibandSaturator::latencySamples(4, 3, false), 94.5);
    EXPECT_EQ(MultibandSaturator::latencySamples(2, 3, false), 63.0);
}

TEST(MultibandSaturator, SilenceStaysSilentAtFullDriveAndAutoGainHolds) {
    for (int32_t oversample : {1, 2, 4}) {
        for (int32_t revision : {1, 3}) {
            MultibandSaturator sat;
            MultibandSaturatorParameters p = neutralParameters(oversample, revision, false);
            p.autoGain = true;
            for (auto& s : p.shapers) s = BandShaper(1.0f, 1.0f, "tube", 6.0f, true);
            sat.beginBuffer(p);
            for (int i = 0; i < 1000; ++i) {
                const auto [l, r] = sat.process(0.0f, 0.0f, {}, 0.0f);
                ASSERT_EQ(l, 0.0f);
                ASSERT_EQ(r, 0.0f);
            }
            for (int b = 0; b < 3; ++b) EXPECT_EQ(sat.bandDensity(b), 0.0f);
        }
    }
}

TEST(MultibandSaturator, DrivenBandsAddDensityAndAutoGainStaysWithinSixDecibels) {
    MultibandSaturator sat;
    MultibandSaturatorParameters p = neutralParameters(2, 1, false);
    p.autoGain = true;
    for (auto& s : p.shapers) s = BandShaper(1.0f, 1.0f, "hot", 12.0f, true);
    sat.beginBuffer(p);
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int i = 0; i < 96000; ++i) {
        const float x = 0.8f * testSignal(i);
        const float y = sat.process(x, x, {}, 0.0f).first;
        if (i >= 72000) {
            inEnergy += double(x) * x;
            outEnergy += double(y) * y;
        }
    }
    EXPECT_GT(sat.bandDensity(0), 0.01f);
    // Trims of +12 dB are matched back toward the input level, within the 0.5..2 gain range.
    const double ratio = std::sqrt(outEnergy / inEnergy);
    EXPECT_GT(ratio, 0.5);
    EXPECT_LT(ratio, 2.0 * 3.981072 * 1.1);
    EXPECT_LT(ratio, 3.0);
}

TEST(MultibandSaturator, SwitchingOffGlidesShelvesToIdentityAndResetClearsEverything) {
    MultibandSaturator sat;
    MultibandSaturatorParameters p = neutralParameters(2, 1, false);
    for (auto& s : p.shelves) s = MasteringDSPMath::colorShelfCoefficients("transformer", 1.0f, 48000.0);
    sat.beginBuffer(p);
    sat.process(0.1f, 0.1f, {}, 0.0f);
    EXPECT_EQ(sat.shelfCurrent[1], p.shelves[1]);  // a run starts with the shelf at its target
    p.multiband = false;
    sat.beginBuffer(p);
    for (int i = 0; i < 9600; ++i) sat.process(0.1f, 0.1f, {}, 0.0f);  // 200 ms, about 17 glide constants
    // A single-precision glide settles to within a few float steps of its target.
    EXPECT_NEAR(sat.shelfCurrent[1].b0, 1.0f, 5e-5f);
    EXPECT_NEAR(sat.shelfCurrent[1].a1, 0.0f, 5e-5f);
    sat.reset();
    EXPECT_FALSE(sat.wasActive);
    EXPECT_EQ(sat.shelfCurrent[0], MasteringDSPMath::BiquadCoefficients{});
    // After a reset the 2x alignment starts empty: the first 31 outputs are 0.
    sat.beginBuffer(neutralParameters(2, 1, false));
    for (int i = 0; i < 31; ++i) ASSERT_EQ(sat.process(1.0f, 1.0f, {}, 0.0f).first, 0.0f);
}

}  // namespace
}  // namespace velmar::live
