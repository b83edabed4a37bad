#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numbers>

#include <gtest/gtest.h>

#include "live/dsp/realtime_crossovers.h"
#include "live/stages/de_ess.h"
#include "live/stages/mono_bass.h"
#include "live/stages/width_stage.h"

namespace velmar::live {
namespace width_and_mono_bass_test {

constexpr double RATE = 48000.0;

float sine(double hz, int64_t i, double amp) {
    return static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * hz * double(i) / RATE));
}

struct Noise {
    uint32_t state = 4242;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

WidthCrossovers crossovers() {
    RealtimeCrossovers x;
    const std::array<float, 6> response{1, 1, 1, 1, 1, 1};
    x.configure(RATE, 0.0f, response);
    return {x.lp180, x.lp1k, x.lp5k};
}

WidthControls widths(float all, float gain = 1.0f) { return {all, all, all, all, all, gain}; }

TEST(WidthStage, UnityWidthsPassBitExactlyAtEveryRevision) {
    // At revision 2 the compensation gain stays at 1 because both energies are equal, so the
    // pair must pass exactly as at revision 1 (not rebuilt from its rounded mid and side).
    for (const int revision : {1, 2, 3}) {
        WidthStage stage;
        stage.prepare(RATE);
        const WidthCrossovers x = crossovers();
        Noise noise;
        for (int i = 0; i < 48000; ++i) {
            const float l = noise.next(), r = 0.3f * noise.next();
            float ol = l, orr = r;
            stage.smoothControls(widths(1.0f));
            const float lost = stage.process(ol, orr, x, widths(1.0f), revision);
            ASSERT_EQ(lost, 0.0f);
            ASSERT_EQ(ol, l) << revision << " " << i;
            ASSERT_EQ(orr, r) << revision << " " << i;
            ASSERT_EQ(stage.signalWidthCompensation.gain, 1.0);
        }
    }
}

TEST(WidthStage, BackAtUnityAfterWideningTheCompensationLandsOnOneAndThePairPassesExactly) {
    // Widening pulls the compensation down; back at unity its 300 ms glide (which alone would
    // stall about 8e-13 short of 1) must land on exactly 1, so the stage is neutral again.
    WidthStage stage;
    stage.prepare(RATE);
    const WidthCrossovers x = crossovers();
    Noise noise;
    const WidthControls wider{1.0f, 1.5f, 1.5f, 1.5f, 1.5f, 1.0f};
    for (int i = 0; i < 48000; ++i) {
        float l = 0.3f * noise.next(), r = 0.3f * noise.next();
        stage.smoothControls(wider);
        stage.process(l, r, x, wider, 2);
    }
    ASSERT_LT(stage.signalWidthCompensation.gain, 0.95);
    int64_t exactFrom = -1;
    for (int64_t i = 0; i < 20 * 48000; ++i) {
        const float l = 0.3f * noise.next(), r = 0.3f * noise.next();
        float ol = l, orr = r;
        stage.smoothControls(widths(1.0f));
        stage.process(ol, orr, x, widths(1.0f), 2);
        const bool exact = ol == l && orr == r;
        if (exact && exactFrom < 0) exactFrom = i;
        if (!exact) exactFrom = -1;
    }
    EXPECT_EQ(stage.signalWidthCompensation.gain, 1.0);
    // Neutral for good well before the end (the glide needs about 8 s to come within 1e-9).
    ASSERT_GE(exactFrom, 0);
    EXPECT_LT(exactFrom, 15 * 48000);
}

TEST(WidthStage, EachControlWithinATenThousandthOfATargetOfOneLandsOnIt) {
    // The law, control by control: a smoothed control under 1e-4 from a target of exactly 1 is
    // set to 1 by the sample; 1e-4 and more away, or with any other target, it stays as it was.
    const struct {
        const char* name;
        float value, target;
        bool snaps;
    } cases[] = {
        {"5e-5 above 1", 1.00005f, 1.0f, true},
        {"5e-5 under 1", 0.99995f, 1.0f, true},
        {"2e-4 above 1", 1.0002f, 1.0f, false},
        {"2e-4 under 1", 0.9998f, 1.0f, false},
        {"5e-5 above 1, target 1.5", 1.00005f, 1.5f, false},
        {"5e-5 under 1, target 0.5", 0.99995f, 0.5f, false},
    };
    float WidthControls::*const controls[] = {&WidthControls::width,   &WidthControls::low,  &WidthControls::lowMid,
                                              &WidthControls::highMid, &WidthControls::high, &WidthControls::gain};
    const WidthCrossovers x = crossovers();
    for (const auto& c : cases) {
        for (size_t k = 0; k < std::size(controls); ++k) {
            WidthStage stage;
            stage.prepare(RATE);
            WidthControls targets;
            targets.*controls[k] = c.target;
            stage.smooth.*controls[k] = c.value;
            // The other controls sit at 1 with targets of 1 and stay there.
            float l = 0.25f, r = -0.125f;
            stage.process(l, r, x, targets, 1);
            const float expected = c.snaps ? 1.0f : c.value;
            for (size_t j = 0; j < std::size(controls); ++j) {
                EXPECT_EQ(stage.smooth.*controls[j], j == k ? expected : 1.0f) << c.name << ", control " << k << ", read " << j;
            }
            if (c.snaps) {
                // Every control at 1: the pair passes as it came.
                EXPECT_EQ(l, 0.25f) << c.name << ", control " << k;
                EXPECT_EQ(r, -0.125f) << c.name << ", control " << k;
            }
        }
    }
}

TEST(WidthStage, ZeroWidthIsMonoAndLosesTheWholeSide) {
    WidthStage stage;
    stage.prepare(RATE);
    const WidthCrossovers x = crossovers();
    Noise noise;
    for (int i = 0; i < 9600; ++i) {
        const float l = noise.next(), r = 0.5f * noise.next();
        float ol = l, orr = r;
        stage.smoothControls(widths(0.0f));
        const float lost = stage.process(ol, orr, x, widths(0.0f), 1);
        ASSERT_EQ(ol, orr);
        ASSERT_NEAR(ol, (l + r) / 2.0f, 1e-6f);
        ASSERT_NEAR(lost, (l - r) / 2.0f, 1e-6f);
    }
}

TEST(WidthStage, NarrowingOneBandLosesOnlyThatBand) {
    // Only the top band narrowed to 0: a 100 Hz side passes and nothing is lost; at 12 kHz the
    // side that remains and the lost side add up to the input side.
    for (const double hz : {100.0, 12000.0}) {
        WidthStage stage;
        stage.prepare(RATE);
        const WidthCrossovers x = crossovers();
        const WidthControls c{1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        double side = 0.0, lost = 0.0, worst = 0.0;
        for (int64_t i = 0; i < 48000; ++i) {
            const float in = sine(hz, i, 0.5);
            float l = in, r = -in;
            stage.smoothControls(c);
            const float q = stage.process(l, r, x, c, 1);
            worst = std::max(worst, std::fabs(double(l - r) / 2.0 + q - in));
            if (i > 24000) {
                side += double(l - r) * (l - r) / 4.0;
                lost += double(q) * q;
            }
        }
        const double expectedSide = 0.125 * 23999;  // the full side of a 0.5 sine, summed
        EXPECT_LT(worst, 1e-6) << hz;
        if (hz < 1000.0) {
            EXPECT_NEAR(side / expectedSide, 1.0, 0.01) << hz;
            EXPECT_LT(lost / expectedSide, 1e-3) << hz;
        } else {
            EXPECT_LT(side / expectedSide, 0.05) << hz;
        }
    }
}

TEST(WidthStage, WideningAtRevisionTwoLowersTheLevelByAtMostThreeDecibels) {
    struct Case {
        float midAmp, sideAmp;
        double expectedGain;
    };
    // Equal mid and side energies widened 1.5 x: energy x (1 + 2.25) / 2, so the gain settles at
    // sqrt(2 / 3.25); a side-only signal would need 1 / 1.5, under the 3 dB floor.
    const Case cases[] = {{0.3f, 0.3f, std::sqrt(2.0 / 3.25)}, {0.0f, 0.3f, 0.7079457843841379}};
    for (const Case& c : cases) {
        WidthStage stage;
        stage.prepare(RATE);
        const WidthCrossovers x = crossovers();
        Noise noise;
        double lowest = 1.0;
        for (int i = 0; i < 4 * 48000; ++i) {
            const float m = c.midAmp * noise.next(), s = c.sideAmp * noise.next();
            float l = m + s, r = m - s;
            const WidthControls wider{1.0f, 1.5f, 1.5f, 1.5f, 1.5f, 1.0f};
            stage.smoothControls(wider);
            stage.process(l, r, x, wider, 2);
            lowest = std::min(lowest, stage.signalWidthCompensation.gain);
        }
        EXPECT_GE(lowest, 0.7079457843841379 - 1e-12);
        EXPECT_NEAR(stage.signalWidthCompensation.gain, c.expectedGain, 0.03);
    }
}

TEST(WidthStage, RevisionOneAppliesTheMakeUpGainAndResetRestartsAtTheTargets) {
    WidthStage stage;
    stage.prepare(RATE);
    const WidthCrossovers x = crossovers();
    stage.smoothControls(widths(1.5f, 0.8f));
    EXPECT_EQ(stage.smooth.width, 1.5f);  // the first sample takes the targets
    float l = 0.5f, r = 0.5f;
    stage.process(l, r, x, widths(1.5f, 0.8f), 1);
    EXPECT_NEAR(l, 0.4f, 1e-6f);
    stage.smoothControls(widths(1.0f));
    EXPECT_NEAR(stage.smooth.width, 1.5f + (1.0f - 1.5f) * stage.smoothingCoeff, 1e-6f);
    stage.signalWidthCompensation.gain = 0.8;
    stage.reset();
    EXPECT_FALSE(stage.smoothingReady);
    EXPECT_EQ(stage.signalWidthCompensation.gain, 1.0);
    EXPECT_EQ(stage.signalWidthCompensation.rate, RATE);  // coefficients and rate stay
}

TEST(WidthStage, ControlsRestOnlyWhereAStepWouldLeaveEveryControlAsItIs) {
    // At 48 kHz the step is 1 - e^(-1/480), about 0.00208: a gap to the target under about 14
    // float steps below 1 moves the value by less than half a step and is absorbed; a gap of 1000
    // steps, or 1e-4 above 1, moves it.
    const float below1 = std::nextafter(1.0f, 0.0f);
    const float gapOf1000 = 1.0f - 1000.0f * (1.0f - below1);
    struct Case {
        const char* name;
        float value, target;
        bool rests;
    };
    const Case cases[] = {
        {"at the target", 1.25f, 1.25f, true},
        {"one float step under a target of 1", below1, 1.0f, true},
        {"1000 float steps under a target of 1", gapOf1000, 1.0f, false},
        {"1e-4 under a target above 1", 1.0f, 1.0001f, false},
    };
    for (const Case& c : cases) {
        WidthStage stage;
        stage.prepare(RATE);
        EXPECT_FALSE(stage.controlsRest(widths(1.0f))) << "a stage that has not started its glides";
        stage.smoothControls(widths(1.0f));
        stage.smooth.high = c.value;
        WidthControls targets = widths(1.0f);
        targets.high = c.target;
        EXPECT_EQ(stage.controlsRest(targets), c.rests) << c.name;
        const WidthControls before = stage.smooth;
        stage.smoothControls(targets);
        EXPECT_EQ(std::memcmp(&before, &stage.smooth, sizeof before) == 0, c.rests) << c.name;
    }
}

double sideLevelDB(double hz) {
    MonoBassStage stage;
    RealtimeCrossovers x;
    const std::array<float, 6> response{1, 1, 1, 1, 1, 1};
    x.configure(RATE, 120.0f, response);
    stage.prepare(x.bassHP, false, RATE);  // starts off, then fades in
    stage.prepare(x.bassHP, true, RATE);
    double in = 0.0, out = 0.0;
    for (int64_t i = 0; i < 96000; ++i) {
        float l = sine(hz, i, 0.5), r = -l + sine(hz, i, 0.0);
        const float side = (l - r) / 2.0f;
        stage.process(l, r);
        if (i > 48000) {
            in += double(side) * side;
            out += double(l - r) * (l - r) / 4.0;
        }
    }
    EXPECT_EQ(stage.bassOutputMix, 1.0f);
    return 10.0 * std::log10(out / in);
}

TEST(MonoBass, A120HzCutoffLowersA40HzSideAbout19DecibelsAndPasses2kHz) {
    // Second-order Butterworth: |H|^2 = x^4 / (1 + x^4) with x = f / fc.
    const double x = 40.0 / 120.0;
    const double expected = 10.0 * std::log10(std::pow(x, 4) / (1.0 + std::pow(x, 4)));
    EXPECT_NEAR(sideLevelDB(40.0), expected, 0.2);
    EXPECT_NEAR(expected, -19.1, 0.1);
    EXPECT_NEAR(sideLevelDB(2000.0), 0.0, 0.05);
}

TEST(MonoBass, ASmallFrequencyChangeRedesignsNothing) {
    RealtimeCrossovers x;
    const std::array<float, 6> response{1, 1, 1, 1, 1, 1};
    x.configure(RATE, 100.0f, response);
    const MonoBassCoefficients designed = x.bassHP;
    x.configure(RATE, 100.05f, response);
    EXPECT_EQ(x.bassHP, designed);
    EXPECT_EQ(x.bassHPCutoff, 100.0f);
    x.configure(RATE, 100.2f, response);
    EXPECT_NE(x.bassHP, designed);
}

TEST(MonoBass, SwitchingFadesOverTenMillisecondsAndCoefficientsGlide) {
    MonoBassStage stage;
    const MonoBassCoefficients a = MonoBassCoefficients::highpass(100.0, RATE);
    const MonoBassCoefficients b = MonoBassCoefficients::highpass(200.0, RATE);
    stage.prepare(a, false, RATE);
    EXPECT_EQ(stage.bassOutputMix, 0.0f);
    stage.prepare(b, true, RATE);
    for (int i = 0; i < 480; ++i) {
        float l = 0.1f, r = -0.1f;
        stage.process(l, r);
    }
    EXPECT_NEAR(stage.bassOutputMix, 1.0f - std::exp(-1.0f), 1e-3f);
    EXPECT_NE(stage.bassHPCurrent, b);
    for (int i = 0; i < 9600; ++i) {
        float l = 0.1f, r = -0.1f;
        stage.process(l, r);
    }
    EXPECT_EQ(stage.bassOutputMix, 1.0f);
    EXPECT_EQ(stage.bassHPCurrent, b);
    stage.reset();
    EXPECT_FALSE(stage.bassHPReady);
    EXPECT_EQ(stage.bassOutputMix, 0.0f);
    stage.prepare(a, true, RATE);  // after a reset the targets are taken at once
    EXPECT_EQ(stage.bassHPCurrent, a);
    EXPECT_EQ(stage.bassOutputMix, 1.0f);
}

TEST(DeEsser, NeverRemovesMoreThan42PercentOfTheHighBand) {
    const float alpha = static_cast<float>((2.0 * std::numbers::pi * 5200.0 / RATE) /
                                           (2.0 * std::numbers::pi * 5200.0 / RATE + 1.0));
    DeEsser d;
    d.prepare(1.0f, alpha, RATE, true);
    double largest = 0.0;
    for (int64_t i = 0; i < 48000; ++i) {
        const float l = sine(9000.0, i, 0.9), r = sine(9000.0, i, 0.7);
        float ol = l, orr = r;
        d.process(ol, orr);
        const float high = l - d.deEssLpL;  // the top band of this sample
        if (std::fabs(high) > 0.05f) largest = std::max(largest, double(l - ol) / high);
    }
    EXPECT_LE(largest, 0.42 + 1e-5);
    EXPECT_GT(largest, 0.4);
}

TEST(DeEsser, SmallAmountsAndQuietSignalsPassUntouched) {
    const float alpha = 0.4f;
    DeEsser off;
    off.prepare(0.005f, alpha, RATE, true);
    DeEsser inactive;
    inactive.prepare(1.0f, alpha, RATE, false);
    DeEsser quiet;
    quiet.prepare(1.0f, alpha, RATE, true);
    for (int64_t i = 0; i < 9600; ++i) {
        const float x = sine(9000.0, i, 0.9);
        float a = x, b = x, c = 0.01f * x, cr = c;
        off.process(a, b);
        ASSERT_EQ(a, x);
        inactive.process(a, b);
        ASSERT_EQ(a, x);
        const float before = c;
        quiet.process(c, cr);
        ASSERT_NEAR(c, before, 1e-7f);  // the envelope stays under 0.02
    }
}

}  // namespace
}  // namespace velmar::live
