#pragma once
// Audio output: one stream per player, each driving a render callback on its own real-time
// thread. Three backends share the callback contract:
//   - PortAudio on the default output device (the desktop's sound server mixes the streams);
//   - the null backend, whose timer thread calls the callback at the sound server's pace (a
//     period's callbacks back to back, see callbacksPerPeriod) and drops the samples: chosen by
//     VELMAR_AUDIO_BACKEND=null and whenever no output device exists, so playback works
//     (silently) on a machine without a sound card;
//   - the offline driver, which runs the callback synchronously on the calling thread (tests).
// Every callback runs with flush-to-zero and denormals-are-zero set.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmar::playback {

// The output of one callback: buffer 0 takes the left channel, buffer 1 the right, each
// `frameCount` non-interleaved 32-bit floats. A list may hold fewer buffers, or null data.
struct AudioBufferList {
    uint32_t numberBuffers = 0;
    float* data[2] = {nullptr, nullptr};
};

// Called on the render thread: must not allocate, free, lock, wait or do I/O.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    virtual void render(AudioBufferList& buffers, uint32_t frameCount) noexcept = 0;
};

inline constexpr uint32_t MIN_BUFFER_FRAMES = 256;
inline constexpr uint32_t DEFAULT_BUFFER_FRAMES = 512;

struct AudioStreamConfig {
    double sampleRate = 48000.0;
    uint32_t bufferFrames = DEFAULT_BUFFER_FRAMES;  // raised to MIN_BUFFER_FRAMES when smaller
};

enum class AudioBackendKind { portAudio, null };

// The backend the environment asks for: null when VELMAR_AUDIO_BACKEND is "null" or no output
// device exists, else PortAudio. Evaluated on every call (device lists change).
AudioBackendKind chosenAudioBackend();

// The callbacks a stream runs back to back each time the device asks for sound. Through the
// desktop's sound server at the output latency we ask for (a tenth of a second), PortAudio takes
// a quarter of it at a time and fills it with whole callbacks of the stream's buffer size, as many
// as reach it: at 48 kHz three of 512 frames every 32 ms, five of 256, two of 1024, one of 2048;
// five of 512 at 96 kHz. The null backend keeps that pace, so that the program spends on it what
// it spends on a desktop: one wake-up a period, not one a callback. At least 1.
uint32_t callbacksPerPeriod(double sampleRate, uint32_t bufferFrames);

// The default output device's sample rate; 48,000 Hz for the null backend.
double defaultOutputSampleRate(AudioBackendKind kind);

// One output stream. Created stopped. start, stop and destruction belong to one control thread.
class AudioOutputStream {
public:
    virtual ~AudioOutputStream() = default;
    // True when the callback runs (or already ran) after the call.
    virtual bool start() = 0;
    // Returns once the callback can no longer run. Idempotent.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // True when the stream was started but the device stopped it (an unplugged device, a lost
    // server connection).
    virtual bool hasFailed() const { return false; }
    virtual AudioBackendKind kind() const = 0;

    double sampleRate() const { return config_.sampleRate; }
    uint32_t bufferFrames() const { return config_.bufferFrames; }

protected:
    AudioOutputStream(const AudioStreamConfig& config, AudioRenderer& renderer);
    // Runs one callback: flush-to-zero set, the render probe notified.
    void runCallback(AudioBufferList& buffers, uint32_t frameCount) noexcept;

    AudioStreamConfig config_;
    AudioRenderer& renderer_;
};

// Opens a stream on the given backend; null when the device refuses the stream (PortAudio).
// The renderer must outlive the stream.
// `refusedStarts`, when given, makes a null stream refuse that many start calls (counted down)
// before it starts: a device that will not start, for the recovery paths. PortAudio ignores it.
// `device` is the PortAudio device index to open; none means the default output device. The
// null backend ignores it.
std::unique_ptr<AudioOutputStream> openAudioOutput(AudioBackendKind kind, const AudioStreamConfig& config,
                                                   AudioRenderer& renderer,
                                                   std::shared_ptr<std::atomic<int>> refusedStarts = {},
                                                   std::optional<uint32_t> device = std::nullopt);

// Runs a renderer synchronously, buffer by buffer, into its own buffers (tests and offline use).
class OfflineAudioDriver {
public:
    OfflineAudioDriver(AudioRenderer& renderer, uint32_t bufferFrames = DEFAULT_BUFFER_FRAMES);
    // One callback of `frameCount` frames (at most the buffer size) with flush-to-zero set for
    // its duration; the output stays in left() and right() until the next call.
    void renderBuffer(uint32_t frameCount);
    void renderBuffer() { renderBuffer(bufferFrames_); }
    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }

private:
    AudioRenderer& renderer_;
    uint32_t bufferFrames_;
    std::vector<float> left_;
    std::vector<float> right_;
};

// Notified on the render thread at the entry and exit of every callback of every backend; both
// null by default. Lets a test watch what the render thread does while it renders.
struct RenderProbe {
    static std::atomic<void (*)()> enter;
    static std::atomic<void (*)()> leave;
};

}  // namespace velmar::playback
