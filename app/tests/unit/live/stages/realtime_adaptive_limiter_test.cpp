#include "live/stages/realtime_adaptive_limiter.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "live/stages/live_limiter_stage.h"

namespace velmar::live {
namespace realtime_adaptive_limiter_test {

constexpr double kRate = 48000.0;
const float kRelease = static_cast<float>(std::exp(-1.0 / (0.09 * kRate)));

double db(double ratio) { return 20.0 * std::log10(ratio); }

TEST(RealtimeAdaptiveLimiter, UnconfiguredPassesAudioUnchanged) {
    RealtimeAdaptiveLimiter limiter;
    EXPECT_EQ(limiter.lookahead(), 0);
    EXPECT_EQ(limiter.process(0.7f, -2.0f, 0.5f, kRelease, true, 2), std::make_pair(0.7f, -2.0f));
}

TEST(RealtimeAdaptiveLimiter, CeilingAboveEveryPeakKeepsUnitGainsAndOnlyDelaysAnAllPass) {
    RealtimeAdaptiveLimiter limiter;
    limiter.configure(kRate);
    EXPECT_EQ(limiter.lookahead(), 120);
    // An impulse: nothing leaves before the lookahead, and the band sum is an all-pass, so the
    // response keeps the impulse's energy.
    double energy = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const auto [l, r] = limiter.process(i == 0 ? 0.5f : 0.0f, i == 0 ? -0.5f : 0.0f, 1.0f, kRelease, true, 3);
        if (i < 120) {
            ASSERT_EQ(l, 0.0f) << i;
        }
        for (float g : limiter.linkedGains()) ASSERT_EQ(g, 1.0f);
        EXPECT_EQ(r, -l);
        energy += static_cast<double>(l) * l;
    }
    EXPECT_NEAR(energy, 0.25, 1e-4);
}

TEST(RealtimeAdaptiveLimiter, LinkRuleHoldsNeighboursWithinAQuarterDecibel) {
    const float six = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    // Band 1 demands 6 dB: the edge band 0 sits exactly 0.25 dB above it, band 2 0.25 dB above the
    // geometric mean of bands 1 and 3.
    const auto linked = RealtimeAdaptiveLimiter::link({1.0f, six, 1.0f, 1.0f});
    EXPECT_NEAR(db(linked[0] / six), 0.25, 1e-4);
    EXPECT_EQ(linked[1], six);
    EXPECT_NEAR(db(linked[2] / std::sqrt(six * 1.0)), 0.25, 1e-4);
    EXPECT_EQ(linked[3], 1.0f);
    // Zero gains are floored inside the square roots.
    const auto silent = RealtimeAdaptiveLimiter::link({0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_EQ(silent[0], 0.0f);
    EXPECT_LT(silent[1], 1e-5f);
}

TEST(RealtimeAdaptiveLimiter, LoudBassBandPullsItsNeighbourDown) {
    RealtimeAdaptiveLimiter limiter;
    limiter.configure(kRate);
    // A 40 Hz sine at twice the ceiling: only band 0 demands about 6 dB.
    for (int n = 0; n < 24000; ++n) {
        const auto x = static_cast<float>(std::sin(2.0 * std::numbers::pi * 40.0 * n / kRate));
        limiter.process(x, x, 0.5f, kRelease, false, 1);
    }
    const auto& g = limiter.linkedGains();
    EXPECT_NEAR(db(g[0]), -6.0, 0.5);
    EXPECT_NEAR(db(g[1] / std::sqrt(g[0] * g[2])), 0.25, 1e-3);
    EXPECT_LT(db(g[1]), -2.5);
}

TEST(RealtimeAdaptiveLimiter, LowRatesDesignAtTheNominalEightKilohertz) {
    RealtimeAdaptiveLimiter low;
    low.configure(7000.0);
    RealtimeAdaptiveLimiter nominal;
    nominal.configure(8000.0);
    EXPECT_EQ(low.coefficients()[0], nominal.coefficients()[0]);  // 120 Hz
    EXPECT_EQ(low.coefficients()[3], nominal.coefficients()[3]);  // 600 Hz
    // 4000 Hz is held to 3920 Hz: w = 2 pi 0.49, so cos w = -cos(0.02 pi).
    const double cosw = std::cos(2.0 * std::numbers::pi * 0.49);
    const double alpha = std::sin(2.0 * std::numbers::pi * 0.49) / 1.41421356236;
    EXPECT_FLOAT_EQ(low.coefficients()[4].a1, static_cast<float>(-2.0 * cosw / (1.0 + alpha)));
    EXPECT_EQ(low.lookahead(), 18);  // round(0.0025 x 7000) = 17.5 rounds away from zero
}

TEST(LiveLimiterStage, LoudnessOffAppliesNoGainAndKeepsAdaptiveInactive) {
    LiveLimiterStage stage;
    LiveLimiterStage::Settings settings{true, false, 1, true, 0.1f, kRelease, 2};
    stage.beginBuffer(settings, kRate);
    EXPECT_FALSE(stage.adaptiveActive());
    EXPECT_EQ(stage.latencyFrames(), 120);
    for (int i = 0; i < 300; ++i) {
        const float x = i % 3 == 0 ? 0.9f : -0.4f;
        const auto [l, r] = stage.process(x, x, 4.0f, 2.0f);
        const float expected = i < 120 ? 0.0f : ((i - 120) % 3 == 0 ? 0.9f : -0.4f);
        ASSERT_EQ(l, expected) << i;
        ASSERT_EQ(stage.classicGain(), 1.0f);
    }
}

TEST(LiveLimiterStage, AdaptiveAddsItsLookaheadAndResetsOnEveryActiveChange) {
    LiveLimiterStage stage;
    LiveLimiterStage::Settings adaptive{true, true, 1, false, 1.0f, kRelease, 1};
    stage.beginBuffer(adaptive, kRate);
    EXPECT_TRUE(stage.adaptiveActive());
    EXPECT_EQ(stage.latencyFrames(), 240);
    for (int i = 0; i < 240; ++i) ASSERT_EQ(stage.process(i == 0 ? 0.5f : 0.0f, 0.0f, 1.0f, 1.0f).first, 0.0f);
    // The impulse arrives after both lookaheads, at unit gain (its first all-pass sample).
    EXPECT_NE(stage.process(0.0f, 0.0f, 1.0f, 1.0f).first, 0.0f);

    // Drive the adaptive limiter into reduction, switch to classic and back: it starts afresh.
    LiveLimiterStage::Settings loud = adaptive;
    loud.ceiling = 0.1f;
    stage.beginBuffer(loud, kRate);
    for (int i = 0; i < 2000; ++i) stage.process(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_LT(stage.adaptive().linkedGains()[0], 1.0f);
    LiveLimiterStage::Settings classic = loud;
    classic.architecture = 0;
    stage.beginBuffer(classic, kRate);
    EXPECT_FALSE(stage.adaptiveActive());
    EXPECT_EQ(stage.adaptive().linkedGains()[0], 1.0f);
    EXPECT_EQ(stage.latencyFrames(), 120);
    // Back to adaptive: it starts from cleared state, so the first band gains are 1 again.
    stage.beginBuffer(adaptive, kRate);
    EXPECT_TRUE(stage.adaptiveActive());
    stage.process(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(stage.adaptive().linkedGains()[0], 1.0f);
}

TEST(LiveLimiterStage, OutputGainAndPushApplyWhileLoudnessIsOnAndRateChangesReconfigure) {
    LiveLimiterStage stage;
    LiveLimiterStage::Settings settings{true, true, 0, false, 1.0f, kRelease, 1};
    stage.beginBuffer(settings, kRate);
    for (int i = 0; i < 120; ++i) stage.process(0.1f, 0.1f, 2.0f, 1.5f);
    EXPECT_FLOAT_EQ(stage.process(0.1f, 0.1f, 2.0f, 1.5f).first, 0.3f);
    stage.beginBuffer(settings, 96000.0);
    EXPECT_EQ(stage.latencyFrames(), 240);
    EXPECT_EQ(stage.process(0.1f, 0.1f, 1.0f, 1.0f).first, 0.0f);  // fresh delay line
}

}  // namespace
}  // namespace velmar::live
