// The render thread under the guard: a song plays on the null backend with processing off and
// on, through a seek, a chain reset, an audition passage, a stem mix and headphone monitoring, and
// the plain file player plays beside it, without one allocation, free, lock, write, file open or
// read, wait or sleep inside a callback. Self-tests first show that the guard does see each of
// those.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "unit/playback/engine_test_support.h"
#include "unit/playback/render_guard.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace render_guard_test {

using testing::nullOptions;
using testing::RenderViolations;
using testing::TempAudioFolder;
using testing::playFrames;
using testing::waitFor;

std::string describe(const RenderViolations& v) {
    return "allocations " + std::to_string(v.allocations) + ", frees " + std::to_string(v.frees) + ", locks " +
           std::to_string(v.locks) + ", writes " + std::to_string(v.writes) + ", file opens and reads " +
           std::to_string(v.files) + ", waits " + std::to_string(v.waits) + ", sleeps " + std::to_string(v.sleeps);
}

// Each kind of blocking call the render thread must never make, made once inside a callback.
TEST(RenderGuard, SeesFileOpensReadsWaitsSemaphoresAndSleepsInsideACallback) {
    struct Case {
        const char* name;
        std::function<void()> call;
        uint64_t RenderViolations::*counter;
    };
    std::mutex mutex;
    std::condition_variable condition;
    sem_t semaphore;
    ASSERT_EQ(sem_init(&semaphore, 0, 4), 0);
    const std::vector<Case> cases = {
        {"open", [] { ::close(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }, &RenderViolations::files},
        {"read",
         [] {
             const int fd = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
             testing::resetRenderViolations();
             char byte = 1;
             EXPECT_EQ(::read(fd, &byte, 1), 1);
             ::close(fd);
         },
         &RenderViolations::files},
        {"fopen", [] { std::fclose(std::fopen("/dev/null", "r")); }, &RenderViolations::files},
        {"condition variable wait",
         [&] {
             std::unique_lock<std::mutex> lock(mutex);
             condition.wait_for(lock, std::chrono::microseconds(50));
         },
         &RenderViolations::waits},
        {"semaphore wait", [&] { sem_wait(&semaphore); }, &RenderViolations::waits},
        {"semaphore timed wait",
         [&] {
             timespec until{};
             clock_gettime(CLOCK_REALTIME, &until);
             sem_timedwait(&semaphore, &until);
         },
         &RenderViolations::waits},
        {"sleep", [] { std::this_thread::sleep_for(std::chrono::microseconds(10)); }, &RenderViolations::sleeps},
        {"usleep", [] { ::usleep(1); }, &RenderViolations::sleeps},
    };
    for (const Case& c : cases) {
        testing::resetRenderViolations();
        testing::enterRenderForTest();
        c.call();
        testing::leaveRenderForTest();
        EXPECT_GE(testing::renderViolations().*c.counter, 1u) << c.name;
    }
    sem_destroy(&semaphore);
    // Outside a callback nothing counts.
    testing::resetRenderViolations();
    for (const Case& c : cases) c.call();
    EXPECT_EQ(testing::renderViolations().total(), 0u);
}

TEST(RenderGuard, SeesAllocationsFreesLocksAndWritesInsideACallback) {
    void* (*volatile allocate)(size_t) = std::malloc;
    void (*volatile release)(void*) = std::free;
    std::mutex mutex;
    testing::resetRenderViolations();
    testing::enterRenderForTest();
    void* block = allocate(64);
    release(block);
    mutex.lock();
    mutex.unlock();
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const ssize_t written = ::write(fd, "x", 1);
    testing::leaveRenderForTest();
    ::close(fd);
    EXPECT_EQ(written, 1);
    const RenderViolations seen = testing::renderViolations();
    EXPECT_GE(seen.allocations, 1u);
    EXPECT_GE(seen.frees, 1u);
    EXPECT_GE(seen.locks, 1u);
    EXPECT_GE(seen.writes, 1u);
    // Outside a callback nothing counts.
    testing::resetRenderViolations();
    release(allocate(64));
    EXPECT_EQ(testing::renderViolations().total(), 0u);
}

// A renderer that breaks the rules, to show the guard watches the null backend's own thread.
class AllocatingRenderer : public AudioRenderer {
public:
    void render(AudioBufferList&, uint32_t) noexcept override {
        void* (*volatile allocate)(size_t) = std::malloc;
        void (*volatile release)(void*) = std::free;
        release(allocate(32));
        calls.fetch_add(1);
    }
    std::atomic<int> calls{0};
};

TEST(RenderGuard, WatchesTheNullBackendsCallbacks) {
    testing::installRenderGuard();
    testing::resetRenderViolations();
    AllocatingRenderer renderer;
    auto stream = openAudioOutput(AudioBackendKind::null, AudioStreamConfig{48000.0, 256}, renderer);
    ASSERT_TRUE(stream->start());
    ASSERT_TRUE(waitFor([&] { return renderer.calls.load() >= 3; }));
    stream->stop();
    testing::removeRenderGuard();
    const RenderViolations seen = testing::renderViolations();
    EXPECT_GE(seen.allocations, 3u);
    EXPECT_GE(seen.frees, 3u);
}

TEST(RenderGuard, ASongPlaysWithProcessingOffAndOnWithoutAViolation) {
    TempAudioFolder folder;
    std::vector<float> samples(48000 * 4 * 2);
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = 0.5f * std::sin(0.01f * float(k));
    const std::string song = folder.write("song.wav", samples, 2, 44100);
    const std::string stem = folder.constant("stem.wav", 0.2f, 0.1f, 44100, 44100);

    RealtimeEngine engine(nullOptions(48000.0));
    bool loaded = false;
    engine.loadAudioIntoEngine(song, std::nullopt, false, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    auto player = FilePlayer::open(song, AudioBackendKind::null, 48000.0);
    ASSERT_NE(player, nullptr);

    testing::installRenderGuard();
    testing::resetRenderViolations();
    RealtimeState* state = engine.realtimeState();

    // The meter taps run with both visual feeds on.
    velmar_realtime_set_analyzer_enabled(state, true);
    velmar_realtime_set_scope_enabled(state, true);
    engine.dsp().dsp_fadeIn = 0.05f;
    engine.publishDSPParameters();
    engine.playMastered();
    ASSERT_TRUE(engine.isPlaying());
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(playFrames(engine, 6000));  // processing off

    engine.dsp().dsp_enabled = true;
    engine.dsp().dsp_processingRevision = 3;
    // The tone stages on: input gain, DC, rumble and click removal, routed EQ bands in both
    // positions and the linear-phase path (precision convolver at revision 3, direct at 1).
    engine.dsp().dsp_inputGain = 0.9f;
    engine.dsp().dsp_dcRemove = true;
    engine.dsp().dsp_dcAlpha = 0.001f;
    engine.dsp().dsp_subRumble = 0.5f;
    engine.dsp().dsp_rumbleAlpha = 0.002f;
    engine.dsp().dsp_clickPop = 0.7f;
    engine.dsp().dynEqMidAmt = 0.8f;
    engine.dsp().dynEqHighAmt = 0.5f;
    engine.dsp().dynEqType[0] = 1;
    engine.dsp().dynEqLowAmt = 0.6f;
    engine.dsp().dynEqMode[5] = 1;
    engine.dsp().dynEqMode[3] = 2;
    engine.dsp().dynEqPresenceAmt = 0.4f;
    engine.dsp().dynEqAuditionMode = 1;
    engine.dsp().dsp_bassControl = 0.7f;
    engine.dsp().dsp_bassControlFreq = 110.0f;
    engine.dsp().dsp_bassControlMaxReductionDB = 4.0f;
    engine.dsp().dsp_bassControlListen = 1.0f;
    engine.dsp().dsp_deMud = 0.6f;
    engine.dsp().dsp_mudLowAlpha = 0.02f;
    engine.dsp().dsp_mudHighAlpha = 0.06f;
    engine.dsp().dsp_harshness = 0.6f;
    engine.dsp().dsp_harshLowAlpha = 0.3f;
    engine.dsp().dsp_harshHighAlpha = 0.6f;
    engine.scheduleBassControlPrimeMeasurement();
    std::vector<model::EQBandParam> bands = model::defaultEQBands();
    for (auto& band : bands) {
        band.gain = 3.0;
        band.enabled = true;
    }
    bands[2].scope = model::EQScopeMode::mid;
    bands[4].placement = model::EQBandPlacement::post;
    bands[0].phaseMode = model::EQPhaseMode::linear;
    engine.publishDSPParameters();
    engine.configureLiveEQ(bands, 0.8f, 48000.0);
    EXPECT_TRUE(playFrames(engine, 6000));  // processing on
    engine.dsp().dsp_processingRevision = 1;
    engine.publishDSPParameters();
    engine.configureLiveEQ(bands, 0.8f, 48000.0);
    EXPECT_TRUE(playFrames(engine, 6000));  // the direct linear-phase path
    bands[0].phaseMode = model::EQPhaseMode::mixed;
    engine.configureLiveEQ(bands, 0.5f, 48000.0);
    EXPECT_TRUE(playFrames(engine, 6000));  // a kernel morph while playing
    engine.dsp().dsp_processingRevision = 3;
    engine.publishDSPParameters();
    engine.configureLiveEQ(bands, 0.5f, 48000.0);

    // The cleanup and detail stages on: notches with a listened one, smoothness, air, clarity
    // with a match curve, temporal shaping, stereo detail, de-ess, width and mono bass.
    live::LiveResonanceNotch notch;
    notch.id = "cut";
    notch.freqHz = 2500.0;
    notch.depthDB = 4.0;
    engine.dsp().dsp_resonanceNotches = {notch};
    notch.id = "heard";
    notch.field = 2;
    engine.dsp().dsp_resonanceListen = notch;
    engine.dsp().dsp_soothe = 0.8f;
    engine.dsp().dsp_sootheThreshold = 4.0f;
    engine.dsp().dsp_sootheMaxReduction = 6.0f;
    engine.dsp().dsp_sootheLowHz = 200.0f;
    engine.dsp().dsp_sootheHighHz = 12000.0f;
    engine.dsp().dsp_sootheSelectivity = 0.5f;
    engine.dsp().dsp_sootheAttackSeconds = 0.005f;
    engine.dsp().dsp_sootheReleaseSeconds = 0.1f;
    engine.dsp().dsp_sootheMidOnly = 1.0f;
    engine.dsp().dsp_air = 0.7f;
    engine.dsp().dsp_airMaxReductionDB = 6.0f;
    engine.dsp().dsp_clarityActive = true;
    engine.dsp().dsp_clarityListen = true;
    engine.dsp().dsp_precision.matchCurve.fill(1.5f);
    engine.dsp().dsp_precision.temporalEnabled = true;
    engine.dsp().dsp_precision.transient.width = 1.4;
    engine.dsp().dsp_precision.sustain.color = 0.3;
    engine.dsp().dsp_precision.recoverEnabled = true;
    engine.dsp().dsp_precision.stereoizeEnabled = true;
    engine.dsp().dsp_deEss = 0.6f;
    engine.dsp().dsp_deEssAlpha = 0.4f;
    engine.dsp().dsp_width = 0.8f;
    engine.dsp().dsp_widthHigh = 1.3f;
    engine.dsp().dsp_bassHz = 120.0f;
    engine.publishDSPParameters();
    EXPECT_TRUE(playFrames(engine, 12000));
    engine.dsp().dsp_processingRevision = 1;
    engine.dsp().dsp_sootheMidOnly = 2.0f;
    engine.dsp().dsp_bassHz = 90.0f;
    engine.dsp().dsp_resonanceListen.reset();
    engine.publishDSPParameters();
    EXPECT_TRUE(playFrames(engine, 6000));

    velmar_realtime_set_render_position(state, 20000.0);
    velmar_realtime_set_frame_position(state, 20000);
    velmar_realtime_note_transport_seek(state);
    velmar_realtime_request_dsp_reset(state);
    player->setCurrentTime(1.0);
    player->setVolume(0.5f);
    EXPECT_TRUE(playFrames(engine, 6000));

    engine.dsp().audibleAuditionRegion = live::AuditionRegion{0.5, 1.0};
    engine.dsp().dsp_monitorModeRaw = 3;
    engine.dsp().dsp_channelMuteRaw = 1;
    engine.publishDSPParameters();
    EXPECT_TRUE(playFrames(engine, 6000));

    bool stems = false;
    engine.loadStemsIntoEngine({stem, stem}, {0.0f, -6.0f}, -3.0, std::nullopt, true, [&](bool ok) { stems = ok; });
    ASSERT_TRUE(waitFor([&] { return stems; }));
    EXPECT_TRUE(playFrames(engine, 6000));

    engine.dsp().dsp_enabled = false;
    engine.publishDSPParameters();
    EXPECT_TRUE(playFrames(engine, 6000));

    // The headphone stage on (crossfeed through the built-in room "off"), built off the render
    // thread and handed over while the song plays.
    engine.headphones().setEnabled(true);
    ASSERT_TRUE(waitFor([&] { return velmar_realtime_get_headphone_enabled(state); }));
    EXPECT_TRUE(playFrames(engine, 6000));

    engine.pause();
    player->pause();
    engine.stopAudioEngine();
    testing::removeRenderGuard();
    const RenderViolations seen = testing::renderViolations();
    EXPECT_EQ(seen.total(), 0u) << describe(seen);
}

}  // namespace
}  // namespace velmar::playback
