#include "live/stages/realtime_clarity.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace realtime_clarity_test {

constexpr double RATE = 48000.0;
constexpr int N = 2048;

ClarityStageSettings clarityOn(double amount = 1.0) {
    ClarityStageSettings s;
    s.enabled = true;
    s.amount = amount;
    return s;
}

struct Noise {
    uint32_t state = 777;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

float sine(double hz, int64_t i, double amp) {
    return static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * hz * double(i) / RATE));
}

TEST(RealtimeClarity, FrameSizesFollowTheRate) {
    struct Case {
        double rate;
        int size;
    };
    const Case cases[] = {{8000.0, 512},     {22050.0, 1024},    {44100.0, 2048},    {48000.0, 2048},
                          {88200.0, 4096},   {96000.0, 4096},    {176400.0, 8192},   {192000.0, 8192},
                          {768000.0, 8192},  {4000.0, 512},      {NAN, 2048},        {2000000.0, 8192}};
    for (const Case& c : cases) EXPECT_EQ(RealtimeClarity::frameSize(c.rate), c.size) << c.rate;
}

TEST(RealtimeClarity, OffWithAZeroCurveIsAnExactDelayOfOneFrame) {
    for (const double rate : {48000.0, 96000.0}) {
        RealtimeClarity clarity;
        std::array<float, 64> curve{};
        clarity.prepare(rate, ClarityStageSettings{}, true, false, 2);
        clarity.prepareMatch(curve.data(), true);
        const int n = RealtimeClarity::frameSize(rate);
        EXPECT_EQ(clarity.latencyFrames, n);
        Noise noise;
        std::vector<float> in;
        for (int i = 0; i < 3 * n; ++i) {
            const float l = noise.next(), r = noise.next();
            in.push_back(l);
            const auto [ol, orr] = clarity.process(l, r);
            if (i < n) {
                ASSERT_EQ(ol, 0.0f);
            } else {
                ASSERT_EQ(ol, in[static_cast<size_t>(i - n)]) << i;
            }
            (void)orr;
        }
    }
}

TEST(RealtimeClarity, DelayOriginalMatchesTheProcessedDelay) {
    RealtimeClarity clarity;
    clarity.prepare(RATE, clarityOn(), true, false, 1);
    Noise noise;
    std::vector<float> in;
    for (int i = 0; i < 3 * N; ++i) {
        const float x = noise.next();
        in.push_back(x);
        const auto [dl, dr] = clarity.delayOriginal(x, -x);
        clarity.process(x, -x);
        if (i >= N) {
            ASSERT_EQ(dl, in[static_cast<size_t>(i - N)]);
            ASSERT_EQ(dr, -in[static_cast<size_t>(i - N)]);
        }
    }
}

TEST(RealtimeClarity, AFlatMatchCurveScalesTheSignalByItsGain) {
    RealtimeClarity clarity;
    std::array<float, 64> curve;
    curve.fill(6.0f);
    clarity.prepare(RATE, ClarityStageSettings{}, true, false, 2);
    clarity.prepareMatch(curve.data(), true);
    EXPECT_TRUE(clarity.matchActive);
    const double gain = std::pow(10.0, 6.0 / 20.0);
    double worst = 0.0;
    for (int64_t i = 0; i < 96000; ++i) {
        const auto [l, r] = clarity.process(sine(1000.0, i, 0.25), sine(1000.0, i, -0.25));
        if (i > 72000) {
            const double expected = gain * sine(1000.0, i - N, 0.25);
            worst = std::max({worst, std::fabs(l - expected), std::fabs(r + expected)});
        }
    }
    EXPECT_LT(worst, 2e-3);
}

TEST(RealtimeClarity, MatchValuesAreClampedAndNonFiniteIgnored) {
    RealtimeClarity clarity;
    std::array<float, 64> curve{};
    curve[3] = 40.0f;
    curve[4] = -9.0f;
    curve[5] = NAN;
    clarity.prepareMatch(curve.data(), true);
    EXPECT_EQ(clarity.matchCurve[3], 6.0f);
    EXPECT_EQ(clarity.matchCurve[4], -6.0f);
    EXPECT_EQ(clarity.matchCurve[5], 0.0f);
    EXPECT_TRUE(clarity.matchActive);
    clarity.prepareMatch(curve.data(), false);
    EXPECT_FALSE(clarity.matchActive);
    EXPECT_EQ(clarity.matchCurve[3], 0.0f);
}

TEST(RealtimeClarity, QuietBinsAreNeverTargeted) {
    // Bin 100 carries a loud sine; bin 400 one 40 dB quieter (more than 36 dB under the loudest
    // bin); a whole signal at -70 dBFS sits under the -65 dB floor.
    struct Case {
        double loudAmp, quietAmp;
    };
    const Case cases[] = {{0.5, 0.005}, {0.0, 0.0003}};
    for (const Case& c : cases) {
        RealtimeClarity clarity;
        clarity.prepare(RATE, clarityOn(), true, false, 1);
        const double loudHz = RATE * 100 / N, quietHz = RATE * 400 / N;
        for (int64_t i = 0; i < 48000; ++i) {
            const float x = sine(loudHz, i, c.loudAmp) + sine(quietHz, i, c.quietAmp);
            clarity.process(x, x);
        }
        for (int k = 390; k <= 410; ++k) EXPECT_EQ(clarity.targetDB(k), 0.0f) << k;
        if (c.loudAmp > 0.0) {
            bool touched = false;
            for (int k = 1; k <= N / 2; ++k) touched = touched || clarity.targetDB(k) != 0.0f;
            EXPECT_TRUE(touched);  // the loud sine's own neighbourhood is worked on
        } else {
            for (int k = 0; k <= N / 2; ++k) ASSERT_EQ(clarity.targetDB(k), 0.0f) << k;
        }
    }
}

TEST(RealtimeClarity, AnEnergyJumpZeroesTheTargetsForThreeFramesAtRevisionOne) {
    RealtimeClarity clarity;
    clarity.prepare(RATE, clarityOn(), true, false, 1);
    Noise noise;
    const auto anyTarget = [&] {
        for (int k = 1; k <= N / 2; ++k) {
            if (clarity.targetDB(k) != 0.0f) return true;
        }
        return false;
    };
    int64_t i = 0;
    for (; i < 40 * N; ++i) clarity.process(0.1f * noise.next() + sine(900.0, i, 0.2), 0.1f * noise.next());
    ASSERT_TRUE(anyTarget());
    // Three times the amplitude: the first frame that sees it has about three times the energy.
    std::vector<bool> targeted;
    while (targeted.size() < 5) {
        clarity.process(0.3f * noise.next() + sine(900.0, i, 0.6), 0.3f * noise.next());
        ++i;
        if (clarity.hopCounter == 0) targeted.push_back(anyTarget());
    }
    EXPECT_EQ(targeted, (std::vector<bool>{false, false, false, true, true}));
}

TEST(RealtimeClarity, TheMeterReadsZeroAfterTheTail) {
    RealtimeClarity clarity;
    clarity.prepare(RATE, clarityOn(), true, false, 2);
    Noise noise;
    int64_t i = 0;
    for (; i < 30 * N; ++i) clarity.process(0.1f * noise.next() + sine(2500.0, i, 0.3), 0.1f * noise.next());
    bool shown = false;
    for (int b = 0; b < 32; ++b) shown = shown || clarity.meterDB(b) != 0.0f;
    ASSERT_TRUE(shown);

    clarity.prepare(RATE, ClarityStageSettings{}, true, false, 2);
    const int hop = N / 4;
    for (int frame = 0; frame < 200; ++frame) {
        for (int s = 0; s < hop; ++s, ++i) clarity.process(0.1f * noise.next(), 0.1f * noise.next());
    }
    EXPECT_GT(clarity.warmFrames, 0);  // still rendering the glide back to 0
    for (int frame = 0; frame < 42; ++frame) {
        for (int s = 0; s < hop; ++s, ++i) clarity.process(0.1f * noise.next(), 0.1f * noise.next());
    }
    EXPECT_EQ(clarity.warmFrames, 0);
    for (int b = 0; b < 32; ++b) EXPECT_EQ(clarity.meterDB(b), 0.0f) << b;
}

TEST(RealtimeClarity, ListeningPlaysOnlyTheChangeAfterTheRamp) {
    RealtimeClarity listening;
    listening.prepare(RATE, clarityOn(), true, true, 2);
    EXPECT_TRUE(listening.listen);
    RealtimeClarity normal;
    normal.prepare(RATE, clarityOn(), true, false, 2);
    Noise noise;
    std::vector<float> in;
    double worst = 0.0, change = 0.0;
    for (int64_t i = 0; i < 30000; ++i) {
        const float x = 0.1f * noise.next() + sine(2500.0, i, 0.3);
        in.push_back(x);
        const float a = normal.process(x, x).first;
        const float b = listening.process(x, x).first;
        // Past the 20 ms ramp the normal output is the delayed input plus the listened change.
        if (i > N + 960) {
            worst = std::max(worst, std::fabs(double(a) - b - in[static_cast<size_t>(i - N)]));
            change = std::max(change, std::fabs(double(b)));
        }
    }
    EXPECT_EQ(listening.listenBlend, 1.0f);
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(change, 1e-3);
}

TEST(RealtimeClarity, SettingsAreSanitised) {
    ClarityStageSettings s;
    s.amount = NAN;
    s.tilt = -4.0;
    s.maxBoostDB = 9.0;
    s.maxCutDB = -1.0;
    s.lowHz = 8000.0;
    s.highHz = 9000.0;
    const ClarityStageSettings t = s.sanitized();
    EXPECT_EQ(t.amount, 0.3);
    EXPECT_EQ(t.tilt, -1.0);
    EXPECT_EQ(t.maxBoostDB, 3.0);
    EXPECT_EQ(t.maxCutDB, 0.0);
    EXPECT_EQ(t.lowHz, 8000.0);
    EXPECT_EQ(t.highHz, 10000.0);
    RealtimeClarity clarity;
    ClarityStageSettings off = clarityOn(0.0);
    clarity.prepare(RATE, off, true, true, 2);
    EXPECT_FALSE(clarity.active);
    EXPECT_FALSE(clarity.listen);
}

}  // namespace
}  // namespace velmar::live
