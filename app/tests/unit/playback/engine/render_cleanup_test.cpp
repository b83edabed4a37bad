// The cleanup and detail stages inside the render callback: a neutral chain is the clarity delay
// alone, and the notches, width, mono bass, smoothness, air and clarity act on what is heard and
// report to the shared state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "support/live_chain.h"
#include "unit/playback/engine_test_support.h"

namespace velmar::playback {
namespace render_cleanup_test {

using testing::nullOptions;
using testing::Rendered;

constexpr double RATE = 48000.0;
// The clarity frame at 48 kHz and the headphone output stage's 512 frames.
constexpr int64_t NC = 2048 + live::HEADPHONE_LATENCY_FRAMES;

AudioDataPtr songOf(int64_t frames, double (*left)(int64_t), double (*right)(int64_t)) {
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) {
        l[static_cast<size_t>(i)] = static_cast<float>(left(i));
        r[static_cast<size_t>(i)] = static_cast<float>(right(i));
    }
    return AudioData::make(std::move(l), std::move(r), RATE);
}

double sineAt(double hz, int64_t i, double amp) { return amp * std::sin(2.0 * std::numbers::pi * hz * double(i) / RATE); }

Rendered render(RealtimeEngine& engine, const AudioDataPtr& box, int64_t frames) {
    return testing::renderFrames(engine, box, frames);
}

// An engine with the mastered chain on (song rate 48 kHz) and playing from the start.
void chainOn(RealtimeEngine& engine) {
    engine.dsp().songSampleRate = RATE;
    engine.dsp().dsp_enabled = true;
    engine.dsp().playingMastered = true;
}

// Published directly: the engine's own publication takes the mastered flag and the song rate
// from a loaded song, which these tests do without.
// Smoothness on with settings that reduce a loud band audibly.
void smoothnessOn(RealtimeEngine& engine) {
    engine.dsp().dsp_soothe = 1.0f;
    engine.dsp().dsp_sootheThreshold = 3.0f;
    engine.dsp().dsp_sootheMaxReduction = 9.0f;
    engine.dsp().dsp_sootheLowHz = 200.0f;
    engine.dsp().dsp_sootheHighHz = 12000.0f;
    engine.dsp().dsp_sootheSelectivity = 0.5f;
    engine.dsp().dsp_sootheAttackSeconds = 0.005f;
    engine.dsp().dsp_sootheReleaseSeconds = 0.1f;
}

void start(RealtimeEngine& engine) {
    live::publishDSPParameters(engine.realtimeState(), engine.dsp());
    velmar_realtime_set_render_position(engine.realtimeState(), 0.0);
    velmar_realtime_set_should_play(engine.realtimeState(), true);
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t k = from; k < to; ++k) sum += double(x[k]) * x[k];
    return std::sqrt(sum / double(to - from));
}

TEST(RenderCleanup, ANeutralChainIsExactlyAPureDelay) {
    RealtimeEngine engine(nullOptions());
    chainOn(engine);
    testing::restDynamics(engine.dsp(), RATE);
    start(engine);
    const AudioDataPtr song = songOf(
        24000, [](int64_t i) { return sineAt(440.0, i, 0.5) + sineAt(9000.0, i, 0.1); },
        [](int64_t i) { return sineAt(660.0, i, 0.4); });
    const Rendered out = render(engine, song, 12000);
    // The clarity frame, then the colour stage's 2x dry alignment (31) and the classic limiter
    // lookahead (round(0.0025 x 48000) = 120) further down the chain.
    const int64_t delay = NC + 31 + 120;
    for (int64_t k = 0; k < 12000; ++k) {
        const float l = k < delay ? 0.0f : song->l[k - delay], r = k < delay ? 0.0f : song->r[k - delay];
        ASSERT_EQ(out.left[static_cast<size_t>(k)], l) << k;
        ASSERT_EQ(out.right[static_cast<size_t>(k)], r) << k;
    }
}

TEST(RenderCleanup, AListenedSideNotchOnAMonoSongIsSilent) {
    RealtimeEngine engine(nullOptions());
    chainOn(engine);
    live::LiveResonanceNotch heard;
    heard.id = "heard";
    heard.freqHz = 1000.0;
    heard.depthDB = 9.0;
    heard.field = 2;
    engine.dsp().dsp_resonanceListen = heard;
    start(engine);
    const AudioDataPtr song = songOf(
        24000, [](int64_t i) { return sineAt(1000.0, i, 0.5); }, [](int64_t i) { return sineAt(1000.0, i, 0.5); });
    const Rendered out = render(engine, song, 12000);
    for (size_t k = 0; k < out.left.size(); ++k) {
        ASSERT_EQ(out.left[k], 0.0f) << k;
        ASSERT_EQ(out.right[k], 0.0f) << k;
    }
}

TEST(RenderCleanup, ZeroWidthMakesTheOutputMono) {
    RealtimeEngine engine(nullOptions());
    chainOn(engine);
    engine.dsp().dsp_width = 0.0f;
    start(engine);
    const AudioDataPtr song = songOf(
        24000, [](int64_t i) { return sineAt(300.0, i, 0.5); }, [](int64_t i) { return sineAt(5000.0, i, 0.4); });
    const Rendered out = render(engine, song, 12000);
    for (size_t k = NC; k < out.left.size(); ++k) ASSERT_EQ(out.left[k], out.right[k]) << k;
    EXPECT_GT(rms(out.left, NC, out.left.size()), 0.1);
}

TEST(RenderCleanup, MonoBassTakesTheSideOutOfTheLowEnd) {
    const auto sideLevel = [](float bassHz) {
        RealtimeEngine engine(nullOptions());
        chainOn(engine);
        engine.dsp().dsp_bassHz = bassHz;
        start(engine);
        const AudioDataPtr song = songOf(
            48000, [](int64_t i) { return sineAt(40.0, i, 0.5); }, [](int64_t i) { return -sineAt(40.0, i, 0.5); });
        const Rendered out = render(engine, song, 36000);
        std::vector<float> side(out.left.size());
        for (size_t k = 0; k < side.size(); ++k) side[k] = (out.left[k] - out.right[k]) / 2.0f;
        return 20.0 * std::log10(rms(side, 12000, side.size()));
    };
    // A second-order Butterworth high-pass at 120 Hz lowers 40 Hz by about 19.1 dB.
    EXPECT_NEAR(sideLevel(120.0f) - sideLevel(0.0f), -19.1, 0.3);
}

TEST(RenderCleanup, StagesReportToTheSharedState) {
    RealtimeEngine engine(nullOptions());
    chainOn(engine);
    smoothnessOn(engine);
    engine.dsp().dsp_air = 1.0f;
    engine.dsp().dsp_airSelectivity = 0.5f;
    engine.dsp().dsp_airMaxReductionDB = 6.0f;
    engine.dsp().dsp_clarityActive = true;
    engine.dsp().dsp_clarity.amount = 1.0;
    start(engine);
    RealtimeState* state = engine.realtimeState();
    // A resonant tone over a bed, with 5 ms bursts of bright noise every 100 ms.
    const AudioDataPtr song = songOf(
        48000,
        [](int64_t i) {
            const double burst = (i % 4800) < 240 ? 0.3 * std::sin(double(i) * 2.3) * std::sin(double(i) * 0.91) : 0.0;
            return sineAt(853.0, i, 0.4) + sineAt(233.0, i, 0.02) + sineAt(3100.0, i, 0.02) + burst;
        },
        [](int64_t i) { return sineAt(853.0, i, 0.3) + sineAt(7700.0, i, 0.02); });
    render(engine, song, 24000);
    float soothe = 0.0f;
    for (int band = 0; band < 24; ++band) soothe = std::max(soothe, velmar_realtime_consume_soothe_band(state, band));
    EXPECT_GT(soothe, 0.5f);
    EXPECT_GT(velmar_realtime_consume_air(state), 0.5f);
    float clarity = 0.0f;
    for (int band = 0; band < 32; ++band) clarity = std::max(clarity, std::fabs(velmar_realtime_read_clarity_band(state, band)));
    EXPECT_GT(clarity, 0.01f);
}

TEST(RenderCleanup, SmoothnessAsStartedSolosNoBand) {
    // Only the solo setting is left at its start value: the bank then plays the whole signal, so
    // a 60 Hz tone below its 200 Hz range keeps its level (a solo of the 120 Hz band would leave
    // about -17 dB of it).
    RealtimeEngine engine(nullOptions());
    chainOn(engine);
    testing::restDynamics(engine.dsp(), RATE);
    smoothnessOn(engine);
    start(engine);
    const AudioDataPtr song =
        songOf(48000, [](int64_t i) { return sineAt(60.0, i, 0.5); }, [](int64_t i) { return sineAt(60.0, i, 0.5); });
    const Rendered out = render(engine, song, 24000);
    const double inDB = 20.0 * std::log10(0.5 / std::sqrt(2.0));
    EXPECT_NEAR(20.0 * std::log10(rms(out.left, 12000, 24000)), inDB, 0.5);
    EXPECT_NEAR(20.0 * std::log10(rms(out.right, 12000, 24000)), inDB, 0.5);
}

TEST(RenderCleanup, TheOriginalPathIsDelayedLikeTheChain) {
    // Switching the chain off keeps the heard position: both paths lag by the clarity frame.
    RealtimeEngine engine(nullOptions());
    start(engine);
    const AudioDataPtr song = songOf(
        24000, [](int64_t i) { return sineAt(440.0, i, 0.5); }, [](int64_t i) { return sineAt(550.0, i, 0.5); });
    const Rendered out = render(engine, song, 8000);
    for (int64_t k = NC; k < 8000; ++k) ASSERT_EQ(out.left[static_cast<size_t>(k)], song->l[k - NC]) << k;
}

TEST(RenderCleanup, AChainResetEmptiesTheClarityFrame) {
    RealtimeEngine engine(nullOptions());
    chainOn(engine);
    engine.dsp().dsp_bassHz = 120.0f;
    start(engine);
    const AudioDataPtr song = songOf(
        48000, [](int64_t i) { return sineAt(440.0, i, 0.5); }, [](int64_t i) { return sineAt(40.0, i, 0.5); });
    render(engine, song, 8192);
    velmar_realtime_request_dsp_reset(engine.realtimeState());
    const Rendered out = render(engine, song, 4096);
    // What was in flight is gone: the next clarity frame is silent, then the song resumes.
    for (int64_t k = 0; k < NC; ++k) ASSERT_EQ(out.left[static_cast<size_t>(k)], 0.0f) << k;
    EXPECT_GT(rms(out.left, NC, out.left.size()), 0.1);
}

}  // namespace
}  // namespace velmar::playback
