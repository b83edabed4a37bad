// The dynamics and colour stages inside the whole callback: with nothing to do they only delay the
// signal, by exactly the latency the callback counts for its fades; the limiter catches a peak;
// a new rate between buffers reconfigures the limiters; the saturator's kernels reach the render
// side at the top of a buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "live/dsp/saturator_math.h"
#include "support/live_chain.h"
#include "unit/playback/engine_test_support.h"

namespace velmar::playback {
namespace render_dynamics_test {

using testing::nullOptions;
using testing::Rendered;
using testing::renderInto;

// Deterministic noise in -amplitude..amplitude (a 32-bit linear congruential generator).
std::vector<float> noise(int64_t frames, float amplitude, uint32_t seed) {
    std::vector<float> out(static_cast<size_t>(frames));
    uint32_t x = seed;
    for (float& v : out) {
        x = x * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

// The master path on, every stage of this area at rest except the limiter, whose ceiling
// (0 dBFS) lies above every peak the tests feed it.
void neutralMaster(RealtimeEngine& engine, int32_t revision, double rate) {
    live::LiveDSPProperties& d = engine.dsp();
    d.dsp_enabled = true;
    d.dsp_processingRevision = revision;
    testing::restDynamics(d, rate);
}

// Publishes the engine's settings as heard on the mastered side (no song is installed here).
void publishMastered(RealtimeEngine& engine, double rate) {
    engine.dsp().songSampleRate = rate;
    testing::publishMastered(engine);
}

Rendered render(RealtimeEngine& engine, const AudioDataPtr& box, int64_t frames) {
    return testing::renderFrames(engine, box, frames);
}

void play(RealtimeEngine& engine) { velmar_realtime_set_should_play(engine.realtimeState(), true); }

// The clarity frame: the power of two at or above 40 ms, 512 to 8192 frames.
int64_t clarityFrame(double rate) {
    int64_t n = 512;
    while (n < 8192 && double(n) < 0.04 * rate) n *= 2;
    return n;
}

// The whole chain's delay with every stage at rest: the linear-phase EQ's delay (none at revision
// 1 without a published kernel, N / 2 + 256 from revision 2 with N = 8192 at 44.1 and 48 kHz,
// 16,384 at 96 kHz), the clarity frame, the colour stage's 2x dry alignment (31 samples, 63 in
// revision 3), the precision colour delay from revision 2 (N / 2 + 256 again), the classic
// lookahead round(0.0025 x rate), and then the headphone output stage's 512 frames.
int64_t restingDelay(int32_t revision, double rate) {
    const int64_t precision = revision >= 2 ? (rate > 50000.0 ? 16384 : 8192) / 2 + 256 : 0;
    const int64_t alignment = revision >= 3 ? 63 : 31;
    return precision + clarityFrame(rate) + alignment + precision + std::llround(0.0025 * rate) +
           live::HEADPHONE_LATENCY_FRAMES;
}

// Every revision and rate: the whole chain at rest is a pure delay, bit for bit.
TEST(RenderDynamics, CeilingAboveEveryPeakOnlyDelaysTheSignal) {
    struct Case {
        int32_t revision;
        double rate;
        int64_t delay;
    };
    const Case cases[] = {
        {1, 48000.0, 2048 + 31 + 120 + 512},
        {2, 48000.0, 4352 + 2048 + 31 + 4352 + 120 + 512},
        {3, 48000.0, 4352 + 2048 + 63 + 4352 + 120 + 512},
        {1, 44100.0, 2048 + 31 + 110 + 512},
        {2, 96000.0, 8448 + 4096 + 31 + 8448 + 240 + 512},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(restingDelay(c.revision, c.rate), c.delay) << c.revision << " " << c.rate;
        RealtimeEngine engine(nullOptions(c.rate));
        neutralMaster(engine, c.revision, c.rate);
        publishMastered(engine, c.rate);
        play(engine);
        const int64_t frames = c.delay + 6000;
        const std::vector<float> left = noise(frames, 0.4f, 7), right = noise(frames, 0.4f, 11);
        const Rendered out = render(engine, AudioData::make(left, right, c.rate), frames);
        for (int64_t k = 0; k < frames; ++k) {
            const size_t at = static_cast<size_t>(k);
            const float wantL = k < c.delay ? 0.0f : left[static_cast<size_t>(k - c.delay)];
            const float wantR = k < c.delay ? 0.0f : right[static_cast<size_t>(k - c.delay)];
            ASSERT_EQ(out.left[at], wantL) << "revision " << c.revision << " at " << c.rate << " Hz, frame " << k;
            ASSERT_EQ(out.right[at], wantR) << "revision " << c.revision << " at " << c.rate << " Hz, frame " << k;
        }
        EXPECT_EQ(engine.limiterStage().classicGain(), 1.0f);
    }
}

// The trim fade-in follows the heard output, so it must start exactly where the delayed song
// arrives: the callback counts the same latency the stages add.
TEST(RenderDynamics, TheFadeInStartsWhereTheDelayedSongArrives) {
    for (int32_t revision : {1, 2}) {
        RealtimeEngine engine(nullOptions());
        neutralMaster(engine, revision, 48000.0);
        engine.dsp().dsp_fadeIn = 0.01f;  // 480 frames
        publishMastered(engine, 48000.0);
        play(engine);
        const int64_t L = restingDelay(revision, 48000.0);
        const Rendered out = render(engine, AudioData::make(std::vector<float>(9000, 0.5f), std::vector<float>(9000, 0.5f), 48000.0), L + 600);
        // Fi = Int(48,000 x 0.01f) = 479 frames (0.01f lies just below 0.01).
        const int64_t Fi = static_cast<int64_t>(48000.0 * double(0.01f));
        const auto heard = [&](int64_t n) {
            return 0.5 * std::sin(static_cast<double>(n) / static_cast<double>(Fi - 1) * std::numbers::pi / 2.0);
        };
        EXPECT_EQ(out.left[static_cast<size_t>(L)], 0.0f) << revision;
        EXPECT_NEAR(out.left[static_cast<size_t>(L + 1)], heard(1), 1e-6) << revision;
        EXPECT_NEAR(out.left[static_cast<size_t>(L + 120)], heard(120), 1e-6) << revision;
        EXPECT_EQ(out.left[static_cast<size_t>(L + Fi)], 0.5f) << revision;
    }
}

TEST(RenderDynamics, TheAdaptiveLimiterAddsItsOwnLookahead) {
    RealtimeEngine engine(nullOptions());
    neutralMaster(engine, 1, 48000.0);
    engine.dsp().dsp_limiterArchitectureAdaptive = true;
    publishMastered(engine, 48000.0);
    play(engine);
    const Rendered out = render(engine, AudioData::make(std::vector<float>(48000, 0.25f), std::vector<float>(48000, 0.25f), 48000.0), 24000);
    // 2048 (clarity) + 31 (colour) + 120 (adaptive) + 120 (classic) + 512 (headphone stage):
    // nothing arrives earlier.
    const size_t arrival = static_cast<size_t>(restingDelay(1, 48000.0) + 120);
    ASSERT_EQ(arrival, 2831u);
    for (size_t k = 0; k < arrival; ++k) ASSERT_EQ(out.left[k], 0.0f) << k;
    EXPECT_NE(out.left[arrival], 0.0f);
    // The four bands sum to an all-pass, so a steady level comes back at gain 1 (to within what
    // single-precision crossover coefficients give at 0 Hz).
    EXPECT_NEAR(out.left.back(), 0.25f, 2.5e-4f);
    EXPECT_TRUE(engine.limiterStage().adaptiveActive());
    for (float g : engine.limiterStage().adaptive().linkedGains()) EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(engine.limiterStage().classicGain(), 1.0f);
}

TEST(RenderDynamics, AFullScaleImpulseLeavesAtTheCeiling) {
    RealtimeEngine engine(nullOptions());
    neutralMaster(engine, 1, 48000.0);
    engine.dsp().dsp_ceiling = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
    engine.dsp().dsp_truePeakSafetyLock = false;
    publishMastered(engine, 48000.0);
    play(engine);
    std::vector<float> impulse(4000, 0.0f);
    impulse[1000] = 1.0f;
    const Rendered out = render(engine, AudioData::make(impulse, impulse, 48000.0), 4000);
    const size_t heard = static_cast<size_t>(1000 + restingDelay(1, 48000.0));
    for (size_t k = 0; k < out.left.size(); ++k) {
        if (k == heard) continue;
        ASSERT_EQ(out.left[k], 0.0f) << k;
    }
    EXPECT_NEAR(out.left[heard], std::pow(10.0, -1.0 / 20.0), 1e-6);
    EXPECT_NEAR(out.right[heard], std::pow(10.0, -1.0 / 20.0), 1e-6);
}

// Loudness off: no output gain or push, nothing limited, still delayed by the lookahead.
TEST(RenderDynamics, LoudnessOffAppliesNoGainButKeepsTheDelay) {
    RealtimeEngine engine(nullOptions());
    neutralMaster(engine, 1, 48000.0);
    engine.dsp().dsp_loudnessEnabled = false;
    engine.dsp().dsp_gain = 2.0f;
    engine.dsp().dsp_limiterPush = 1.5f;
    engine.dsp().dsp_ceiling = 0.1f;
    engine.dsp().dsp_limiterArchitectureAdaptive = true;
    publishMastered(engine, 48000.0);
    play(engine);
    const std::vector<float> left = noise(5000, 0.9f, 3);
    const Rendered out = render(engine, AudioData::make(left, left, 48000.0), 5000);
    const size_t delay = static_cast<size_t>(restingDelay(1, 48000.0));
    for (size_t k = 0; k < delay; ++k) ASSERT_EQ(out.left[k], 0.0f) << k;
    for (size_t k = delay; k < 5000; ++k) ASSERT_EQ(out.left[k], left[k - delay]) << k;
    EXPECT_FALSE(engine.limiterStage().adaptiveActive());
}

// A song at another rate arrives as new audio at that rate: the render thread reconfigures the
// limiters at the top of the first buffer, and the delay follows the new lookahead.
TEST(RenderDynamics, ARateChangeBetweenBuffersReconfiguresTheLimiters) {
    RealtimeEngine engine(nullOptions());
    neutralMaster(engine, 1, 48000.0);
    publishMastered(engine, 48000.0);
    play(engine);
    Rendered out;
    renderInto(engine, AudioData::make(noise(20000, 0.4f, 5), noise(20000, 0.4f, 6), 48000.0), 4096, out);
    EXPECT_EQ(engine.limiterStage().classic().lookaheadSamples(), 120);

    for (double rate : {44100.0, 96000.0}) {
        const int64_t delay = restingDelay(1, rate);
        const std::vector<float> song = noise(30000, 0.4f, static_cast<uint32_t>(rate));
        const int64_t start = static_cast<int64_t>(velmar_realtime_get_render_position(engine.realtimeState()));
        Rendered part;
        renderInto(engine, AudioData::make(song, song, rate), 8192, part);
        EXPECT_EQ(engine.limiterStage().classic().lookaheadSamples(), std::llround(0.0025 * rate)) << rate;
        for (int64_t k = delay; k < 8192; ++k) {
            ASSERT_EQ(part.left[static_cast<size_t>(k)], song[static_cast<size_t>(start + k - delay)]) << rate << " " << k;
        }
    }
}

// After heavy processing a chain reset leaves nothing behind: with the stages at rest again the
// output is the new input, delayed and scaled by the output gain from the very first frame (the
// smoothed gain starts at its target), with empty delay lines before it.
TEST(RenderDynamics, AChainResetClearsEveryDynamicsAndColourState) {
    RealtimeEngine engine(nullOptions());
    live::LiveDSPProperties& d = engine.dsp();
    neutralMaster(engine, 1, 48000.0);
    d.dsp_thresh = -40.0f;
    d.dsp_ratio = 2.0f;
    d.dsp_comp2Thresh = -30.0f;
    d.dsp_comp2Ratio = 1.5f;
    d.dsp_compRMS = true;
    d.dsp_impactLowAttack = 1.0f;
    d.dsp_limiterArchitectureAdaptive = true;
    d.dsp_ceiling = 0.2f;
    d.dsp_gain = 1.5f;
    d.dsp_limiterPush = 1.4f;
    d.dsp_drive = 0.7f;
    d.dsp_driveMultiplier = 4.0f;
    d.dsp_driveBlendMax = 1.0f;
    d.dsp_driveBandLo = 100.0f;
    d.dsp_driveBandHi = 9000.0f;
    d.dsp_satOversample = 4;
    d.dsp_analogDepth = 1.0f;
    d.dsp_analogMotion = 1.0f;
    publishMastered(engine, 48000.0);
    play(engine);
    const std::vector<float> song = noise(40000, 0.9f, 21);
    const AudioDataPtr box = AudioData::make(song, song, 48000.0);
    Rendered before;
    renderInto(engine, box, 9728, before);

    neutralMaster(engine, 1, 48000.0);
    d.dsp_gain = 0.5f;
    d.dsp_satOversample = 4;  // the single band is off, so the 2x alignment stays in use
    d.dsp_analogDepth = 0.0f;
    publishMastered(engine, 48000.0);
    velmar_realtime_request_dsp_reset(engine.realtimeState());
    const int64_t start = static_cast<int64_t>(velmar_realtime_get_render_position(engine.realtimeState()));
    const Rendered after = render(engine, box, 4096);
    for (int64_t k = 0; k < 4096; ++k) {
        const int64_t delay = restingDelay(1, 48000.0);
        const float want = k < delay ? 0.0f : 0.5f * song[static_cast<size_t>(start + k - delay)];
        ASSERT_EQ(after.left[static_cast<size_t>(k)], want) << k;
    }
    EXPECT_FALSE(engine.limiterStage().adaptiveActive());
    EXPECT_EQ(engine.dynamicsSection().engagement(), 0.0f);
}

// The reset starts the single band on its 4x path at once when the published settings ask for
// it (oversampling 4, drive above 0.005, no three-band saturator), else on the 2x path.
TEST(RenderDynamics, AResetStartsTheColourQualityBlendAtItsEndValue) {
    for (bool multiband : {false, true}) {
        RealtimeEngine engine(nullOptions());
        neutralMaster(engine, 1, 48000.0);
        engine.dsp().dsp_drive = 0.01f;
        engine.dsp().dsp_satOversample = 4;
        engine.dsp().dsp_satMultiband = multiband;
        publishMastered(engine, 48000.0);
        velmar_realtime_request_dsp_reset(engine.realtimeState());
        play(engine);
        render(engine, AudioData::make(noise(512, 0.1f, 9), noise(512, 0.1f, 9), 48000.0), 1);
        EXPECT_EQ(engine.colourStage().colorQualityBlend, multiband ? 0.0f : 1.0f) << multiband;
    }
}

// The output gain glides to a new value with a 10 ms one-pole step per sample.
TEST(RenderDynamics, TheOutputGainGlidesOverTenMilliseconds) {
    RealtimeEngine engine(nullOptions());
    neutralMaster(engine, 1, 48000.0);
    publishMastered(engine, 48000.0);
    play(engine);
    const AudioDataPtr box = AudioData::make(std::vector<float>(20000, 0.25f), std::vector<float>(20000, 0.25f), 48000.0);
    // Long enough for the steady level to have passed the clarity frame and reached the limiter.
    render(engine, box, 4096);
    engine.dsp().dsp_gain = 0.5f;
    publishMastered(engine, 48000.0);
    const Rendered out = render(engine, box, 2048);
    // The gain is applied as the limiter takes frame j of this buffer, which leaves its delay line
    // 120 frames later and the headphone output stage 512 frames after that.
    const double step = 1.0 - std::exp(-1.0 / (0.01 * 48000.0));
    for (int j : {0, 1, 480, 1000}) {
        const double gain = 0.5 + 0.5 * std::pow(1.0 - step, j + 1);
        EXPECT_NEAR(out.left[static_cast<size_t>(j + 120 + 512)], 0.25 * gain, 2e-6) << j;
    }
    EXPECT_EQ(out.left[119 + 512], 0.25f);
}

TEST(RenderDynamics, SaturatorKernelsReachTheRenderSideAtTheTopOfABuffer) {
    RealtimeEngine engine(nullOptions());
    neutralMaster(engine, 1, 48000.0);
    engine.dsp().dsp_satLinearPhase = true;
    engine.dsp().dsp_satMultiband = true;
    publishMastered(engine, 48000.0);
    play(engine);
    const AudioDataPtr box = AudioData::make(noise(8192, 0.3f, 1), noise(8192, 0.3f, 2), 48000.0);
    // 900 Hz is raised to 1.5 x 700 Hz; 20 Hz is held to 60 Hz.
    struct Case {
        double lower, upper;
        float wantLower, wantUpper;
    };
    for (const Case& c : {Case{700.0, 900.0, 700.0f, 1050.0f}, Case{20.0, 3000.0, 60.0f, 3000.0f}}) {
        engine.publishSaturatorKernels(c.lower, c.upper);
        render(engine, box, 512);
        const auto& used = engine.colourStage().multiband().kernelsInUse();
        const std::vector<float> lower = live::SaturatorMath::makeLowpassKernel(c.wantLower, 44100.0f, 513);
        const std::vector<float> upper = live::SaturatorMath::makeLowpassKernel(c.wantUpper, 44100.0f, 513);
        EXPECT_TRUE(std::equal(lower.begin(), lower.end(), used.lower.begin())) << c.lower;
        EXPECT_TRUE(std::equal(upper.begin(), upper.end(), used.upper.begin())) << c.upper;
    }
}

}  // namespace
}  // namespace velmar::playback
