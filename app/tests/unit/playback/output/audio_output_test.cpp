// The output backends: the null backend drives the callback from its own thread and stops
// cleanly, the offline driver runs it in place, every callback sees flush-to-zero, and buffer
// sizes below 256 frames are raised.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <portaudio.h>

#include "playback/output/audio_output.h"

namespace velmar::playback {
namespace audio_output_test {

// Multiplying the smallest normal float by 0.5 gives a denormal, unless flush-to-zero is on.
float halfSmallestNormal() {
    volatile float smallest = 1.17549435e-38f;
    volatile float half = 0.5f;
    return smallest * half;
}

class CountingRenderer : public AudioRenderer {
public:
    void render(AudioBufferList& buffers, uint32_t frameCount) noexcept override {
        calls.fetch_add(1);
        lastFrames.store(frameCount);
        if (halfSmallestNormal() != 0.0f) sawDenormal.store(true);
        for (uint32_t k = 0; k < frameCount; ++k) {
            buffers.data[0][k] = 0.25f;
            buffers.data[1][k] = -0.25f;
        }
        renderThread.store(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    }
    std::atomic<int> calls{0};
    std::atomic<uint32_t> lastFrames{0};
    std::atomic<bool> sawDenormal{false};
    std::atomic<size_t> renderThread{0};
};

struct ScopedEnvironment {
    ScopedEnvironment(const char* name, const char* value) : name(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) saved = old, hadValue = true;
        if (value != nullptr) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (hadValue) setenv(name, saved.c_str(), 1); else unsetenv(name);
    }
    const char* name;
    std::string saved;
    bool hadValue = false;
};

TEST(AudioOutput, NullSwitchSelectsTheNullBackend) {
    ScopedEnvironment env("VELMAR_AUDIO_BACKEND", "null");
    EXPECT_EQ(chosenAudioBackend(), AudioBackendKind::null);
    EXPECT_EQ(defaultOutputSampleRate(AudioBackendKind::null), 48000.0);
}

// PortAudio reads the system's device list again only once every hold on it has ended: queries
// and closed streams must let go of it, or a device plugged in later is never seen.
TEST(AudioOutput, QueriesAndClosedStreamsLetGoOfPortAudio) {
    (void)chosenAudioBackend();
    (void)defaultOutputSampleRate(AudioBackendKind::portAudio);
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized);
    {
        CountingRenderer renderer;
        // Without an output device here the open fails; with one the stream holds PortAudio.
        auto stream = openAudioOutput(AudioBackendKind::portAudio, AudioStreamConfig{48000.0, 512}, renderer);
        if (stream) {
            EXPECT_NE(Pa_GetDeviceCount(), paNotInitialized);
        }
    }
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized);
}

TEST(AudioOutput, NullBackendDrivesTheCallbackOnItsOwnThreadUntilStopped) {
    CountingRenderer renderer;
    auto stream = openAudioOutput(AudioBackendKind::null, AudioStreamConfig{48000.0, 512}, renderer);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->isRunning());
    EXPECT_EQ(renderer.calls.load(), 0);  // created stopped
    ASSERT_TRUE(stream->start());
    EXPECT_TRUE(stream->isRunning());
    for (int i = 0; i < 2000 && renderer.calls.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stream->stop();
    EXPECT_FALSE(stream->isRunning());
    const int afterStop = renderer.calls.load();
    EXPECT_GE(afterStop, 3);
    EXPECT_EQ(renderer.lastFrames.load(), 512u);
    EXPECT_NE(renderer.renderThread.load(), std::hash<std::thread::id>{}(std::this_thread::get_id()));
    EXPECT_FALSE(renderer.sawDenormal.load());
    // Once stop returned, the callback never runs again.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(renderer.calls.load(), afterStop);
    // A stopped stream starts again.
    ASSERT_TRUE(stream->start());
    for (int i = 0; i < 2000 && renderer.calls.load() == afterStop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stream->stop();
    EXPECT_GT(renderer.calls.load(), afterStop);
}

// The periods PortAudio's callbacks came in through a PulseAudio null sink at our output latency
// (0.1 s), counted as callbacks back to back: a quarter of the latency filled with whole buffers.
// Each side of an exact fill (1200 frames at 48 kHz) too, and a small buffer counted as 256.
TEST(AudioOutput, APeriodHoldsTheWholeBuffersThatReachAQuarterOfTheLatency) {
    const struct {
        double rate;
        uint32_t bufferFrames;
        uint32_t callbacks;
    } cases[] = {
        {48000.0, 512, 3},  {44100.0, 512, 3},  {96000.0, 512, 5},  {48000.0, 256, 5},
        {48000.0, 1024, 2}, {48000.0, 2048, 1}, {48000.0, 8192, 1}, {48000.0, 1200, 1},
        {48000.0, 1199, 2}, {48000.0, 600, 2},  {48000.0, 599, 3},  {48000.0, 64, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(callbacksPerPeriod(c.rate, c.bufferFrames), c.callbacks) << c.rate << " Hz, " << c.bufferFrames;
    }
}

// Counts callbacks and wakes a waiting test after each (no sleeps: the test waits on the count).
class WakingRenderer : public AudioRenderer {
public:
    void render(AudioBufferList&, uint32_t frameCount) noexcept override {
        if (frameCount != 512) wrongSize.store(true);
        calls.fetch_add(1);
        calls.notify_all();
    }
    void waitFor(int count) {
        for (int seen = calls.load(); seen < count; seen = calls.load()) calls.wait(seen);
    }
    std::atomic<int> calls{0};
    std::atomic<bool> wrongSize{false};
};

// A stop lands between periods, as a device's does: every period's callbacks ran whole.
TEST(AudioOutput, TheNullBackendRunsWholePeriodsOfFullBuffers) {
    WakingRenderer renderer;
    auto stream = openAudioOutput(AudioBackendKind::null, AudioStreamConfig{48000.0, 512}, renderer);
    ASSERT_NE(stream, nullptr);
    const int perPeriod = static_cast<int>(callbacksPerPeriod(48000.0, 512));
    ASSERT_EQ(perPeriod, 3);
    for (const int wanted : {1, 2 * perPeriod + 1}) {
        ASSERT_TRUE(stream->start());
        renderer.waitFor(renderer.calls.load() + wanted);
        stream->stop();
        EXPECT_EQ(renderer.calls.load() % perPeriod, 0) << renderer.calls.load();
    }
    EXPECT_FALSE(renderer.wrongSize.load());
}

TEST(AudioOutput, BuffersAreAtLeast256FramesAnd512ByDefault) {
    CountingRenderer renderer;
    EXPECT_EQ(AudioStreamConfig{}.bufferFrames, 512u);
    auto stream = openAudioOutput(AudioBackendKind::null, AudioStreamConfig{44100.0, 64}, renderer);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->bufferFrames(), 256u);
    EXPECT_EQ(stream->sampleRate(), 44100.0);
}

TEST(AudioOutput, OfflineDriverRendersInPlaceWithFlushToZeroAndRestoresTheMode) {
    CountingRenderer renderer;
    OfflineAudioDriver driver(renderer, 512);
    driver.renderBuffer(300);
    EXPECT_EQ(renderer.calls.load(), 1);
    EXPECT_EQ(renderer.lastFrames.load(), 300u);
    EXPECT_FALSE(renderer.sawDenormal.load());
    EXPECT_EQ(renderer.renderThread.load(), std::hash<std::thread::id>{}(std::this_thread::get_id()));
    EXPECT_EQ(driver.left()[299], 0.25f);
    EXPECT_EQ(driver.right()[0], -0.25f);
    // The caller's own mode is back after the call.
    EXPECT_NE(halfSmallestNormal(), 0.0f);
}

TEST(AudioOutput, TheDefaultChoiceOpensAStreamThatStartsAndStops) {
    ScopedEnvironment env("VELMAR_AUDIO_BACKEND", nullptr);
    CountingRenderer renderer;
    const AudioBackendKind kind = chosenAudioBackend();
    auto stream = openAudioOutput(kind, AudioStreamConfig{defaultOutputSampleRate(kind), 512}, renderer);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->start());
    for (int i = 0; i < 2000 && renderer.calls.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stream->stop();
    EXPECT_GE(renderer.calls.load(), 2);
}

TEST(AudioOutput, RenderProbeSeesEveryCallbackEntryAndExit) {
    static std::atomic<int> entries{0}, exits{0};
    entries = 0;
    exits = 0;
    RenderProbe::enter.store(+[] { entries.fetch_add(1); });
    RenderProbe::leave.store(+[] { exits.fetch_add(1); });
    CountingRenderer renderer;
    OfflineAudioDriver driver(renderer);
    driver.renderBuffer();
    driver.renderBuffer();
    RenderProbe::enter.store(nullptr);
    RenderProbe::leave.store(nullptr);
    EXPECT_EQ(entries.load(), 2);
    EXPECT_EQ(exits.load(), 2);
}

}  // namespace
}  // namespace velmar::playback
