// The live dynamic EQ: its reduction laws against hand-worked numbers, the shelf design against
// the cookbook's gains, and the stage on signals (skipped when idle, steady tones left alone,
// fixed cuts and boosts read by the meter, side routing, audition).
#include "live/stages/live_dynamic_eq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace velmar::live {
namespace live_dynamic_eq_test {

constexpr double RATE = 48000.0;

std::vector<float> noise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    return v;
}

DSPParameterBlock neutralBlock() {
    DSPParameterBlock p = defaultDSPParameterBlock();
    for (int b = 0; b < 6; ++b) {
        p.dynEqQ[b] = 1.0f;
        p.dynEqDirection[b] = -1;
    }
    p.processingRevision = 1;
    return p;
}

std::array<DynamicEQTiming, 6> timing() {
    RealtimeCrossovers crossovers;
    const std::array<float, 6> response{1, 1, 1, 1, 1, 1};
    crossovers.configure(RATE, 0.0f, response);
    return crossovers.dynEqTiming;
}

// Runs `frames` samples in buffers of 512; returns the last buffer's meter.
struct Rendered {
    std::vector<float> left, right;
    std::array<float, 6> meter{};
};
Rendered run(LiveDynamicEQ& stage, const DSPParameterBlock& p, const std::vector<float>& left,
        const std::vector<float>& right) {
    Rendered out;
    out.left = left;
    out.right = right;
    const auto t = timing();
    for (size_t start = 0; start < left.size(); start += 512) {
        stage.prepare(p, RATE, t, true);
        for (size_t k = start; k < std::min(left.size(), start + 512); ++k) {
            if (stage.running()) stage.process(out.left[k], out.right[k]);
        }
        out.meter = stage.meterDB();
    }
    return out;
}

TEST(DynamicEQLaw, HandWorkedReductions) {
    // A burst 1.5 x its baseline at sensitivity 0.5 (factor 1): threshold 1.28 x base.
    EXPECT_FLOAT_EQ(DynamicEQLaw::sensitivityFactor(0.5f), 1.0f);
    EXPECT_NEAR(DynamicEQLaw::reductionOver(1.5f, 1.28f, 1.0f, 4.0f, 0.369f), 0.82 * 0.22 / 1.5, 1e-6);
    // Far above: held at the circuit's maximum (the 4 dB depth is 0.369 too); half amount halves it.
    EXPECT_NEAR(DynamicEQLaw::reductionOver(5.0f, 1.28f, 1.0f, 4.0f, 0.369f), 0.369, 1e-6);
    EXPECT_NEAR(DynamicEQLaw::reductionOver(5.0f, 1.28f, 0.5f, 12.0f, 0.369f), 0.5 * 0.369, 1e-6);
    EXPECT_EQ(DynamicEQLaw::reductionOver(1.2f, 1.28f, 1.0f, 4.0f, 0.369f), 0.0f);
    // Sensitivity 0 raises the threshold 6 dB, 1 lowers it 6 dB.
    EXPECT_NEAR(DynamicEQLaw::sensitivityFactor(0.0f), std::pow(10.0, 0.3), 1e-6);
    EXPECT_NEAR(DynamicEQLaw::sensitivityFactor(1.0f), 0.5011872, 1e-6);
    // Fixed: 4 dB at amount 0.5 is 2 dB, 1 - 10^-0.1.
    EXPECT_NEAR(DynamicEQLaw::fixedReduction(0.5f, 4.0f, 0.369f), 1.0 - std::pow(10.0, -0.1), 1e-6);
    EXPECT_NEAR(DynamicEQLaw::fixedReduction(0.5f, 4.0f, 0.369f), 0.206, 5e-4);
    EXPECT_NEAR(DynamicEQLaw::fixedReduction(1.0f, 12.0f, 0.369f), 0.369, 1e-6);
    EXPECT_EQ(DynamicEQLaw::fixedReduction(0.0f, 12.0f, 0.369f), 0.0f);
    // A cut applies -R; a boost mirrors the decibels, at most +3 dB.
    EXPECT_FLOAT_EQ(DynamicEQLaw::gainFraction(0.1f, -1.0f), -0.1f);
    EXPECT_NEAR(DynamicEQLaw::gainFraction(0.1f, 1.0f), 1.0 / 0.9 - 1.0, 1e-6);
    EXPECT_NEAR(DynamicEQLaw::gainFraction(0.369f, 1.0f), std::pow(10.0, 3.0 / 20.0) - 1.0, 1e-6);
}

// The gliding shelf by its definition: a new target from the design every 16 samples, the
// coefficients in use a step of 1 − e^(−1 / (0.004 · rate)) toward it on every sample, snapped to
// the identity once the target is the identity and they are within 1e-12 of it, then direct form
// I on each channel. Through a cut, a hold, a return to unity and a boost, the shelf must give
// these bits on every sample (a shelf resting once its glide has landed skips nothing it should do).
TEST(DynamicEQShelf, GlidesAndRestsWithTheBitsOfItsPlainForm) {
    using C = DynamicEQShelf::Coefficients;
    DynamicEQShelf shelf;
    C current, target;
    struct History {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    History left, right;
    const double step = 1.0 - std::exp(-1.0 / (0.004 * RATE));
    const auto run = [](const C& c, History& h, double x) {
        const double y = c.b0 * x + c.b1 * h.x1 + c.b2 * h.x2 - c.a1 * h.y1 - c.a2 * h.y2;
        h = {x, h.x1, y, h.y1};
        return y;
    };
    const std::vector<float> l = noise(24000, 5), r = noise(24000, 9);
    int resting = 0;
    for (size_t n = 0; n < l.size(); ++n) {
        const double gain = n < 3000 ? 0.5 : n < 12000 ? 1.0 : n < 15000 ? 1.3 : 1.0;
        if (n % 16 == 0) target = DynamicEQShelf::coefficients(gain, 250.0, false, RATE);
        current.b0 += (target.b0 - current.b0) * step;
        current.b1 += (target.b1 - current.b1) * step;
        current.b2 += (target.b2 - current.b2) * step;
        current.a1 += (target.a1 - current.a1) * step;
        current.a2 += (target.a2 - current.a2) * step;
        if (target.deviation() == 0.0 && current.deviation() < 1e-12) current = C{};
        const float expectedL = static_cast<float>(run(current, left, l[n]));
        const float expectedR = static_cast<float>(run(current, right, r[n]));
        const auto [gotL, gotR] = shelf.process(l[n], r[n], gain, 250.0, false, RATE);
        ASSERT_EQ(std::bit_cast<uint32_t>(gotL), std::bit_cast<uint32_t>(expectedL)) << "sample " << n;
        ASSERT_EQ(std::bit_cast<uint32_t>(gotR), std::bit_cast<uint32_t>(expectedR)) << "sample " << n;
        resting += shelf.settled;
    }
    // It rests once the glide has landed at unity after the cut and again after the boost (about
    // 5,200 samples from either: 3,800 resting each).
    EXPECT_GT(resting, 7000);
    EXPECT_TRUE(shelf.settled);
}

// A shelf asked first whether it passes a sample on unchanged (as the stage asks a shelf at rest)
// gives the bits and keeps the state of one that always runs its filter: through a cut, a rest at
// unity, zeros of either sign, a boost, a rest again and an infinity.
TEST(DynamicEQShelf, PassingASampleOnUnchangedHasTheBitsOfTheFilter) {
    std::vector<float> l = noise(30000, 21), r = noise(30000, 22);
    for (size_t n = 9000; n < 9040; ++n) l[n] = (n % 2 == 0) ? 0.0f : -0.0f;
    r[9100] = -0.0f;
    // Last, as it leaves a not-a-number in the history for good.
    l[29900] = std::numeric_limits<float>::infinity();
    DynamicEQShelf asked, filtered;
    int passed = 0;
    for (size_t n = 0; n < l.size(); ++n) {
        const double gain = n < 2000 ? 0.5 : n < 20000 ? 1.0 : n < 23000 ? 1.3 : 1.0;
        const auto want = filtered.process(l[n], r[n], gain, 250.0, false, RATE);
        std::pair<float, float> got = {l[n], r[n]};
        if (asked.passUnchanged(l[n], r[n], RATE)) ++passed;
        else got = asked.process(l[n], r[n], gain, 250.0, false, RATE);
        ASSERT_EQ(std::bit_cast<uint32_t>(got.first), std::bit_cast<uint32_t>(want.first)) << "sample " << n;
        ASSERT_EQ(std::bit_cast<uint32_t>(got.second), std::bit_cast<uint32_t>(want.second)) << "sample " << n;
    }
    // Resting at unity from about 7,000 to 20,000 and from about 28,000: most of those pass on.
    EXPECT_GT(passed, 12000);
    EXPECT_LT(passed, 30000 - 2000 - 3000 - 40);
}

// A shelf resting at the identity that hands its history over while n pairs go by, then takes it
// back, holds the history and the 16-sample look of one that ran each pair itself, and filters
// the same bits once a cut comes. None, one, two, a few, a whole look and more go by.
TEST(DynamicEQShelf, AHistoryTakenBackIsTheOneItsOwnPassesLeave) {
    const std::vector<float> l = noise(9000, 31), r = noise(9000, 32);
    for (const uint64_t passed : {0u, 1u, 2u, 3u, 16u, 37u}) {
        DynamicEQShelf own, handed;
        // A cut that ends, so both rest at the identity with a full history.
        for (size_t n = 0; n < 8000; ++n) {
            const double gain = n < 300 ? 0.5 : 1.0;
            own.process(l[n], r[n], gain, 250.0, false, RATE);
            handed.process(l[n], r[n], gain, 250.0, false, RATE);
        }
        ASSERT_TRUE(handed.restsAtIdentity(RATE));
        EXPECT_FALSE(handed.restsAtIdentity(44100.0));
        // Stale values where nothing went by: the shelf must not take them.
        double newest[2] = {7.0, 7.0}, before[2] = {9.0, 9.0};
        size_t n = 8000;
        for (uint64_t k = 0; k < passed; ++k, ++n) {
            own.process(l[n], r[n], 1.0, 250.0, false, RATE);
            std::memcpy(before, newest, sizeof before);
            newest[0] = l[n];
            newest[1] = r[n];
        }
        handed.takeBackHistory(newest, before, passed);
        ASSERT_EQ(std::memcmp(&handed.history, &own.history, sizeof own.history), 0) << passed;
        ASSERT_EQ(handed.counter, own.counter) << passed;
        for (; n < l.size(); ++n) {
            const auto want = own.process(l[n], r[n], 0.6, 250.0, false, RATE);
            const auto got = handed.process(l[n], r[n], 0.6, 250.0, false, RATE);
            ASSERT_EQ(std::bit_cast<uint32_t>(got.first), std::bit_cast<uint32_t>(want.first)) << passed << " " << n;
            ASSERT_EQ(std::bit_cast<uint32_t>(got.second), std::bit_cast<uint32_t>(want.second)) << passed << " " << n;
        }
    }
}

// A shelf resting at one rate starts again as a new one when the rate changes, and passes the
// samples through while the rate is not usable.
TEST(DynamicEQShelf, ARestingShelfStartsAgainAtANewRate) {
    const std::vector<float> l = noise(9000, 11), r = noise(9000, 12);
    for (const double rate : {44100.0, std::numeric_limits<double>::quiet_NaN(), 4000.0}) {
        DynamicEQShelf rested, fresh;
        for (size_t n = 0; n < 8000; ++n) rested.process(l[n], r[n], 0.5, 300.0, true, RATE);
        ASSERT_TRUE(rested.settled);
        for (size_t n = 8000; n < l.size(); ++n) {
            const auto got = rested.process(l[n], r[n], 0.5, 300.0, true, rate);
            const auto want = fresh.process(l[n], r[n], 0.5, 300.0, true, rate);
            ASSERT_EQ(std::bit_cast<uint32_t>(got.first), std::bit_cast<uint32_t>(want.first)) << rate << " " << n;
            ASSERT_EQ(std::bit_cast<uint32_t>(got.second), std::bit_cast<uint32_t>(want.second)) << rate << " " << n;
            if (!(rate >= 8000.0)) {
                ASSERT_EQ(got.first, l[n]) << rate << " " << n;
            }
        }
    }
}

TEST(DynamicEQShelf, DesignGivesItsGainAtTheEndsAndIdentityAtUnity) {
    const double g = std::pow(10.0, -6.0 / 20.0);
    const auto low = DynamicEQShelf::coefficients(g, 200.0, false, RATE);
    EXPECT_NEAR(DynamicEQShelf::magnitudeDB(low, 0.0, RATE), -6.0, 1e-9);
    EXPECT_NEAR(DynamicEQShelf::magnitudeDB(low, 24000.0, RATE), 0.0, 1e-9);
    const auto high = DynamicEQShelf::coefficients(g, 5000.0, true, RATE);
    EXPECT_NEAR(DynamicEQShelf::magnitudeDB(high, 24000.0, RATE), -6.0, 1e-9);
    EXPECT_NEAR(DynamicEQShelf::magnitudeDB(high, 0.0, RATE), 0.0, 1e-9);
    // Held to -12..+3 dB.
    EXPECT_NEAR(DynamicEQShelf::magnitudeDB(DynamicEQShelf::coefficients(4.0, 200.0, false, RATE), 0.0, RATE), 3.0, 1e-6);
    EXPECT_EQ(DynamicEQShelf::coefficients(1.0, 200.0, false, RATE), DynamicEQShelf::Coefficients{});
    EXPECT_EQ(DynamicEQShelf::coefficients(0.5, 200.0, false, 4000.0), DynamicEQShelf::Coefficients{});
}

TEST(LiveDynamicEQ, AllAmountsZeroWithoutAuditionSkipTheStage) {
    LiveDynamicEQ stage;
    DSPParameterBlock p = neutralBlock();
    stage.prepare(p, RATE, timing(), true);
    EXPECT_FALSE(stage.running());
    p.dynEqAuditionMode = 3;
    stage.prepare(p, RATE, timing(), true);
    EXPECT_TRUE(stage.running());
    p.dynEqAmount[2] = 1.0f;
    stage.prepare(p, RATE, timing(), false);  // the chain is off
    EXPECT_FALSE(stage.running());
}

TEST(LiveDynamicEQ, ASteadyToneIsLeftAloneAndABurstIsCutWithinTheMaximum) {
    LiveDynamicEQ stage;
    DSPParameterBlock p = neutralBlock();
    p.dynEqAmount[2] = 1.0f;  // Mid band, 1500 Hz
    p.dynEqSensitivity[2] = 0.5f;
    p.dynEqRangeDB[2] = 4.0f;
    stage.reset(p);
    const size_t steady = 4 * 48000, burst = 24000;
    std::vector<float> x(steady + burst);
    for (size_t k = 0; k < x.size(); ++k) {
        const float amplitude = k < steady ? 0.1f : 0.3f;
        x[k] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1500.0 * double(k) / RATE));
    }
    std::vector<float> head(x.begin(), x.begin() + steady);
    const Rendered calm = run(stage, p, head, head);
    EXPECT_EQ(calm.meter[2], 0.0f);
    std::vector<float> tail(x.begin() + steady, x.end());
    const Rendered loud = run(stage, p, tail, tail);
    EXPECT_GT(loud.meter[2], 0.5f);
    EXPECT_LE(loud.meter[2], -20.0f * std::log10(1.0f - 0.369f) + 1e-4f);
    // The law in force: the stage's envelope over its threshold.
    const float env = stage.envelope()[2], base = stage.baseline()[2];
    const float want = std::min(0.82f * (env - 1.28f * base) / env, 0.369f);
    EXPECT_GT(want, 0.0f);
}

TEST(LiveDynamicEQ, FixedCutsAndBoostsReadOnTheMeter) {
    struct Case {
        float amount, range;
        int32_t direction;
        float meterDB;
    };
    // 4 dB x 0.5 = 2 dB cut; 12 dB is held to the 0.369 maximum, whose boost is held to +3 dB.
    for (const Case c : {Case{0.5f, 4.0f, -1, 2.0f}, Case{1.0f, 12.0f, -1, -20.0f * std::log10(1.0f - 0.369f)},
                         Case{1.0f, 12.0f, 1, -3.0f}, Case{0.25f, 4.0f, 1, -1.0f}}) {
        LiveDynamicEQ stage;
        DSPParameterBlock p = neutralBlock();
        p.dynEqMode[2] = 1;
        p.dynEqAmount[2] = c.amount;
        p.dynEqRangeDB[2] = c.range;
        p.dynEqDirection[2] = c.direction;
        stage.reset(p);
        const std::vector<float> x = noise(4096, 7);
        const Rendered out = run(stage, p, x, x);
        EXPECT_NEAR(out.meter[2], c.meterDB, 1e-3) << c.amount << " " << c.direction;
    }
}

TEST(LiveDynamicEQ, ASideRoutedBandLeavesTheSumUnchanged) {
    LiveDynamicEQ stage;
    DSPParameterBlock p = neutralBlock();
    p.dynEqMode[3] = 1;
    p.dynEqAmount[3] = 1.0f;
    p.dynEqRangeDB[3] = 12.0f;
    p.dynEqRouting[3] = 2;
    stage.reset(p);
    const std::vector<float> left = noise(8192, 1), right = noise(8192, 2);
    const Rendered out = run(stage, p, left, right);
    double changed = 0.0;
    for (size_t k = 0; k < left.size(); ++k) {
        ASSERT_NEAR(out.left[k] + out.right[k], left[k] + right[k], 2e-6) << k;
        changed = std::max(changed, std::abs(double(out.left[k] - out.right[k]) - double(left[k] - right[k])));
    }
    EXPECT_GT(changed, 0.01);
}

TEST(LiveDynamicEQ, ShelfBandsFromRevisionThreeCutThroughTheirShelf) {
    LiveDynamicEQ stage;
    DSPParameterBlock p = neutralBlock();
    p.processingRevision = 3;
    p.dynEqType[0] = 1;  // low shelf at 100 Hz
    p.dynEqMode[0] = 1;
    p.dynEqAmount[0] = 0.5f;
    p.dynEqRangeDB[0] = 4.0f;
    stage.reset(p);
    // A constant: the low shelf's 0 Hz gain is the fixed 2 dB cut once the shelf has glided in.
    const Rendered out = run(stage, p, std::vector<float>(48000, 0.5f), std::vector<float>(48000, 0.5f));
    EXPECT_NEAR(out.left.back(), 0.5 * std::pow(10.0, -2.0 / 20.0), 1e-4);
}

TEST(LiveDynamicEQ, AuditionCrossfadesToTheDeltaOverTwelveMilliseconds) {
    DSPParameterBlock p = neutralBlock();
    p.dynEqMode[2] = 1;
    p.dynEqAmount[2] = 1.0f;
    p.dynEqRangeDB[2] = 4.0f;
    LiveDynamicEQ plain, auditioned;
    plain.reset(p);
    auditioned.reset(p);
    const std::vector<float> left = noise(2048, 3), right = noise(2048, 4);
    const Rendered processed = run(plain, p, left, right);
    DSPParameterBlock q = p;
    q.dynEqAuditionMode = 1;
    const Rendered heard = run(auditioned, q, left, right);
    const double span = 0.012 * RATE;  // 576 samples
    for (size_t k = 0; k < 1024; ++k) {
        const double b = std::min(1.0, double(k + 1) / span);
        const double s = b * b * (3.0 - 2.0 * b);
        const double delta = double(left[k]) - processed.left[k];
        const double want = processed.left[k] + s * (delta - processed.left[k]);
        ASSERT_NEAR(heard.left[k], want, 1e-5) << k;
    }
    EXPECT_FLOAT_EQ(heard.right[1000], right[1000] - processed.right[1000]);
}

// A band's detector that has glided onto its design and rests there must glide again when the
// design moves: a 1 kHz tone heard through band 1's detector (audition) is small while the band
// listens at 100 Hz, and reaches the band-pass's unity peak once it listens at 1 kHz.
TEST(LiveDynamicEQ, ARestingDetectorFollowsItsBandToANewFrequency) {
    DSPParameterBlock p = neutralBlock();
    p.dynEqFreq[0] = 100.0f;
    p.dynEqAuditionMode = 2;
    std::vector<float> tone(36000);
    for (size_t n = 0; n < tone.size(); ++n) tone[n] = float(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(n) / RATE));
    LiveDynamicEQ stage;
    stage.reset(p);
    const std::vector<float> first(tone.begin(), tone.begin() + 24000);
    const Rendered low = run(stage, p, first, first);
    float lowPeak = 0.0f;
    for (size_t n = 22000; n < 24000; ++n) lowPeak = std::max(lowPeak, std::fabs(low.left[n]));
    p.dynEqFreq[0] = 1000.0f;
    const std::vector<float> second(tone.begin() + 24000, tone.end());
    const Rendered high = run(stage, p, second, second);
    float highPeak = 0.0f;
    for (size_t n = 10000; n < 12000; ++n) highPeak = std::max(highPeak, std::fabs(high.left[n]));
    // Q 1 at 100 Hz: |H(1 kHz)| = 1 / sqrt(1 + (10 - 0.1)^2), about 0.1, so about 0.05.
    EXPECT_NEAR(lowPeak, 0.5 / std::sqrt(1.0 + 9.9 * 9.9), 0.01);
    EXPECT_NEAR(highPeak, 0.5f, 0.01f);
}

// The lanes kernel against the plain one, sample for sample and bit for bit: cuts, boosts and
// balance bands, fixed cuts (one with a range that is not a number), amounts past 1 and at 0, each
// routing and shelf type, settings that move between buffers (so the glides run, the side weights
// alone first, then everything), and a last
// stretch of odd samples (denormal, signed zeros, huge, infinite, not a number).
TEST(LiveDynamicEQ, BothKernelsGiveThePlainKernelsBits) {
    using Kernel = LiveDynamicEQ::Kernel;
    EXPECT_EQ(LiveDynamicEQ(Kernel::plain).kernel(), Kernel::plain);
    EXPECT_EQ(LiveDynamicEQ(Kernel::lanes).kernel(), Kernel::lanes);
    struct Band {
        int32_t mode, direction, routing, type;
        float amount, sensitivity, range;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::array<std::array<Band, 6>, 3> cases{{
        {{{0, -1, 0, 0, 1.0f, 0.5f, 6.0f},
          {0, 1, 0, 0, 0.7f, 0.9f, 12.0f},
          {0, -1, 1, 1, 1.6f, 0.0f, 20.0f},
          {0, 1, 2, 2, 0.3f, 1.0f, 0.0f},
          {0, -1, 0, 0, 0.0f, 0.5f, 6.0f},
          {0, 1, 0, 2, 0.004f, 0.7f, 3.0f}}},
        {{{2, -1, 0, 1, 1.0f, 0.8f, 9.0f},
          {2, 1, 0, 0, 0.8f, 0.2f, 6.0f},
          {2, -1, 2, 0, 1.0f, 1.0f, 12.0f},
          {0, -1, 0, 0, 0.9f, 0.6f, 4.0f},
          {2, 1, 1, 0, 0.5f, 0.5f, 12.0f},
          {2, -1, 0, 2, 1.2f, 0.9f, 5.0f}}},
        {{{1, -1, 0, 1, 0.5f, 0.5f, 4.0f},
          {1, 1, 1, 0, 1.0f, 0.5f, 12.0f},
          {1, -1, 0, 0, 0.8f, 0.5f, nan},
          {0, 1, 0, 0, 1.0f, 0.95f, 8.0f},
          {1, 1, 2, 2, 2.0f, 0.5f, 3.0f},
          {0, -1, 0, 0, 1.0f, 0.3f, 12.0f}}},
    }};
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    const auto t = timing();
    std::mt19937 random(41);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    int boosted = 0, cut = 0;
    for (size_t c = 0; c < cases.size(); ++c) {
        for (const int32_t revision : {1, 3}) {
            DSPParameterBlock p = neutralBlock();
            p.processingRevision = revision;
            for (size_t b = 0; b < 6; ++b) {
                const Band& band = cases[c][b];
                p.dynEqMode[b] = band.mode;
                p.dynEqDirection[b] = band.direction;
                p.dynEqRouting[b] = band.routing;
                p.dynEqType[b] = band.type;
                p.dynEqAmount[b] = band.amount;
                p.dynEqSensitivity[b] = band.sensitivity;
                p.dynEqRangeDB[b] = band.range;
            }
            LiveDynamicEQ plain(Kernel::plain), lanes(Kernel::lanes);
            plain.reset(p);
            lanes.reset(p);
            constexpr size_t kBuffers = 14;
            for (size_t buffer = 0; buffer < kBuffers; ++buffer) {
                if (buffer == 4) {
                    // The stereo bands listen to the mid alone: only their side weights glide.
                    for (size_t b = 0; b < 6; ++b) p.dynEqRouting[b] = p.dynEqRouting[b] == 0 ? 1 : p.dynEqRouting[b];
                }
                if (buffer == 7) {
                    // Every band turns around and moves its routing and shape: the glides run.
                    for (size_t b = 0; b < 6; ++b) {
                        p.dynEqDirection[b] = -p.dynEqDirection[b];
                        p.dynEqRouting[b] = (p.dynEqRouting[b] + 1) % 3;
                        p.dynEqType[b] = (p.dynEqType[b] + 1) % 3;
                    }
                }
                plain.prepare(p, RATE, t, true);
                lanes.prepare(p, RATE, t, true);
                ASSERT_EQ(plain.running(), lanes.running());
                for (size_t n = 0; n < 512; ++n) {
                    const size_t at = buffer * 512 + n;
                    const float swell = static_cast<float>(std::pow(10.0, -2.5 + 3.0 * double(at % 2048) / 2048.0));
                    float l = swell * uniform(random), r = swell * uniform(random);
                    if (buffer == kBuffers - 1 && n >= 400) {
                        const float odd[] = {1e-40f, -0.0f, 0.0f, 3e30f, std::numeric_limits<float>::infinity(), nan};
                        l = odd[(n - 400) % 6];
                    }
                    float pl = l, pr = r, ll = l, lr = r;
                    plain.process(pl, pr);
                    lanes.process(ll, lr);
                    ASSERT_EQ(bits(ll), bits(pl)) << "case " << c << ", revision " << revision << ", sample " << at;
                    ASSERT_EQ(bits(lr), bits(pr)) << "case " << c << ", revision " << revision << ", sample " << at;
                }
                for (size_t b = 0; b < 6; ++b) {
                    ASSERT_EQ(bits(lanes.keptGains()[b]), bits(plain.keptGains()[b])) << "case " << c << ", band " << b;
                    if (buffer < kBuffers - 1) {
                        boosted += plain.keptGains()[b] > 1.0f;
                        cut += plain.keptGains()[b] < 1.0f;
                    }
                }
            }
        }
    }
    // The fixture reaches both directions' laws.
    EXPECT_GT(boosted, 40);
    EXPECT_GT(cut, 40);
}

// The lanes kernel's meter keeps a buffer's smallest cut from its bound to 1 and takes one
// logarithm for it: that holds only if every float of the range changes strictly more than the
// next one up (no two cuts there change alike, so none arrives first), and by more than 0. The
// whole range is walked (about 8.4 million floats). Below the bound, -12 dB cuts for instance,
// the kernel takes each logarithm as it comes.
TEST(LiveDynamicEQ, CutsFromTheMetersBoundToUnityChangeStrictlyLessAsTheyRise) {
    const float from = LiveDynamicEQ::METER_CUTS_MONOTONE_FROM;
    const auto change = [](float gain) { return std::abs(std::log(gain)); };
    EXPECT_NEAR(change(from), std::log(1.0 / double(from)), 1e-7);
    // Counted in a plain loop, the first miss named: an assertion per float was most of the time.
    float previous = change(from);
    uint64_t walked = 1, missed = 0;
    float firstMiss = 0.0f;
    for (uint32_t b = std::bit_cast<uint32_t>(from) + 1; b < std::bit_cast<uint32_t>(1.0f); ++b, ++walked) {
        const float c = change(std::bit_cast<float>(b));
        if (!(c > 0.0f && c < previous) && missed++ == 0) firstMiss = std::bit_cast<float>(b);
        previous = c;
    }
    EXPECT_EQ(missed, 0u) << "first at " << firstMiss;
    EXPECT_EQ(walked, uint64_t{std::bit_cast<uint32_t>(1.0f) - std::bit_cast<uint32_t>(from)});
}

// Bell bands' shelves rest at the identity, and the lanes kernel passes a run of them on together;
// when two of them turn into shelves, each must start from the history and the 16-sample look it
// would have reached passing every sample on by itself, as the plain kernel's shelves do. A zero
// pair after one sample of a buffer and four in the middle of another make the run hand its
// histories back early; buffers of 500 samples move the looks across buffer ends.
TEST(LiveDynamicEQ, ShelvesThatRestedAsBellsTurnIntoShelvesWithThePlainKernelsBits) {
    using Kernel = LiveDynamicEQ::Kernel;
    DSPParameterBlock p = neutralBlock();
    p.processingRevision = 3;
    for (size_t b = 0; b < 6; ++b) {
        p.dynEqAmount[b] = 0.8f;
        p.dynEqSensitivity[b] = 0.8f;
        p.dynEqRangeDB[b] = 6.0f;
    }
    // Band 0 a low shelf cutting all the time: the resting run is bands 1 to 5.
    p.dynEqType[0] = 1;
    p.dynEqMode[0] = 1;
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    const auto t = timing();
    for (const size_t turn : {size_t{4}, size_t{5}}) {
        DSPParameterBlock q = p;
        LiveDynamicEQ plain(Kernel::plain), lanes(Kernel::lanes);
        plain.reset(q);
        lanes.reset(q);
        const std::vector<float> left = noise(10 * 500, 11), right = noise(10 * 500, 12);
        for (size_t buffer = 0; buffer < 10; ++buffer) {
            if (buffer == turn) {
                // A fixed cut, so each new shelf glides at once.
                q.dynEqType[2] = 1;
                q.dynEqType[4] = 2;
                q.dynEqMode[2] = q.dynEqMode[4] = 1;
            }
            plain.prepare(q, RATE, t, true);
            lanes.prepare(q, RATE, t, true);
            ASSERT_TRUE(plain.running() && lanes.running());
            for (size_t n = 0; n < 500; ++n) {
                const size_t at = buffer * 500 + n;
                const bool zero = (buffer == 1 && n == 1) || (buffer == 2 && n >= 200 && n < 204);
                float pl = zero ? 0.0f : left[at], pr = zero ? 0.0f : right[at];
                float ll = pl, lr = pr;
                plain.process(pl, pr);
                lanes.process(ll, lr);
                ASSERT_EQ(bits(ll), bits(pl)) << "turn " << turn << ", sample " << at;
                ASSERT_EQ(bits(lr), bits(pr)) << "turn " << turn << ", sample " << at;
            }
        }
    }
}

}  // namespace
}  // namespace velmar::live
