#include "live/stages/live_dynamics_section.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "live/dsp/realtime_crossovers.h"
#include "live/stages/live_limiter_stage.h"

namespace velmar::live {
namespace live_dynamics_section_test {

constexpr double kRate = 48000.0;

RealtimeCrossovers crossoversAt(double rate) {
    RealtimeCrossovers crossovers;
    crossovers.configure(rate, 0.0f, {});
    return crossovers;
}

// The split against its filters written out one by one: each a transposed direct form II
// section run twice in series per channel; low = (lp 180 then lp 3.5 k) + (lp 180 then hp 3.5 k),
// mid and high = hp 180 then lp or hp 3.5 k. The bands must have their bits on every sample,
// through a change of rate (new coefficients for the same memories) and after a reset.
TEST(LiveDynamicsBandSplit, GivesTheBitsOfItsFiltersRunOneByOne) {
    using Coefficients = MasteringDSPMath::BiquadCoefficients;
    struct Cascade {
        float z[2][2][2] = {};  // channel, section, (z1, z2)
        std::pair<float, float> run(const Coefficients& c, std::pair<float, float> x) {
            float in[2] = {x.first, x.second};
            for (int ch = 0; ch < 2; ++ch) {
                for (int section = 0; section < 2; ++section) {
                    float* m = z[ch][section];
                    const float y = c.b0 * in[ch] + m[0];
                    m[0] = m[1] + c.b1 * in[ch] - c.a1 * y;
                    m[1] = c.b2 * in[ch] - c.a2 * y;
                    in[ch] = y;
                }
            }
            return {in[0], in[1]};
        }
    };
    LiveDynamicsBandSplit split;
    Cascade low, alignLow, alignHigh, rest, mid, high;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    const RealtimeCrossovers at48k = crossoversAt(kRate), at44k = crossoversAt(44100.0);
    for (int n = 0; n < 3000; ++n) {
        if (n == 2500) {
            split.reset();
            low = alignLow = alignHigh = rest = mid = high = Cascade{};
        }
        const RealtimeCrossovers& x = n < 1200 ? at48k : at44k;
        if (n % 512 == 0 || n == 1200) split.prepare(x);
        const std::pair<float, float> in = {sample(random), 0.5f * sample(random)};
        const auto bands = split.split(in);
        const auto l = low.run(x.lp180, in);
        const auto al = alignLow.run(x.lp3500, l), ah = alignHigh.run(x.hp3500, l);
        const auto r = rest.run(x.hp180, in);
        const auto m = mid.run(x.lp3500, r), h = high.run(x.hp3500, r);
        const float expected[] = {al.first + ah.first, al.second + ah.second, m.first, m.second, h.first, h.second};
        const float got[] = {bands.low.first, bands.low.second, bands.mid.first, bands.mid.second, bands.high.first,
                             bands.high.second};
        for (int k = 0; k < 6; ++k) ASSERT_EQ(bits(got[k]), bits(expected[k])) << "sample " << n << ", value " << k;
    }
}

TEST(LiveDynamicsSection, LookaheadFollowsTheRate) {
    EXPECT_EQ(LiveDynamicsSection::lookaheadFrames(44100.0), 132);
    EXPECT_EQ(LiveDynamicsSection::lookaheadFrames(48000.0), 144);
    EXPECT_EQ(LiveDynamicsSection::lookaheadFrames(96000.0), 288);
    EXPECT_EQ(LiveDynamicsSection::lookaheadFrames(384000.0), 1023);
    EXPECT_EQ(LiveDynamicsSection::lookaheadFrames(100.0), 0);
}

TEST(LiveDynamicsSection, StagesOffAndImpactWithinTheDeadZonePassBitForBit) {
    const auto crossovers = crossoversAt(kRate);
    LiveDynamicsSection section;
    LiveDynamicsSection::Settings settings;
    settings.enabled = true;
    settings.impact = {0.005f, -0.005f, 0.004f, 0.0f, 0.0f, -0.001f};
    std::mt19937 random(9);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (int buffer = 0; buffer < 10; ++buffer) {
        section.beginBuffer(settings, kRate, crossovers);
        EXPECT_FALSE(section.running());
        for (int n = 0; n < 256; ++n) {
            const float l = sample(random), r = sample(random);
            ASSERT_EQ(section.process(l, r), std::make_pair(l, r));
        }
        const auto reports = section.endBuffer();
        EXPECT_EQ(reports.compressionDB, 0.0f);
        EXPECT_FALSE(reports.impactActive);
    }
}

TEST(LiveDynamicsSection, CompressesThenFadesOutToAnExactPassThrough) {
    const auto crossovers = crossoversAt(kRate);
    LiveDynamicsSection section;
    LiveDynamicsSection::Settings on;
    on.enabled = true;
    on.thresh = -30.0f;
    on.ratio = 2.05f;  // amount 1, peak detection
    on.compReferenceDB = -20.0f;
    float reduction = 0.0f;
    int n = 0;
    for (int buffer = 0; buffer < 100; ++buffer) {
        section.beginBuffer(on, kRate, crossovers);
        for (int i = 0; i < 480; ++i, ++n) {
            const auto x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * n / kRate));
            section.process(x, x);
        }
        reduction = section.endBuffer().compressionDB;
    }
    EXPECT_GT(reduction, 3.0f);
    EXPECT_EQ(section.engagement(), 1.0f);

    LiveDynamicsSection::Settings off = on;
    off.thresh = -60.0f;
    off.ratio = 1.0f;
    for (int buffer = 0; buffer < 100; ++buffer) {
        section.beginBuffer(off, kRate, crossovers);
        EXPECT_TRUE(section.running());  // keeps running while it fades out
        for (int i = 0; i < 480; ++i) section.process(0.1f, 0.2f);
    }
    section.beginBuffer(off, kRate, crossovers);
    EXPECT_EQ(section.engagement(), 0.0f);
    EXPECT_EQ(section.process(0.3f, -0.7f), std::make_pair(0.3f, -0.7f));

    // Clearing the chain bypasses at once; a reset makes the section cold again.
    off.enabled = false;
    section.beginBuffer(off, kRate, crossovers);
    EXPECT_FALSE(section.running());
    section.reset();
    off.enabled = true;
    section.beginBuffer(off, kRate, crossovers);
    EXPECT_FALSE(section.running());
}

TEST(LiveDynamicsSection, LowBandImpactAttackRaisesTransientsByAtMostSixDecibels) {
    const auto crossovers = crossoversAt(kRate);
    LiveDynamicsSection section;
    LiveDynamicsSection::Settings settings;
    settings.enabled = true;
    settings.impact = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float largestGain = 0.0f;
    std::array<float, 3> largestReport{};
    int n = 0;
    for (int buffer = 0; buffer < 200; ++buffer) {
        section.beginBuffer(settings, kRate, crossovers);
        for (int i = 0; i < 240; ++i, ++n) {
            // 60 Hz bursts of 50 ms every 250 ms: sharp low-band transients.
            const bool burst = n % 12000 < 2400;
            const float x = burst ? static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * 60.0 * n / kRate)) : 0.0f;
            section.process(x, x);
            const auto gains = section.impactGains();
            largestGain = std::max(largestGain, gains[0]);
            ASSERT_LE(gains[0], 1.9952624f);
            ASSERT_EQ(gains[1], 1.0f);
            ASSERT_EQ(gains[2], 1.0f);
        }
        const auto reports = section.endBuffer();
        ASSERT_TRUE(reports.impactActive);
        for (size_t b = 0; b < 3; ++b) largestReport[b] = std::max(largestReport[b], reports.impactDB[b]);
        ASSERT_LE(reports.impactDB[0], 6.0f);
    }
    EXPECT_GT(largestGain, 1.5f);
    EXPECT_GT(largestReport[0], 3.0f);
    EXPECT_EQ(largestReport[1], 0.0f);
    EXPECT_EQ(largestReport[2], 0.0f);
}

TEST(LiveDynamicsSection, SettingsComeFromThePublishedBlock) {
    DSPParameterBlock block{};
    block.processingOn = 1;
    block.thresh = -24.0f;
    block.ratio = 1.5f;
    block.compRMS = 1;
    block.comp2Thresh = -60.0f;
    block.comp2Ratio = 1.0f;
    block.compReferenceDB = -18.0f;
    block.processingRevision = 2;
    block.impactMidSustain = -0.5f;
    block.impactHighAttack = 0.25f;
    const auto dynamics = LiveDynamicsSection::Settings::from(block);
    EXPECT_TRUE(dynamics.enabled);
    EXPECT_EQ(dynamics.thresh, -24.0f);
    EXPECT_TRUE(dynamics.compRMS);
    EXPECT_FALSE(dynamics.comp2RMS);
    EXPECT_EQ(dynamics.compReferenceDB, -18.0f);
    EXPECT_EQ(dynamics.impact, (std::array<float, 6>{0.0f, 0.0f, 0.0f, -0.5f, 0.25f, 0.0f}));

    block.loudnessEnabled = 1;
    block.adaptiveLimiter = 1;
    block.truePeakSafetyLock = 1;
    block.ceiling = 0.9f;
    block.limRelC = 0.999f;
    const auto limiter = LiveLimiterStage::Settings::from(block);
    EXPECT_TRUE(limiter.enabled && limiter.loudnessEnabled && limiter.truePeakSafetyLock);
    EXPECT_EQ(limiter.architecture, 1);
    EXPECT_EQ(limiter.ceiling, 0.9f);
    EXPECT_EQ(limiter.release, 0.999f);
    EXPECT_EQ(limiter.processingRevision, 2);
}

TEST(RealtimeCrossovers, BelowEightKilohertzDesignsAsAtEightKilohertz) {
    const auto low = crossoversAt(7000.0);
    const auto nominal = crossoversAt(8000.0);
    EXPECT_EQ(low.lp180, nominal.lp180);
    EXPECT_EQ(low.hp1k, nominal.hp1k);
    EXPECT_EQ(low.lp3500, nominal.lp3500);
    EXPECT_EQ(low.hp5k, nominal.hp5k);
    EXPECT_EQ(low.dynEqTiming, nominal.dynEqTiming);
    // At 8000 Hz the 5 kHz pair is held to 0.49 x 8000 = 3920 Hz: w = 0.98 pi.
    const double w = 0.98 * std::numbers::pi;
    const double m = 1.0 / (1.0 + std::sin(w) / 1.41421356236);
    EXPECT_FLOAT_EQ(nominal.lp5k.b0, static_cast<float>((1.0 - std::cos(w)) / 2.0 * m));
    // At 48 kHz the K-weighting is the standard's.
    const auto k = crossoversAt(48000.0);
    EXPECT_NEAR(k.kShelfCoefficients.b0, 1.53512486, 1e-6);
    EXPECT_NEAR(k.kHighpassCoefficients.a1, -1.99004745, 1e-6);
}

TEST(RealtimeCrossovers, DynamicTimingAndMonoBassFollowTheirInputs) {
    RealtimeCrossovers crossovers;
    crossovers.configure(kRate, 0.0f, {});
    EXPECT_EQ(crossovers.bassHPCutoff, 105.0f);
    EXPECT_EQ(crossovers.bassHP, MonoBassCoefficients::highpass(105.0, kRate));
    EXPECT_FLOAT_EQ(crossovers.dynEqTiming[0].attack, static_cast<float>(std::exp(-1.0 / (0.032 * kRate))));
    crossovers.configure(kRate, 120.0f, {});
    EXPECT_EQ(crossovers.bassHPCutoff, 120.0f);
    crossovers.configure(kRate, 0.0f, {});
    EXPECT_EQ(crossovers.bassHPCutoff, 120.0f);  // off keeps the last cutoff
    const float responses[] = {1.65f, 1.0f};
    crossovers.configure(kRate, 0.0f, responses);
    EXPECT_EQ(crossovers.bassHPCutoff, 105.0f);  // a redesign forgets it
    EXPECT_FLOAT_EQ(crossovers.dynEqTiming[0].attack, static_cast<float>(std::exp(-1.0 / (0.032 * kRate * 1.65))));
    EXPECT_FLOAT_EQ(crossovers.dynEqTiming[0].baselineRise, static_cast<float>(std::exp(-1.0 / (1.2 * kRate))));
    EXPECT_EQ(crossovers.dynEqTimingResponse[5], 1.0f);
    const float tiny[] = {1.6505f};
    crossovers.configure(kRate + 0.4, 120.0f, tiny);
    EXPECT_EQ(crossovers.crossoverSampleRate, kRate);  // within the tolerances: no redesign
}

}  // namespace
}  // namespace velmar::live
