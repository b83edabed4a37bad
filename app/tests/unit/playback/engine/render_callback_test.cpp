// The frame around the chain: entry checks, silent buffers, the audition passage wrap with its
// seams, trim fades shifted by the chain latency, monitor modes, the channel mute with
// non-finite samples and position write-back.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "unit/playback/engine_test_support.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace render_callback_test {

using testing::BoxRenderer;
using testing::nullOptions;
using testing::Rendered;
using testing::renderFrames;
using testing::TempAudioFolder;

AudioDataPtr constantBox(float left, float right, int64_t frames, double rate = 48000.0) {
    return AudioData::make(std::vector<float>(static_cast<size_t>(frames), left),
                           std::vector<float>(static_cast<size_t>(frames), right), rate);
}

void play(RealtimeEngine& engine) { velmar_realtime_set_should_play(engine.realtimeState(), true); }

// Every path is delayed by the clarity processor's frame (2048 samples at 48 kHz), whether the
// chain is on or off, and then by the headphone output stage's 512 frames.
constexpr int64_t NC = 2048 + live::HEADPHONE_LATENCY_FRAMES;

TEST(RenderCallback, FewerThanTwoBuffersWriteNothingAndChangeNothing) {
    RealtimeEngine engine(nullOptions());
    play(engine);
    velmar_realtime_request_dsp_reset(engine.realtimeState());
    const AudioDataPtr box = constantBox(0.5f, 0.5f, 4800);
    std::vector<float> left(256, 7.0f), right(256, 7.0f);
    AudioBufferList one;
    one.numberBuffers = 1;
    one.data[0] = left.data();
    engine.fillBuffer(256, one, *box);
    AudioBufferList noRight;
    noRight.numberBuffers = 2;
    noRight.data[0] = left.data();
    engine.fillBuffer(256, noRight, *box);
    EXPECT_EQ(left[0], 7.0f);
    EXPECT_EQ(left[255], 7.0f);
    EXPECT_EQ(velmar_realtime_get_render_position(engine.realtimeState()), 0.0);
    // The reset request is still pending.
    EXPECT_TRUE(velmar_realtime_consume_dsp_reset(engine.realtimeState()));
}

TEST(RenderCallback, ShouldPlayOffGivesZerosKeepsPositionsAndStillResets) {
    RealtimeEngine engine(nullOptions());
    RealtimeState* state = engine.realtimeState();
    velmar_realtime_set_render_position(state, 100.5);
    velmar_realtime_set_frame_position(state, 100);
    velmar_realtime_request_dsp_reset(state);
    BoxRenderer renderer(engine, constantBox(0.5f, -0.5f, 4800));
    OfflineAudioDriver driver(renderer, 512);
    driver.renderBuffer();
    for (int k = 0; k < 512; ++k) {
        ASSERT_EQ(driver.left()[static_cast<size_t>(k)], 0.0f);
        ASSERT_EQ(driver.right()[static_cast<size_t>(k)], 0.0f);
    }
    EXPECT_EQ(velmar_realtime_get_render_position(state), 100.5);
    EXPECT_EQ(velmar_realtime_get_frame_position(state), 100);
    EXPECT_FALSE(velmar_realtime_consume_dsp_reset(state));  // carried out by the silent buffer
    EXPECT_EQ(velmar_realtime_drain_meters(state).frameCount, 0u);
}

TEST(RenderCallback, PlayingAdvancesPositionsCarryingTheFraction) {
    RealtimeEngine engine(nullOptions());
    RealtimeState* state = engine.realtimeState();
    velmar_realtime_set_render_position(state, 10.25);
    play(engine);
    const AudioDataPtr box = AudioData::make(std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f,
                                                                0.8f, 0.9f, 1.0f, 0.9f, 0.8f, 0.7f, 0.6f},
                                             48000.0);
    BoxRenderer renderer(engine, box);
    OfflineAudioDriver driver(renderer, 512);
    driver.renderBuffer(300);
    EXPECT_EQ(velmar_realtime_get_render_position(state), 310.25);
    EXPECT_EQ(velmar_realtime_get_frame_position(state), 310);
    EXPECT_EQ(velmar_realtime_drain_meters(state).frameCount, 300u);
    // Heard one clarity frame later: the song from index 10, silent after its end.
    velmar_realtime_set_render_position(state, 10.25);
    const Rendered out = renderFrames(engine, box, NC + 300);
    EXPECT_EQ(out.left[NC], 1.0f);
    EXPECT_EQ(out.right[NC + 4], 0.6f);
    EXPECT_EQ(out.left[NC + 5], 0.0f);
}

TEST(RenderCallback, AnAuditionPassageWrapsWithLinearSeams) {
    RealtimeEngine engine(nullOptions());
    engine.dsp().audibleAuditionRegion = live::AuditionRegion{0.5, 0.6};
    engine.publishDSPParameters();
    RealtimeState* state = engine.realtimeState();
    velmar_realtime_set_render_position(state, 0.0);  // outside the passage: starts at its start
    play(engine);
    const int64_t S = 24000, E = 28800, D = 192;  // D = 0.004 x 48 kHz
    const int64_t total = 2 * (E - S) + 300 + NC;
    const Rendered out = renderFrames(engine, constantBox(1.0f, 1.0f, 48000), total);
    for (size_t k = 0; k + NC < out.left.size(); ++k) {
        const int64_t i = S + static_cast<int64_t>(k) % (E - S);
        const double expected = std::min(1.0, static_cast<double>(std::max<int64_t>(0, std::min(i - S, E - 1 - i))) / D);
        ASSERT_NEAR(out.left[k + NC], expected, 1e-6) << "frame " << k;
        ASSERT_NEAR(out.right[k + NC], expected, 1e-6) << "frame " << k;
    }
    EXPECT_EQ(out.left[96 + NC], 0.5f);
    // The render position is the next index of the passage.
    EXPECT_EQ(velmar_realtime_get_render_position(state), double(S + total % (E - S)));
}

TEST(RenderCallback, ALoopRegionIsNotWrappedByTheCallback) {
    RealtimeEngine engine(nullOptions());
    engine.dsp().dsp_loopStart = 0.5;
    engine.dsp().dsp_loopEnd = 0.6;
    engine.publishDSPParameters();
    RealtimeState* state = engine.realtimeState();
    velmar_realtime_set_render_position(state, 28800.0 - 100.0);
    play(engine);
    const Rendered out = renderFrames(engine, constantBox(1.0f, 1.0f, 48000), 512 + NC);
    EXPECT_EQ(out.left[99 + NC], 1.0f);  // no seam and no trim fade while a region counts
    EXPECT_EQ(out.left[100 + NC], 0.0f);
    EXPECT_EQ(out.left[511 + NC], 0.0f);
    EXPECT_EQ(velmar_realtime_get_render_position(state), 28800.0 - 100.0 + 512.0 + NC);
}

double fadeInGain(int64_t n, int64_t fadeFrames) {
    if (n < 0 || n >= fadeFrames) return 1.0;
    return std::sin(static_cast<double>(n) / static_cast<double>(fadeFrames - 1) * std::numbers::pi / 2.0);
}

TEST(RenderCallback, OneSecondFadeInRisesFromZeroToOneOver48000Frames) {
    RealtimeEngine engine(nullOptions());
    engine.dsp().dsp_fadeIn = 1.0f;
    engine.publishDSPParameters();
    play(engine);
    const Rendered out = renderFrames(engine, constantBox(1.0f, 1.0f, 96000), 48512 + NC);
    EXPECT_EQ(out.left[NC], 0.0f);
    EXPECT_EQ(out.left[NC + 47999], 1.0f);
    EXPECT_EQ(out.left[NC + 48000], 1.0f);
    for (int64_t n : {1, 100, 12000, 24000, 36000, 47998}) {
        EXPECT_NEAR(out.left[static_cast<size_t>(NC + n)], fadeInGain(n, 48000), 2e-6) << n;
    }
}

TEST(RenderCallback, TrimFadeOutEndsAtZeroAndStaysSilent) {
    RealtimeEngine engine(nullOptions());
    engine.dsp().dsp_fadeOut = 0.01f;  // 480 frames
    engine.dsp().dsp_trimEnd = 0.5f;   // the trimmed song ends at frame 24,000
    engine.publishDSPParameters();
    velmar_realtime_set_render_position(engine.realtimeState(), 23000.0);
    play(engine);
    const Rendered out = renderFrames(engine, constantBox(1.0f, 1.0f, 48000), 2048 + NC);
    EXPECT_EQ(out.left[NC + 999 - 480], 1.0f);              // before the fade
    EXPECT_NEAR(out.left[NC + 999 - 479], 1.0f, 1e-6);      // its first frame
    EXPECT_EQ(out.left[NC + 999], 0.0f);                    // the last frame of the trimmed song
    for (size_t k = NC + 1000; k < out.left.size(); ++k) ASSERT_EQ(out.left[k], 0.0f);
}

TEST(RenderCallback, FadesFollowTheChainLatency) {
    TempAudioFolder folder;
    RealtimeEngine engine(nullOptions());
    bool installed = false;
    engine.loadStemsIntoEngine({folder.constant("stem.wav", 1.0f, 1.0f, 96000, 48000)}, {0.0f}, 0.0, std::nullopt,
                               false, [&](bool ok) { installed = ok; });
    ASSERT_TRUE(testing::waitFor([&] { return installed; }));
    engine.dsp().dsp_fadeIn = 1.0f;
    engine.publishDSPParameters();
    play(engine);
    // With a stem mix the chain is round(0.003 x 48 kHz) + 31 = 175 frames late, plus the clarity
    // frame.
    const int64_t L = 175 + NC;
    const Rendered out = renderFrames(engine, constantBox(0.0f, 0.0f, 96000), 48000 + L + 10);
    EXPECT_EQ(out.left[L], 0.0f);
    EXPECT_NEAR(out.left[L + 1], fadeInGain(1, 48000), 2e-6);
    EXPECT_NEAR(out.left[L + 24000], fadeInGain(24000, 48000), 2e-6);
    EXPECT_EQ(out.left[L + 47999], 1.0f);
}

TEST(RenderCallback, MonitorModes) {
    struct Case {
        int32_t mode;
        bool monoCheck;
        float left, right;
    };
    for (const Case& c : {Case{3, false, 0.5f, -0.5f}, Case{2, false, 0.5f, 0.5f}, Case{0, true, 0.5f, 0.5f},
                          Case{0, false, 1.0f, 0.0f}, Case{1, false, 1.0f, 0.0f}}) {
        RealtimeEngine engine(nullOptions());
        engine.dsp().dsp_monitorModeRaw = c.mode;
        engine.dsp().dsp_monoCheck = c.monoCheck;
        engine.publishDSPParameters();
        play(engine);
        const Rendered out = renderFrames(engine, constantBox(1.0f, 0.0f, 4800), NC + 256);
        EXPECT_EQ(out.left[NC + 10], c.left) << "mode " << c.mode << " mono " << c.monoCheck;
        EXPECT_EQ(out.right[NC + 10], c.right) << "mode " << c.mode << " mono " << c.monoCheck;
    }
}

TEST(RenderCallback, AMutedChannelHidesItsNaNButANaNHeardSilencesBoth) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t mute;
        float inLeft, inRight;
        float outLeft, outRight;
    };
    for (const Case& c : {Case{1, nan, 0.3f, 0.0f, 0.3f}, Case{1, 0.3f, nan, 0.0f, 0.0f},
                          Case{2, 0.3f, nan, 0.3f, 0.0f}, Case{0, nan, 0.3f, 0.0f, 0.0f},
                          Case{2, 0.3f, 0.4f, 0.3f, 0.0f}}) {
        RealtimeEngine engine(nullOptions());
        engine.dsp().dsp_channelMuteRaw = c.mute;
        engine.publishDSPParameters();
        play(engine);
        const Rendered out = renderFrames(engine, constantBox(c.inLeft, c.inRight, 4800), NC + 256);
        EXPECT_EQ(out.left[NC + 5], c.outLeft) << "mute " << c.mute;
        EXPECT_EQ(out.right[NC + 5], c.outRight) << "mute " << c.mute;
    }
}

TEST(RenderCallback, AuditionGainGlidesAndTheMonitorFadeStepsToItsTarget) {
    RealtimeEngine engine(nullOptions());
    play(engine);
    renderFrames(engine, constantBox(1.0f, 1.0f, 96000), NC);  // the clarity frame fills
    engine.dsp().dsp_originalAuditionGain = 0.5f;
    engine.dsp().dsp_monitorFade = 0.0f;
    engine.publishDSPParameters();
    const Rendered out = renderFrames(engine, constantBox(1.0f, 1.0f, 96000), 9600);
    // The fade falls by 1 / (0.006 x 48 kHz) per frame: silent from frame 287 on, heard after
    // the headphone output stage's 512 frames.
    EXPECT_GT(out.left[100 + live::HEADPHONE_LATENCY_FRAMES], 0.0f);
    EXPECT_EQ(out.left[288 + live::HEADPHONE_LATENCY_FRAMES], 0.0f);
    engine.dsp().dsp_monitorFade = 1.0f;
    engine.publishDSPParameters();
    const Rendered later = renderFrames(engine, constantBox(1.0f, 1.0f, 96000), 9600);
    // After 19,200 frames of a 20 ms glide toward 0.5 the gain has arrived, as far as a 32-bit
    // glide can: a step below half a unit in the last place of 0.5 no longer moves it.
    EXPECT_NEAR(later.left[9599], 0.5f, 3e-5);
    EXPECT_LT(later.left[9599], out.left[100 + live::HEADPHONE_LATENCY_FRAMES]);
}

TEST(RenderCallback, ASeekDuringABufferWinsOverItsPositions) {
    RealtimeEngine engine(nullOptions());
    RealtimeState* state = engine.realtimeState();
    play(engine);
    // A buffer long enough that a seek made 2 ms after it starts lands inside it. Should a busy
    // machine delay the render thread past the seek, the buffer saw the seek before it began and
    // rightly writes its positions: try again.
    const uint32_t frames = 1u << 22;
    const AudioDataPtr box = constantBox(0.1f, 0.1f, frames);
    std::vector<float> left(frames), right(frames);
    bool landedInside = false;
    for (int attempt = 0; attempt < 5 && !landedInside; ++attempt) {
        velmar_realtime_set_frame_position(state, 0);
        velmar_realtime_set_render_position(state, 0.0);
        std::atomic<bool> started{false};
        std::thread render([&] {
            AudioBufferList buffers;
            buffers.numberBuffers = 2;
            buffers.data[0] = left.data();
            buffers.data[1] = right.data();
            started.store(true);
            engine.fillBuffer(frames, buffers, *box);
        });
        while (!started.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        velmar_realtime_set_frame_position(state, 1234);
        velmar_realtime_set_render_position(state, 1234.0);
        velmar_realtime_note_transport_seek(state);
        render.join();
        const double position = velmar_realtime_get_render_position(state);
        // Either the seek's own position or, had it come first, a full buffer past it.
        ASSERT_TRUE(position == 1234.0 || position == 1234.0 + frames) << position;
        landedInside = position == 1234.0;
        if (landedInside) {
            EXPECT_EQ(velmar_realtime_get_frame_position(state), 1234);
        }
    }
    EXPECT_TRUE(landedInside);
}

}  // namespace
}  // namespace velmar::playback
