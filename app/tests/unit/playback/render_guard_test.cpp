// The render thread under the guard: a song plays on the null backend with processing off and
// on, through a seek, a chain reset, an audition passage and a stem mix, and the plain file player
// plays beside it, without one allocation, free, lock or write inside a callback. A self-test
// first shows that the guard does see each of those.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "engine_test_support.h"
#include "render_guard.h"
#include "wav_fixture.h"

namespace velmar::playback {
namespace {

using testing::nullOptions;
using testing::RenderViolations;
using testing::TempAudioFolder;
using testing::waitFor;

std::string describe(const RenderViolations& v) {
    return "allocations " + std::to_string(v.allocations) + ", frees " + std::to_string(v.frees) + ", locks " +
           std::to_string(v.locks) + ", writes " + std::to_string(v.writes);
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

// Waits until the render thread has played `frames` more frames (counted by the buffer meters).
bool playFrames(RealtimeEngine& engine, uint64_t frames) {
    RealtimeState* state = engine.realtimeState();
    velmar_realtime_drain_meters(state);
    uint64_t played = 0;
    return waitFor([&] {
        played += velmar_realtime_drain_meters(state).frameCount;
        return played >= frames;
    });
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
    engine.publishDSPParameters();
    EXPECT_TRUE(playFrames(engine, 6000));  // processing on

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

    engine.pause();
    player->pause();
    engine.stopAudioEngine();
    testing::removeRenderGuard();
    const RenderViolations seen = testing::renderViolations();
    EXPECT_EQ(seen.total(), 0u) << describe(seen);
}

}  // namespace
}  // namespace velmar::playback
