// The live stages' laws against values worked out by hand: each band's width, the limiter's hold
// lengths on both sides of the window edge, the air threshold in both selectivity directions, the
// saturators' shelf glide.
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <optional>

#include <gtest/gtest.h>

#include "laws/air_law.h"
#include "laws/loudness_target_law.h"
#include "laws/saturator_shelf_glide.h"
#include "live/dsp/realtime_crossovers.h"
#include "live/mapping/dsp_parameter_block.h"
#include "live/stages/classic_limiter.h"
#include "live/stages/realtime_air_bank.h"
#include "live/stages/width_stage.h"

namespace velmar::live {
namespace live_laws_test {

constexpr double RATE = 48000.0;

// --- Width by band ------------------------------------------------------------------------

// The bilinear second-order Butterworth low-pass (prewarped cutoff) at frequency f, written out
// from its analog prototype 1 / (1 - r^2 + j sqrt(2) r).
std::complex<double> butterworthLowpass(double f, double cutoff, double rate) {
    const double r = std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * cutoff / rate);
    return 1.0 / std::complex<double>(1.0 - r * r, std::numbers::sqrt2 * r);
}

// The side gain a sine at f sees for weights (low, low-mid, high-mid, high): the bands are the
// differences of the 180 Hz, 1 kHz and 5 kHz low-passes.
double expectedSideGain(double f, const std::array<double, 4>& w) {
    const auto l180 = butterworthLowpass(f, 180.0, RATE);
    const auto l1k = butterworthLowpass(f, 1000.0, RATE);
    const auto l5k = butterworthLowpass(f, 5000.0, RATE);
    return std::abs(w[0] * l180 + w[1] * (l1k - l180) + w[2] * (l5k - l1k) + w[3] * (1.0 - l5k));
}

// The measured side gain: a side-only sine through the stage (revision 1, unity make-up), the
// output's amplitude at f taken over whole periods after the filters settle.
double measuredSideGain(double f, const WidthControls& controls) {
    RealtimeCrossovers x;
    const std::array<float, 6> response{1, 1, 1, 1, 1, 1};
    x.configure(RATE, 0.0f, response);
    const WidthCrossovers crossovers{x.lp180, x.lp1k, x.lp5k};
    WidthStage stage;
    stage.prepare(RATE);
    const int settle = 24000;
    const int length = 48000;  // whole periods of every frequency below
    double sinSum = 0.0, cosSum = 0.0;
    for (int i = 0; i < settle + length; ++i) {
        const double phase = 2.0 * std::numbers::pi * f * i / RATE;
        const auto s = static_cast<float>(0.25 * std::sin(phase));
        float left = s, right = -s;
        stage.smoothControls(controls);
        stage.process(left, right, crossovers, controls, 1);
        if (i >= settle) {
            const double side = (double(left) - right) / 2.0;
            sinSum += side * std::sin(phase);
            cosSum += side * std::cos(phase);
        }
    }
    return 2.0 * std::hypot(sinSum, cosSum) / length / 0.25;
}

TEST(LiveLaws, EachBandsWidthActsOnItsOwnBand) {
    struct Case {
        double hz;
        std::array<double, 4> weights;  // low, low-mid, high-mid, high
    };
    // Each band in turn closed and opened to 2 with its neighbours held apart, at a frequency
    // inside it; the hand values follow from the low-pass formula above.
    const Case cases[] = {
        {60.0, {0.0, 1.0, 1.0, 1.0}},   {60.0, {2.0, 1.0, 1.0, 1.0}},
        {420.0, {1.0, 0.0, 2.0, 1.0}},  {420.0, {1.0, 2.0, 0.0, 1.0}},
        {2250.0, {1.0, 0.0, 2.0, 1.0}}, {2250.0, {1.0, 2.0, 0.0, 1.0}},
        {12000.0, {1.0, 1.0, 1.0, 0.0}}, {12000.0, {1.0, 1.0, 1.0, 2.0}},
    };
    for (const Case& c : cases) {
        const WidthControls controls{1.0f, float(c.weights[0]), float(c.weights[1]), float(c.weights[2]),
                                     float(c.weights[3]), 1.0f};
        EXPECT_NEAR(measuredSideGain(c.hz, controls), expectedSideGain(c.hz, c.weights), 2e-3)
            << c.hz << " Hz, weights " << c.weights[0] << " " << c.weights[1] << " " << c.weights[2] << " "
            << c.weights[3];
    }
}

TEST(LiveLaws, TheOverallWidthScalesEveryBand) {
    const WidthControls controls{0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (double hz : {60.0, 420.0, 2250.0, 12000.0}) EXPECT_NEAR(measuredSideGain(hz, controls), 0.5, 2e-3) << hz;
}

// --- Classic limiter holds ----------------------------------------------------------------

enum class Bed { dc, tone };

// The gain after one spike over a bed below the ceiling: the demand 0.8 is held through the
// lookahead plus the hold and then released; frames counted from the spike.
std::vector<float> gainsAfterSpike(double rate, Bed bed, int32_t revision) {
    ClassicLimiter limiter;
    limiter.configure(rate);
    limiter.beginBuffer(rate);
    const ClassicLimiter::Settings settings{0.8f, static_cast<float>(std::exp(-1.0 / (0.09 * rate))), true, false,
                                            revision};
    const auto spike = static_cast<int64_t>(rate);  // one second of bed first: the bass share settles
    std::vector<float> gains;
    for (int64_t i = 0; i < spike + static_cast<int64_t>(0.06 * rate); ++i) {
        const double tone = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / rate);
        float x = bed == Bed::dc ? 0.5f : static_cast<float>(tone);
        if (i == spike) x = 1.0f;
        limiter.process(x, x, settings);
        if (i >= spike) gains.push_back(limiter.gain());
    }
    return gains;
}

TEST(LiveLaws, LimiterHoldsTenOrTwentyFiveMillisecondsBeyondTheLookahead) {
    struct Case {
        double rate;
        Bed bed;
        int32_t revision;
        double holdMs;
    };
    // Deep bass (a DC bed: all of its power is below 70 Hz) takes the long hold from revision 2;
    // a 1 kHz bed or revision 1 keeps the short one.
    const Case cases[] = {
        {48000.0, Bed::dc, 1, 10.0},   {48000.0, Bed::dc, 2, 25.0}, {48000.0, Bed::dc, 3, 25.0},
        {48000.0, Bed::tone, 2, 10.0}, {96000.0, Bed::dc, 2, 25.0}, {44100.0, Bed::tone, 3, 10.0},
    };
    for (const Case& c : cases) {
        const auto gains = gainsAfterSpike(c.rate, c.bed, c.revision);
        // The spike's demand sits in the window for lookahead + hold frames after it (2.5 ms
        // lookahead); the attack ramp reaches it as the spike leaves the delay line.
        const auto edge = static_cast<size_t>(std::llround(0.0025 * c.rate) + std::llround(c.holdMs * 0.001 * c.rate));
        const size_t inside = edge - static_cast<size_t>(0.0004 * c.rate);
        const size_t outside = edge + static_cast<size_t>(0.002 * c.rate);
        EXPECT_NEAR(gains[inside], 0.8f, 1e-4f) << c.rate << " " << c.holdMs << " ms, revision " << c.revision;
        EXPECT_GT(gains[outside], 0.8f + 1e-3f) << c.rate << " " << c.holdMs << " ms, revision " << c.revision;
    }
}

// --- Air threshold ------------------------------------------------------------------------

TEST(LiveLaws, AirThresholdFallsWithAmountAndRisesWithSelectivity) {
    struct Case {
        float amount, selectivity, threshold;
    };
    // 0.22 - 0.1 amount + 0.08 selectivity, by hand.
    const Case cases[] = {{0.0f, 0.0f, 0.22f}, {1.0f, 0.0f, 0.12f}, {0.0f, 1.0f, 0.30f},
                          {1.0f, 1.0f, 0.20f}, {0.5f, 0.5f, 0.21f}, {0.25f, 0.75f, 0.255f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(laws::air_threshold(c.amount, c.selectivity), c.threshold, 1e-6f)
            << c.amount << " " << c.selectivity;
        EXPECT_NEAR(laws::air_threshold(double(c.amount), double(c.selectivity)), c.threshold, 1e-6)
            << c.amount << " " << c.selectivity;
    }
}

// Deterministic noise in -1..1.
struct Noise {
    uint32_t state = 777;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// The air bank's cut on steady noise (whose narrow bands flutter) at a selectivity: 1 - gain of
// every band summed over the samples, its bands designed for 0.5 so that only the threshold
// differs.
double airRemoval(float selectivity) {
    LiveDSPProperties p;
    p.songSampleRate = RATE;
    p.dsp_air = 0.5f;
    p.dsp_airSelectivity = 0.5f;
    p.dsp_airMaxReductionDB = 12.0f;
    DSPParameterBlock block = packDSPParameters(p);
    block.airSelectivity = selectivity;
    RealtimeAirBank bank;
    for (int i = 0; i < 4; ++i) bank.applySettings(block, RATE, 48000);
    bank.reset();
    Noise noise;
    double removed = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const float x = 0.2f * noise.next();
        float l = x, r = -x;
        bank.process(l, r);
        for (float g : bank.gain) removed += 1.0 - g;
    }
    return removed;
}

TEST(LiveLaws, MoreSelectiveAirRemovesLessInEitherDirection) {
    struct Case {
        float lower, higher;
    };
    const Case cases[] = {{0.0f, 0.5f}, {0.5f, 1.0f}, {0.0f, 1.0f}};
    for (const Case& c : cases) {
        const double less = airRemoval(c.higher), more = airRemoval(c.lower);
        EXPECT_GT(less, 0.0) << c.higher;
        EXPECT_LT(less, more) << c.lower << " -> " << c.higher;
    }
}

// --- Saturator shelf glide -------------------------------------------------------------------

// A one-pole of 12 ms: after 12 ms of samples a step from 0 to 1 has e^-1 of its way left, after
// 24 ms e^-2; at 48 kHz one sample covers 1 - e^(-1/576) = 0.0017346 of the way.
TEST(LiveLaws, TheSaturatorShelfGlidesWithATwelveMillisecondTimeConstant) {
    EXPECT_NEAR(laws::saturator_shelf_glide_step(48000.0f), 0.0017346, 1e-6);
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        const float step = laws::saturator_shelf_glide_step(rate);
        double value = 0.0;
        const int tau = static_cast<int>(std::lround(0.012 * rate));
        for (int i = 0; i < 2 * tau; ++i) {
            value += step * (1.0 - value);
            if (i + 1 == tau) {
                EXPECT_NEAR(1.0 - value, std::exp(-1.0), 2e-3) << rate;
            }
        }
        EXPECT_NEAR(1.0 - value, std::exp(-2.0), 2e-3) << rate;
        // A slower rate covers more of the way per sample.
        EXPECT_GT(laws::saturator_shelf_glide_step(rate / 2.0f), step) << rate;
    }
}

// --- The limiter's ceiling against its true-peak reading -----------------------------------

struct CeilingCase {
    double runCeilingDB, readingDB;
    bool limiting;
    std::optional<double> movedDB;
};

TEST(LoudnessTargetLaw, TheLimitersCeilingMovesByWhatTheReadingMissesItBy) {
    // The plan's ceiling is -0.3 dBTP; 0.02 dB either way is left to the trim.
    const CeilingCase cases[] = {
        {-0.3, -0.27, true, -0.33},     // 0.03 over: lowered by it
        {-0.3, -0.29, true, std::nullopt},  // 0.01 over: kept
        {-0.8, -0.55, true, -0.55},     // 0.25 short of a lowered ceiling: raised by it
        {-0.8, -0.31, true, std::nullopt},  // 0.01 short: kept
        {-0.5, -1.0, true, -0.3},       // 0.7 short: raised, but never above the plan's
        {-0.8, -0.55, false, std::nullopt}, // a limiter with nothing to do is left as it is
        {-0.3, -1.0, true, std::nullopt},   // at the plan's ceiling already
    };
    for (const CeilingCase& c : cases) {
        const std::optional<double> moved = laws::limiter_ceiling_moved_db(-0.3, c.runCeilingDB, c.readingDB, c.limiting);
        ASSERT_EQ(moved.has_value(), c.movedDB.has_value()) << c.runCeilingDB << " " << c.readingDB;
        if (moved) {
            EXPECT_NEAR(*moved, *c.movedDB, 1e-12) << c.runCeilingDB << " " << c.readingDB;
        }
    }
}

TEST(LoudnessTargetLaw, TheTrimAfterTheChainOnlyEverLowers) {
    EXPECT_NEAR(laws::ceiling_trim_db(-0.3, 0.2), -0.5, 1e-12);
    EXPECT_EQ(laws::ceiling_trim_db(-0.3, -1.0), 0.0);
    EXPECT_NEAR(laws::loudness_after_ceiling_trim(-8.0, -0.3, 0.2), -8.5, 1e-12);
    EXPECT_EQ(laws::loudness_after_ceiling_trim(-8.0, -0.3, -0.4), -8.0);
    EXPECT_EQ(laws::loudness_after_ceiling_trim(-INFINITY, -0.3, 0.2), -INFINITY);
}

}  // namespace live_laws_test
}  // namespace velmar::live
