#include "live/stages/resonance_notch_bank.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

#include "live/mapping/dsp_parameter_block.h"

namespace velmar::live {
namespace resonance_notch_bank_test {

constexpr double RATE = 48000.0;

LiveResonanceNotch notch(const char* id, double hz, double depthDB, int field = 0) {
    LiveResonanceNotch n;
    n.id = id;
    n.freqHz = hz;
    n.q = 4.0;
    n.depthDB = depthDB;
    n.field = field;
    return n;
}

DSPParameterBlock blockWith(std::vector<LiveResonanceNotch> notches,
                            std::optional<LiveResonanceNotch> listen = std::nullopt) {
    LiveDSPProperties p;
    p.songSampleRate = RATE;
    p.dsp_resonanceNotches = std::move(notches);
    p.dsp_resonanceListen = std::move(listen);
    return packDSPParameters(p);
}

// RMS of the second half of a sine at hz through the bank, left and right channel given
// separately (the first half settles the filters).
std::pair<double, double> steadyRMS(ResonanceNotchBank& bank, double hz, double leftAmp, double rightAmp) {
    const int n = 48000;
    double sumL = 0.0, sumR = 0.0;
    for (int i = 0; i < n; ++i) {
        const double s = std::sin(2.0 * std::numbers::pi * hz * i / RATE);
        float l = static_cast<float>(leftAmp * s), r = static_cast<float>(rightAmp * s);
        bank.process(l, r);
        if (i >= n / 2) {
            sumL += double(l) * l;
            sumR += double(r) * r;
        }
    }
    return {std::sqrt(sumL / (n / 2)), std::sqrt(sumR / (n / 2))};
}

TEST(ResonanceNotchBank, CutsItsCentreByTheDepthOnTheChosenSignal) {
    // At its centre a peaking cut of depth D dB has the gain 10^(-D/20).
    const double expected = std::pow(10.0, -9.0 / 20.0) * std::sqrt(0.5);
    struct Case {
        int field;
        double leftAmp, rightAmp;
        double expectedLeft, expectedRight;
    };
    const Case cases[] = {
        {0, 1.0, 0.0, expected, 0.0},                    // both: each channel on its own
        {1, 1.0, 1.0, expected, expected},               // mid: a mono sine is cut
        {2, 1.0, 1.0, std::sqrt(0.5), std::sqrt(0.5)},   // side: a mono sine passes
        {2, 1.0, -1.0, expected, expected},              // side: an opposite-phase sine is cut
    };
    for (const Case& c : cases) {
        ResonanceNotchBank bank;
        bank.update(blockWith({notch("a", 1000.0, 9.0, c.field)}), true);
        ASSERT_EQ(bank.count, 1);
        const auto [l, r] = steadyRMS(bank, 1000.0, c.leftAmp, c.rightAmp);
        EXPECT_NEAR(l, c.expectedLeft, 2e-3) << "field " << c.field;
        EXPECT_NEAR(r, c.expectedRight, 2e-3) << "field " << c.field;
    }
}

TEST(ResonanceNotchBank, AnInactiveChainAppliesNothing) {
    ResonanceNotchBank bank;
    bank.update(blockWith({notch("a", 1000.0, 9.0)}, notch("b", 2000.0, 6.0)), false);
    EXPECT_FALSE(bank.isActive());
    bank.update(blockWith({notch("a", 1000.0, 9.0)}, notch("b", 2000.0, 6.0)), true);
    EXPECT_TRUE(bank.isActive());
}

TEST(ResonanceNotchBank, AListenedSideNotchOnMonoInputIsSilent) {
    ResonanceNotchBank bank;
    bank.update(blockWith({notch("a", 500.0, 6.0)}, notch("heard", 1000.0, 12.0, 2)), true);
    ASSERT_TRUE(bank.listenActive);
    const auto [l, r] = steadyRMS(bank, 1000.0, 0.5, 0.5);
    EXPECT_EQ(l, 0.0);
    EXPECT_EQ(r, 0.0);
}

TEST(ResonanceNotchBank, ListeningPlaysOnlyWhatTheNotchRemoves) {
    // A 12 dB cut at its centre removes 1 - 10^(-12/20) of the sine.
    ResonanceNotchBank bank;
    bank.update(blockWith({}, notch("heard", 1000.0, 12.0, 0)), true);
    const auto [l, r] = steadyRMS(bank, 1000.0, 1.0, 1.0);
    const double expected = (1.0 - std::pow(10.0, -12.0 / 20.0)) * std::sqrt(0.5);
    EXPECT_NEAR(l, expected, 2e-3);
    EXPECT_NEAR(r, expected, 2e-3);
}

TEST(ResonanceNotchBank, ADepthEditKeepsTheStateAndACountChangeClearsIt) {
    ResonanceNotchBank bank;
    bank.update(blockWith({notch("a", 1000.0, 6.0)}), true);
    steadyRMS(bank, 1000.0, 1.0, 1.0);
    const ResonanceNotchBank::State before = bank.states[0];
    ASSERT_NE(before.z1L, 0.0f);

    bank.update(blockWith({notch("a", 1000.0, 8.0)}), true);
    EXPECT_EQ(bank.states[0].z1L, before.z1L);
    EXPECT_EQ(bank.states[0].z2R, before.z2R);
    EXPECT_NE(bank.coefficients[0].b0, blockWith({notch("a", 1000.0, 6.0)}).notchB0[0]);

    bank.update(blockWith({notch("a", 1000.0, 8.0), notch("b", 3000.0, 3.0)}), true);
    EXPECT_EQ(bank.count, 2);
    EXPECT_EQ(bank.states[0].z1L, 0.0f);
    EXPECT_EQ(bank.states[0].z2R, 0.0f);
}

TEST(ResonanceNotchBank, TheListenStateSurvivesOnlyTheSameNotch) {
    ResonanceNotchBank bank;
    const auto heard = notch("heard", 1000.0, 6.0, 0);
    bank.update(blockWith({}, heard), true);
    steadyRMS(bank, 1000.0, 1.0, 1.0);
    const float kept = bank.listenState.z1L;
    ASSERT_NE(kept, 0.0f);
    bank.update(blockWith({}, heard), true);
    EXPECT_EQ(bank.listenState.z1L, kept);
    bank.update(blockWith({}, notch("heard", 1000.0, 6.0, 1)), true);  // another field
    EXPECT_EQ(bank.listenState.z1L, 0.0f);
    steadyRMS(bank, 1000.0, 1.0, 1.0);
    bank.update(blockWith({}), true);  // listening stops
    EXPECT_FALSE(bank.listenActive);
    EXPECT_EQ(bank.listenState.z1L, 0.0f);
}

TEST(ResonanceNotchBank, PublishedCountsAreHeldToFour) {
    DSPParameterBlock block = blockWith({notch("a", 1000.0, 6.0)});
    block.notchCount = 9.0f;
    ResonanceNotchBank bank;
    bank.update(block, true);
    EXPECT_EQ(bank.count, 4);
    block.notchCount = -3.0f;
    bank.update(block, true);
    EXPECT_EQ(bank.count, 0);
}

TEST(ResonanceNotchBank, ResetClearsEveryState) {
    ResonanceNotchBank bank;
    bank.update(blockWith({notch("a", 1000.0, 6.0)}, notch("b", 1000.0, 6.0)), true);
    steadyRMS(bank, 1000.0, 1.0, 0.3);
    bank.reset();
    EXPECT_EQ(bank.states[0].z1L, 0.0f);
    EXPECT_EQ(bank.states[0].z1R, 0.0f);
    EXPECT_EQ(bank.listenState.z2L, 0.0f);
    EXPECT_EQ(bank.count, 1);
}

}  // namespace
}  // namespace velmar::live
