#include "live/stages/bus_compressor_stage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "live/dsp/compressor_level_reference.h"
#include "live/dsp/program_compressor_release.h"
#include "live/dsp/realtime_crossovers.h"
#include "live/mapping/live_dynamics_settings.h"
#include "live/stages/live_dynamics_section.h"

namespace velmar::live {
namespace bus_compressor_stage_test {

constexpr double kRate = 48000.0;
using Pair = std::pair<float, float>;

double gainDB(float gain) { return 20.0 * std::log10(gain); }

BusCompressorStage::Controls controls(float threshold, float amount, bool glue, int lookahead = 0) {
    const auto c = static_cast<float>(1.0 - std::exp(-1.0 / (0.010 * kRate)));
    const auto t = static_cast<float>(1.0 - std::exp(-1.0 / (0.025 * kRate)));
    return {threshold, amount, true, glue, lookahead, c, t, 1};
}

// The nine values of a frame (the three bands' pairs, then the three gains) equal bit for bit.
::testing::AssertionResult sameOutputBits(const BusCompressorStage::Output& got, const BusCompressorStage::Output& expected) {
    const float e[] = {expected.low.first, expected.low.second, expected.mid.first, expected.mid.second, expected.high.first,
                       expected.high.second, expected.lowGain, expected.midGain, expected.highGain};
    const float g[] = {got.low.first, got.low.second, got.mid.first, got.mid.second, got.high.first,
                       got.high.second, got.lowGain, got.midGain, got.highGain};
    for (int k = 0; k < 9; ++k) {
        if (std::bit_cast<uint32_t>(g[k]) != std::bit_cast<uint32_t>(e[k]))
            return ::testing::AssertionFailure() << "value " << k << ": " << g[k] << " against " << e[k];
    }
    return ::testing::AssertionSuccess();
}

struct DetectorCase {
    const char* name;
    float amount;
    bool glue;
    int band;          // 0 low (knee 2.5 dB below the threshold), 1 mid (6 dB), 2 high (15 dB)
    double overDB;     // level above the band's threshold
    double expectedDB; // hand-derived: (1/R - 1) x over, or (1/R - 1)(x + k/2)^2 / (2k) in the knee
};

TEST(BusCompressorStage, DetectorsWorkAtTheirRatiosAndKnees) {
    const DetectorCase cases[] = {
        {"peak, amount 0.5: ratio 1.525", 0.5f, false, 0, 10.0, (1.0 / 1.525 - 1.0) * 10.0},
        {"peak, amount 1: ratio 2.05", 1.0f, false, 0, 10.0, -5.1219512},
        {"peak in the knee centre", 1.0f, false, 1, 0.0, (1.0 / 2.05 - 1.0) * 1.5 * 1.5 / 6.0},
        {"RMS, amount 0.5: ratio 1.375", 0.5f, true, 1, 10.0, (1.0 / 1.375 - 1.0) * 10.0},
        {"RMS in the high band", 0.5f, true, 2, 8.0, (1.0 / 1.375 - 1.0) * 8.0},
        {"RMS below the knee", 1.0f, true, 0, -5.0, 0.0},
    };
    const auto timing = BusCompressorStage::Timing::live(kRate);
    const auto sidechain = GlueSidechain::highpass80(kRate);
    const float offsets[3] = {-2.5f, -6.0f, -15.0f};
    for (const auto& test : cases) {
        BusCompressorStage stage;
        // Peak path: a constant level of 0.5; RMS path: a 1 kHz sine of amplitude 0.5 (RMS 0.5 / sqrt 2),
        // which the 80 Hz side-chain high-pass leaves in place.
        const double level = test.glue ? 0.5 / std::sqrt(2.0) : 0.5;
        const auto threshold = static_cast<float>(20.0 * std::log10(level) - test.overDB - offsets[test.band]);
        const auto c = controls(threshold, test.amount, test.glue);
        float gain = 0.0f;
        for (int n = 0; n < 96000; ++n) {
            const float x = test.glue ? static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * n / kRate))
                                      : 0.5f;
            Pair bands[3] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
            bands[test.band] = {x, -x};
            const auto out = stage.process(bands[0], bands[1], bands[2], c, timing, sidechain);
            gain = test.band == 0 ? out.lowGain : (test.band == 1 ? out.midGain : out.highGain);
        }
        EXPECT_NEAR(gainDB(gain), test.expectedDB, 0.02) << test.name;
    }
}

TEST(BusCompressorStage, GlueHearsTheBandDelayedByTheLookaheadPunchyDoesNot) {
    const auto timing = BusCompressorStage::Timing::live(kRate);
    const auto sidechain = GlueSidechain::highpass80(kRate);
    for (bool glue : {false, true}) {
        BusCompressorStage stage;
        const auto c = controls(0.0f, 0.5f, glue, LiveDynamicsSection::lookaheadFrames(kRate));
        std::mt19937 random(5);
        std::uniform_real_distribution<float> sample(-0.01f, 0.01f);  // far below any threshold
        std::vector<float> input;
        for (int n = 0; n < 1000; ++n) {
            input.push_back(sample(random));
            const auto out = stage.process({input.back(), input.back()}, {0.0f, 0.0f}, {0.0f, 0.0f}, c, timing, sidechain);
            const float expected = glue ? (n < 144 ? 0.0f : input[static_cast<size_t>(n - 144)]) : input.back();
            ASSERT_NEAR(out.low.first, expected, 1e-9f) << glue << " " << n;
        }
        EXPECT_DOUBLE_EQ(stage.effectiveDelayFrames(), glue ? 144.0 : 0.0);
    }
}

TEST(BusCompressorStage, PunchyToGlueGlidesOverAboutTwentyFiveMilliseconds) {
    const auto timing = BusCompressorStage::Timing::live(kRate);
    const auto sidechain = GlueSidechain::highpass80(kRate);
    BusCompressorStage stage;
    float previous = 0.0f;
    float largestStep = 0.0f;
    for (int n = 0; n < 96000; ++n) {
        const bool glue = n >= 48000;
        const auto c = controls(-30.0f, 1.0f, glue, 144);
        const auto x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * n / kRate));
        const auto out = stage.process({x, x}, {0.0f, 0.0f}, {0.0f, 0.0f}, c, timing, sidechain);
        if (n > 24000) largestStep = std::max(largestStep, std::fabs(out.lowGain - previous));
        previous = out.lowGain;
        if (n == 48000 + 1200) {
            EXPECT_NEAR(stage.modeMix(), 1.0 - std::exp(-1.0), 0.01);
        }
    }
    EXPECT_EQ(stage.modeMix(), 1.0f);
    EXPECT_LT(largestStep, 0.002f);
}

TEST(BusCompressorStage, SwitchingOffFadesTheEngagementAndKeepsTheMode) {
    const auto timing = BusCompressorStage::Timing::live(kRate);
    const auto sidechain = GlueSidechain::highpass80(kRate);
    BusCompressorStage stage;
    auto on = controls(-30.0f, 1.0f, true, 0);
    stage.process({0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}, on, timing, sidechain);
    EXPECT_EQ(stage.engagement(), 1.0f);  // first call starts at the end values
    EXPECT_EQ(stage.modeMix(), 1.0f);
    auto off = on;
    off.wanted = false;
    off.glue = false;
    for (int n = 0; n < 48000; ++n) stage.process({0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}, off, timing, sidechain);
    EXPECT_EQ(stage.engagement(), 0.0f);
    EXPECT_EQ(stage.amount(), 0.0f);
    EXPECT_EQ(stage.modeMix(), 1.0f);
    const auto out = stage.process({0.25f, -0.5f}, {0.125f, 0.0f}, {0.0f, 1.0f}, off, timing, sidechain);
    EXPECT_EQ(out.low, Pair(0.25f, -0.5f));
    EXPECT_EQ(out.high, Pair(0.0f, 1.0f));
    stage.reset();
    EXPECT_EQ(stage.effectiveDelayFrames(), 0.0);
}

// One stage of each kernel through the same bands and controls: every output and gain must carry
// the plain form's bits. The bands swell from silence through the knees to well above them while
// the threshold moves on every sample; the mode, the engagement and the revision switch midway (so
// their glides pass through values between 0 and 1); the second run ends on a denormal, -0, huge
// values, an infinity and a NaN, which spread through the detectors until the end.
TEST(BusCompressorStage, BothKernelsGiveThePlainKernelsBits) {
    const auto timing = BusCompressorStage::Timing::live(kRate);
    const auto sidechain = GlueSidechain::highpass80(kRate);
    using Kernel = BusCompressorStage::Kernel;
    EXPECT_EQ(BusCompressorStage(Kernel::plain).kernel(), Kernel::plain);
    BusCompressorStage plain(Kernel::plain), lanes(Kernel::lanes);
    // The same two kernels taking their bands in lanes, as the dynamics section hands them over.
    BusCompressorStage plainBands(Kernel::plain), lanesBands(Kernel::lanes);
    EXPECT_EQ(lanes.kernel(), Kernel::lanes);
    const auto pairsOf = [](const BusCompressorStage::BandsOutput& o) {
        const auto l = o.bands.left, r = o.bands.right;
        return BusCompressorStage::Output{{l[0], r[0]}, {l[1], r[1]}, {l[2], r[2]}, o.gains[0], o.gains[1], o.gains[2]};
    };
    std::mt19937 random(23);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    int reducing = 0, untouched = 0;
    for (int run = 0; run < 2; ++run) {
        for (auto* stage : {&plain, &lanes, &plainBands, &lanesBands}) stage->reset();
        const int frames = run == 0 ? 6000 : 600;
        for (int n = 0; n < frames; ++n) {
            const float swell = static_cast<float>(std::pow(10.0, -3.0 + 3.2 * n / frames));
            Pair bands[3];
            for (int b = 0; b < 3; ++b) {
                const float scale = swell * (b == 0 ? 1.0f : b == 1 ? 0.5f : 0.2f);
                bands[b] = {scale * noise(random), scale * noise(random)};
            }
            if (run == 1 && n >= 560) {
                const float odd[] = {1e-40f, -0.0f, 3e30f, -3e30f, std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN()};
                bands[n % 3].first = odd[(n - 560) % 6];
            }
            auto c = controls(-30.0f + 12.0f * static_cast<float>(std::sin(n * 0.01)), n < frames / 2 ? 1.0f : 0.4f,
                              (n / 700) % 2 == 1, 144);
            c.wanted = !(n >= 2500 && n < 3000);
            c.processingRevision = n < 1500 ? 1 : 3;
            const auto p = plain.process(bands[0], bands[1], bands[2], c, timing, sidechain);
            const auto l = lanes.process(bands[0], bands[1], bands[2], c, timing, sidechain);
            ASSERT_TRUE(sameOutputBits(l, p)) << "run " << run << ", frame " << n;
            const BusCompressorStage::Bands in{FloatLanes{bands[0].first, bands[1].first, bands[2].first, 0.0f},
                                               FloatLanes{bands[0].second, bands[1].second, bands[2].second, 0.0f}};
            for (auto* stage : {&plainBands, &lanesBands}) {
                const auto o = stage->processBands(in, c, timing, sidechain);
                ASSERT_TRUE(sameOutputBits(pairsOf(o), p)) << "run " << run << ", frame " << n;
                // The idle lane stays a +0, so the next stage reads the zero a pair would give it.
                ASSERT_EQ(std::bit_cast<uint32_t>(o.bands.left[3]), 0u) << n;
                ASSERT_EQ(std::bit_cast<uint32_t>(o.bands.right[3]), 0u) << n;
            }
            ASSERT_EQ(lanes.effectiveDelayFrames(), plain.effectiveDelayFrames()) << n;
            if (run == 0) {
                for (float g : {p.lowGain, p.midGain, p.highGain}) {
                    if (g < 1.0f) ++reducing;
                    else if (g == 1.0f) ++untouched;
                }
            }
        }
    }
    // The fixture reaches both sides of the knees: frames with no reduction and frames with one.
    EXPECT_GT(reducing, 1000);
    EXPECT_GT(untouched, 1000);
}

// A stage switched on but with every band under its knees, its reductions and releases at zero,
// asks for nothing: both kernels must still give the plain kernel's bits on every frame, as it
// enters that rest, leaves it on a burst, releases (not at rest though nothing is asked) and comes
// back to it. Releases of 0 and a release average of a few frames (a timing for a rate of 1 Hz)
// bring the reductions back to exactly zero within about a hundred quiet frames, through
// subnormal averages; the quiet bands hold zeros of both signs and subnormals. A burst that only
// the RMS detector hears must leave the rest as surely as a loud one.
TEST(BusCompressorStage, BandsUnderTheirKneesAfterAReleaseGiveThePlainKernelsBits) {
    const std::array<float, 3> attack = {0.5f, 0.4f, 0.3f}, instant = {0.0f, 0.0f, 0.0f};
    const BusCompressorStage::Timing timing(attack, instant, attack, instant, 1.0);
    ASSERT_TRUE(timing.releasesHoldZero);
    const auto sidechain = GlueSidechain::highpass80(kRate);
    using Kernel = BusCompressorStage::Kernel;
    BusCompressorStage plain(Kernel::plain), lanes(Kernel::lanes);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const float odd[] = {0.0f, -0.0f, 1e-40f, -1e-40f, 1e-30f};
    int quietUnity = 0, reducing = 0, releasing = 0, peakSilent = 0, rmsOnly = 0;
    for (int n = 0; n < 7200; ++n) {
        const int phase = n % 400;
        const bool burst = phase < 40;
        Pair bands[3];
        for (int b = 0; b < 3; ++b) {
            const float scale = burst && (n / 400) % 2 == 0 ? 0.8f : 1e-3f;
            bands[b] = {scale * noise(random), scale * noise(random)};
        }
        // Every other burst is a 1 kHz square wave in the mid band alone, 3 dB under the band's
        // threshold: inside the RMS detector's knee (4.5 dB either side), below the peak one's
        // (1.5 dB), so only the RMS detector asks.
        if (burst && (n / 400) % 2 == 1) {
            const float square = (n / 24) % 2 == 0 ? 0.0355f : -0.0355f;
            bands[1] = {square, square};
        }
        if (!burst && phase % 7 == 0) bands[phase % 3].first = odd[(phase / 7) % 5];
        auto c = controls(-20.0f + static_cast<float>(std::sin(n * 0.002)), 0.8f, (n / 1200) % 2 == 1, 3);
        c.processingRevision = n < 3600 ? 1 : 3;
        const auto p = plain.process(bands[0], bands[1], bands[2], c, timing, sidechain);
        const auto l = lanes.process(bands[0], bands[1], bands[2], c, timing, sidechain);
        ASSERT_TRUE(sameOutputBits(l, p)) << "frame " << n;
        const bool unity = p.lowGain == 1.0f && p.midGain == 1.0f && p.highGain == 1.0f;
        if (burst && !unity) ++reducing;
        if (burst && (n / 400) % 2 == 1) {
            // The square wave: no reduction while only the peak detector is heard (punchy), one
            // once the RMS detector is mixed in.
            if (lanes.modeMix() == 0.0f && unity) ++peakSilent;
            if (lanes.modeMix() > 0.0f && p.midGain < 1.0f) ++rmsOnly;
        }
        if (!burst && phase < 60 && !unity) ++releasing;
        if (!burst && phase > 200 && unity) ++quietUnity;
    }
    // The fixture reaches each side: reductions in the bursts (the square wave's from the RMS
    // detector alone), releases after them, and long quiet stretches with nothing left to release.
    EXPECT_GT(reducing, 500);
    EXPECT_GT(peakSilent, 30);
    EXPECT_GT(rmsOnly, 100);
    EXPECT_GT(releasing, 50);
    EXPECT_GT(quietUnity, 3000);
}

// Whether a stage reads its threshold: only while its amount is above 0 or about to leave 0, so a
// caller may skip finding it otherwise. Each side of the law: an amount at 0 with a target of 0
// (wanted at amount 0, or not wanted) reads none; a target above 0, an amount still gliding down
// after the stage is switched off, or a step that is not finite reads it.
TEST(BusCompressorStage, ReadsItsThresholdOnlyWhileItsAmountCanLeaveZero) {
    const auto timing = BusCompressorStage::Timing::live(kRate);
    const auto sidechain = GlueSidechain::highpass80(kRate);
    const auto atAmount = [](float amount, bool wanted) {
        auto c = controls(-20.0f, amount, false);
        c.wanted = wanted;
        return c;
    };
    {
        const BusCompressorStage fresh;
        EXPECT_FALSE(fresh.usesThreshold(atAmount(0.0f, true)));
        EXPECT_FALSE(fresh.usesThreshold(atAmount(0.7f, false)));
        EXPECT_TRUE(fresh.usesThreshold(atAmount(0.7f, true)));
        EXPECT_TRUE(fresh.usesThreshold(atAmount(1e-30f, true)));
        auto unbounded = atAmount(0.0f, true);
        unbounded.controlSmoothing = std::numeric_limits<float>::infinity();
        EXPECT_TRUE(fresh.usesThreshold(unbounded));
    }
    BusCompressorStage stage;
    const Pair loud{0.5f, -0.5f};
    stage.process(loud, loud, loud, atAmount(0.7f, true), timing, sidechain);
    stage.process(loud, loud, loud, atAmount(0.0f, false), timing, sidechain);
    ASSERT_GT(stage.amount(), 0.0f);
    EXPECT_TRUE(stage.usesThreshold(atAmount(0.0f, false)));  // still gliding down
    for (int n = 0; n < 48000 && stage.amount() != 0.0f; ++n)
        stage.process(loud, loud, loud, atAmount(0.0f, false), timing, sidechain);
    ASSERT_EQ(stage.amount(), 0.0f);
    EXPECT_FALSE(stage.usesThreshold(atAmount(0.0f, false)));
    EXPECT_TRUE(stage.usesThreshold(atAmount(0.7f, true)));  // switched on again
}

// A stage given a NaN threshold whenever it says it reads none must give the bits of one always
// given the programme's threshold, and both kernels the plain one's; so must a stage that skips
// the glide (processAtRest) whenever its controls rested on the last sample and are the same but
// for the threshold. At revision 3 (the program-dependent releases heard) the stage starts
// switched off with its releases at rest, is switched on over loud bands, then off until its
// amount has glided to 0, then on again; the mode flips every 3000 frames.
TEST(BusCompressorStage, AStageThatReadsNoThresholdGivesTheBitsOfOneThatIsGivenIt) {
    const auto timing = BusCompressorStage::Timing::live(kRate);
    const auto sidechain = GlueSidechain::highpass80(kRate);
    using Kernel = BusCompressorStage::Kernel;
    BusCompressorStage plain(Kernel::plain), lanes(Kernel::lanes), unread(Kernel::lanes), held(Kernel::lanes);
    BusCompressorStage::Controls last{};
    int skippedGlides = 0;
    std::mt19937 random(41);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    int skipped = 0, read = 0, reducing = 0;
    for (int n = 0; n < 30000; ++n) {
        const bool wanted = (n >= 2000 && n < 8000) || n >= 28000;
        const float swell = 0.05f + 0.6f * static_cast<float>(n % 4000) / 4000.0f;
        const Pair bands[3] = {{swell * noise(random), swell * noise(random)},
                               {0.5f * swell * noise(random), 0.5f * swell * noise(random)},
                               {0.2f * swell * noise(random), 0.2f * swell * noise(random)}};
        auto c = controls(-30.0f + 6.0f * static_cast<float>(std::sin(n * 0.003)), 0.8f, (n / 3000) % 2 == 1, 144);
        c.wanted = wanted;
        c.processingRevision = 3;
        auto blind = c;
        if (unread.usesThreshold(c)) {
            ++read;
        } else {
            blind.threshold = std::numeric_limits<float>::quiet_NaN();
            ++skipped;
        }
        const bool same = c.targetAmount == last.targetAmount && c.wanted == last.wanted && c.glue == last.glue &&
                          c.lookaheadFrames == last.lookaheadFrames && c.controlSmoothing == last.controlSmoothing &&
                          c.transitionSmoothing == last.transitionSmoothing &&
                          c.processingRevision == last.processingRevision;
        const bool rests = n > 0 && held.controlsRested() && same;
        skippedGlides += rests ? 1 : 0;
        last = c;
        const auto p = plain.process(bands[0], bands[1], bands[2], c, timing, sidechain);
        const auto outputs = {lanes.process(bands[0], bands[1], bands[2], c, timing, sidechain),
                              unread.process(bands[0], bands[1], bands[2], blind, timing, sidechain),
                              rests ? held.processAtRest(bands[0], bands[1], bands[2], c, timing, sidechain)
                                    : held.process(bands[0], bands[1], bands[2], c, timing, sidechain)};
        for (const auto& o : outputs) ASSERT_TRUE(sameOutputBits(o, p)) << "frame " << n;
        if (p.lowGain < 1.0f) ++reducing;
    }
    // The fixture reaches both sides: long stretches that read no threshold, and compression.
    EXPECT_GT(skipped, 10000);
    EXPECT_GT(read, 7000);
    EXPECT_GT(reducing, 3000);
    EXPECT_GT(skippedGlides, 10000);
    EXPECT_LT(skippedGlides, 29000);  // and the glides between (switching on and off, mode flips) ran
}

TEST(CompressorBuildingBlocks, LevelReferenceSeedsAndReleaseHoldsTheDeepestReduction) {
    CompressorLevelReference reference;
    // Seeded at -20 dB, silence pulls it down by the one-pole step.
    EXPECT_NEAR(reference.process(0.0f, 0.0f, -20.0f, 0.5), -20.0 + 10.0 * std::log10(0.5), 1e-5);
    CompressorLevelReference loud;
    EXPECT_EQ(loud.process(4.0f, 4.0f, 12.0f, 0.9), 0.0f);  // clamped to 0 dB
    CompressorLevelReference quiet;
    EXPECT_EQ(quiet.process(0.0f, 0.0f, -90.0f, 0.0), -60.0f);

    ProgramCompressorRelease release;
    const ProgramCompressorRelease::Coefficients c{0.5, 0.9, 0.99};
    EXPECT_FLOAT_EQ(release.process(-6.0f, c), -6.0f);
    EXPECT_FLOAT_EQ(release.process(3.0f, c), -5.4f);  // positive demands count as no reduction
}

// A steady level (coefficient 0, so the power is the frame's own) reads as its decibels from the
// direct definition, 20 log10 of the amplitude, within 2e-5 dB, and is held to -60..0 dB: cases
// each side of both ends and across the range.
TEST(CompressorBuildingBlocks, LevelReferenceReadsTheDecibelsOfTheLevelWithinItsRange) {
    for (const double db : {-80.0, -60.01, -59.99, -47.3, -30.0, -12.5, -6.0206, -1.0, -0.01, 0.01, 3.0}) {
        const auto amplitude = static_cast<float>(std::pow(10.0L, db / 20.0L));
        const long double exact = 20.0L * std::log10(static_cast<long double>(amplitude));
        const long double expected = std::clamp(exact, -60.0L, 0.0L);
        CompressorLevelReference reference;
        const float got = reference.process(amplitude, -amplitude, -20.0f, 0.0);
        EXPECT_NEAR(got, static_cast<double>(expected), 2e-5) << db;
        if (db < -60.0) {
            EXPECT_EQ(got, -60.0f) << db;
        }
        if (db > 0.0) {
            EXPECT_EQ(got, 0.0f) << db;
        }
    }
}

TEST(CompressorSettings, ConstantsFollowTheModeWordAndTheReference) {
    const auto punchy = compressorConstants(0.5f, "punchy", -20.0f, kRate);
    EXPECT_FLOAT_EQ(punchy.ratio, 1.525f);
    EXPECT_FALSE(punchy.rms);
    EXPECT_EQ(punchy.knee, 3.0f);
    EXPECT_FLOAT_EQ(punchy.thresh, -18.0f);  // -20 + 12 - 20 x 0.5
    EXPECT_FLOAT_EQ(punchy.atk[0], static_cast<float>(std::exp(-1.0 / (kRate * 0.012))));
    EXPECT_FLOAT_EQ(punchy.rel[2], static_cast<float>(std::exp(-1.0 / (kRate * 0.090))));
    for (const char* other : {"glue", "Punchy", ""}) {
        const auto glue = compressorConstants(0.5f, other, -20.0f, kRate);
        EXPECT_FLOAT_EQ(glue.ratio, 1.375f) << other;
        EXPECT_TRUE(glue.rms);
        EXPECT_EQ(glue.knee, 9.0f);
        EXPECT_FLOAT_EQ(glue.atk[1], static_cast<float>(std::exp(-1.0 / (kRate * 0.030))));
        EXPECT_FLOAT_EQ(glue.rel[0], static_cast<float>(std::exp(-1.0 / (kRate * 0.420))));
    }
    EXPECT_FLOAT_EQ(compressorConstants(1.0f, "glue", 0.0f, kRate).thresh, -8.0f);
    EXPECT_FLOAT_EQ(compressorConstants(0.0f, "glue", -61.0f, kRate).thresh, -48.0f);

    const CompressorConstants off{};
    EXPECT_EQ(compressorStageConstants(0.009f, "punchy", -20.0f, kRate), off);
    EXPECT_EQ(off.thresh, -60.0f);
    EXPECT_EQ(off.ratio, 1.0f);
    EXPECT_EQ(compressorStageConstants(3.0f, "punchy", -20.0f, kRate), compressorConstants(1.0f, "punchy", -20.0f, kRate));
    EXPECT_EQ(compressorReferenceDB(-14.0f, 30.0f), 0.0f);
    EXPECT_EQ(compressorReferenceDB(-30.0f, -40.0f), -48.0f);
    EXPECT_EQ(compressorReferenceDB(-50.0f, -18.0f), -60.0f);
}

TEST(LimiterSettings, CeilingPushAndReleaseMappings) {
    EXPECT_FLOAT_EQ(limiterCeilingLinear(-1.0f), 0.89125094f);
    EXPECT_EQ(limiterCeilingLinear(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(limiterPushLinear(3.0f, true), 1.4125376f);
    EXPECT_FLOAT_EQ(limiterPushLinear(9.0f, true), 1.9952623f);
    EXPECT_EQ(limiterPushLinear(-2.0f, true), 1.0f);
    EXPECT_EQ(limiterPushLinear(6.0f, false), 1.0f);
    EXPECT_FLOAT_EQ(limiterReleaseCoefficient("punchy", kRate), static_cast<float>(std::exp(-1.0 / (0.065 * kRate))));
    EXPECT_FLOAT_EQ(limiterReleaseCoefficient("smooth", kRate), static_cast<float>(std::exp(-1.0 / (0.15 * kRate))));
    EXPECT_FLOAT_EQ(limiterReleaseCoefficient("clean", kRate), static_cast<float>(std::exp(-1.0 / (0.09 * kRate))));
    EXPECT_EQ(limiterReleaseCoefficient("other", kRate), limiterReleaseCoefficient("clean", kRate));
}

}  // namespace
}  // namespace velmar::live
