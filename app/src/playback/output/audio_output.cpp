#include "playback/output/audio_output.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "playback/output/denormals.h"

namespace velmar::playback {

std::atomic<void (*)()> RenderProbe::enter{nullptr};
std::atomic<void (*)()> RenderProbe::leave{nullptr};

namespace {

constexpr double NULL_BACKEND_RATE = 48000.0;

// The least output buffering asked of a device. On a desktop the default device is a sound server
// (reached through ALSA's pulse plugin), which plays silence whenever a client's buffer runs dry:
// with the device's lowest latency (about 9 ms there) a busy machine left it dry several times in
// ten seconds, gaps of 10 to 80 ms, and with its robust one (about 35 ms) still now and then. A
// tenth of a second rides out such stalls, and a change of setting still sounds at once.
constexpr double MIN_OUTPUT_LATENCY_SEC = 0.1;

AudioStreamConfig normalised(AudioStreamConfig config) {
    config.bufferFrames = std::max(config.bufferFrames, MIN_BUFFER_FRAMES);
    return config;
}

// A hold on PortAudio. PortAudio counts its initialisations and only reads the system's device
// list again once the last one has ended, so every open stream holds PortAudio for its lifetime
// and every query holds it just while it asks: with no stream open, the next enumeration sees
// devices plugged in or removed since.
class PortAudioSession {
public:
    PortAudioSession() : ready_(Pa_Initialize() == paNoError) {}
    ~PortAudioSession() {
        if (ready_) Pa_Terminate();
    }
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;
    bool ready() const { return ready_; }

private:
    bool ready_;
};

bool nullRequested() {
    const char* value = std::getenv("VELMAR_AUDIO_BACKEND");
    return value != nullptr && std::strcmp(value, "null") == 0;
}

// -------------------------------------------------------------------------------------------
class PortAudioStream final : public AudioOutputStream {
public:
    PortAudioStream(const AudioStreamConfig& config, AudioRenderer& renderer, std::optional<uint32_t> device)
        : AudioOutputStream(config, renderer), device_(device) {}
    bool ready() const { return session_.ready(); }
    ~PortAudioStream() override {
        stop();
        if (stream_ != nullptr) Pa_CloseStream(stream_);
    }

    bool open() {
        const PaDeviceIndex device =
            device_ ? static_cast<PaDeviceIndex>(*device_) : Pa_GetDefaultOutputDevice();
        if (device == paNoDevice || device < 0 || device >= Pa_GetDeviceCount()) return false;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (info == nullptr || info->maxOutputChannels < 2) return false;
        PaStreamParameters output{};
        output.device = device;
        output.channelCount = 2;
        output.sampleFormat = paFloat32 | paNonInterleaved;
        output.suggestedLatency = std::max(info->defaultHighOutputLatency, MIN_OUTPUT_LATENCY_SEC);
        return Pa_OpenStream(&stream_, nullptr, &output, config_.sampleRate, config_.bufferFrames, paNoFlag,
                             &PortAudioStream::callback, this) == paNoError;
    }

    bool start() override {
        if (running_) return true;
        running_ = Pa_StartStream(stream_) == paNoError;
        return running_;
    }
    void stop() override {
        if (!running_) return;
        // Pa_StopStream returns after the last callback has finished.
        Pa_StopStream(stream_);
        running_ = false;
    }
    bool isRunning() const override { return running_; }
    bool hasFailed() const override { return running_ && Pa_IsStreamActive(stream_) != 1; }
    AudioBackendKind kind() const override { return AudioBackendKind::portAudio; }

private:
    static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<PortAudioStream*>(user);
        float** channels = static_cast<float**>(output);
        AudioBufferList buffers;
        buffers.numberBuffers = 2;
        buffers.data[0] = channels[0];
        buffers.data[1] = channels[1];
        self->runCallback(buffers, static_cast<uint32_t>(frames));
        return paContinue;
    }

    PortAudioSession session_;  // first in, last out: PortAudio outlives the stream
    std::optional<uint32_t> device_;
    PaStream* stream_ = nullptr;
    bool running_ = false;
};

// -------------------------------------------------------------------------------------------
// A timer thread that plays the sound server's pace: every period it calls the renderer
// callbacksPerPeriod times back to back into buffers of its own, and discards the result.
class NullStream final : public AudioOutputStream {
public:
    NullStream(const AudioStreamConfig& config, AudioRenderer& renderer, std::shared_ptr<std::atomic<int>> refusedStarts)
        : AudioOutputStream(config, renderer),
          left_(config_.bufferFrames, 0.0f),
          right_(config_.bufferFrames, 0.0f),
          refusedStarts_(std::move(refusedStarts)) {}
    ~NullStream() override { stop(); }

    bool start() override {
        if (thread_.joinable()) return true;
        if (refusedStarts_ && refusedStarts_->load() > 0) {
            refusedStarts_->fetch_sub(1);
            return false;
        }
        stopRequested_.store(false, std::memory_order_relaxed);
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop() override {
        if (!thread_.joinable()) return;
        stopRequested_.store(true, std::memory_order_release);
        thread_.join();
    }
    bool isRunning() const override { return thread_.joinable(); }
    AudioBackendKind kind() const override { return AudioBackendKind::null; }

private:
    void run() {
        using Clock = std::chrono::steady_clock;
        const uint32_t callbacks = callbacksPerPeriod(config_.sampleRate, config_.bufferFrames);
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
            static_cast<double>(callbacks) * static_cast<double>(config_.bufferFrames) / config_.sampleRate));
        auto next = Clock::now();
        while (!stopRequested_.load(std::memory_order_acquire)) {
            for (uint32_t k = 0; k < callbacks; ++k) {
                AudioBufferList buffers;
                buffers.numberBuffers = 2;
                buffers.data[0] = left_.data();
                buffers.data[1] = right_.data();
                runCallback(buffers, config_.bufferFrames);
            }
            next += period;
            const auto now = Clock::now();
            // After a long stall, keep the pace from now instead of rushing to catch up.
            if (now - next > period * 8) next = now;
            std::this_thread::sleep_until(next);
        }
    }

    std::vector<float> left_;
    std::vector<float> right_;
    std::shared_ptr<std::atomic<int>> refusedStarts_;
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
};

}  // namespace

uint32_t callbacksPerPeriod(double sampleRate, uint32_t bufferFrames) {
    // Whole frames first, so that a buffer that divides the period exactly is not rounded up.
    const double periodFrames = std::round(MIN_OUTPUT_LATENCY_SEC / 4.0 * sampleRate);
    const uint64_t period = periodFrames >= 1.0 && periodFrames < 1e9 ? static_cast<uint64_t>(periodFrames) : 1;
    const uint64_t buffer = std::max(bufferFrames, MIN_BUFFER_FRAMES);
    return static_cast<uint32_t>(std::max<uint64_t>(1, (period + buffer - 1) / buffer));
}

AudioBackendKind chosenAudioBackend() {
    if (nullRequested()) return AudioBackendKind::null;
    const PortAudioSession session;
    if (!session.ready()) return AudioBackendKind::null;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) return AudioBackendKind::null;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info == nullptr || info->maxOutputChannels < 1) return AudioBackendKind::null;
    return AudioBackendKind::portAudio;
}

double defaultOutputSampleRate(AudioBackendKind kind) {
    // Starting PortAudio probes every host API (ALSA, JACK) for milliseconds; the null backend never
    // needs it, and engines are made often (tests, the gallery), so only the PortAudio backend asks.
    if (kind != AudioBackendKind::portAudio) return NULL_BACKEND_RATE;
    const PortAudioSession session;
    if (session.ready()) {
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
        if (info != nullptr && info->defaultSampleRate > 0.0) return info->defaultSampleRate;
    }
    return NULL_BACKEND_RATE;
}

AudioOutputStream::AudioOutputStream(const AudioStreamConfig& config, AudioRenderer& renderer)
    : config_(normalised(config)), renderer_(renderer) {}

void AudioOutputStream::runCallback(AudioBufferList& buffers, uint32_t frameCount) noexcept {
    ScopedDenormalFlush flush;
    if (auto* enter = RenderProbe::enter.load(std::memory_order_acquire)) enter();
    renderer_.render(buffers, frameCount);
    if (auto* leave = RenderProbe::leave.load(std::memory_order_acquire)) leave();
}

std::unique_ptr<AudioOutputStream> openAudioOutput(AudioBackendKind kind, const AudioStreamConfig& config,
                                                   AudioRenderer& renderer,
                                                   std::shared_ptr<std::atomic<int>> refusedStarts,
                                                   std::optional<uint32_t> device) {
    if (kind == AudioBackendKind::null) return std::make_unique<NullStream>(config, renderer, std::move(refusedStarts));
    auto stream = std::make_unique<PortAudioStream>(config, renderer, device);
    if (!stream->ready() || !stream->open()) return nullptr;
    return stream;
}

OfflineAudioDriver::OfflineAudioDriver(AudioRenderer& renderer, uint32_t bufferFrames)
    : renderer_(renderer),
      bufferFrames_(std::max(bufferFrames, MIN_BUFFER_FRAMES)),
      left_(bufferFrames_, 0.0f),
      right_(bufferFrames_, 0.0f) {}

void OfflineAudioDriver::renderBuffer(uint32_t frameCount) {
    frameCount = std::min(frameCount, bufferFrames_);
    ScopedDenormalFlush flush;
    AudioBufferList buffers;
    buffers.numberBuffers = 2;
    buffers.data[0] = left_.data();
    buffers.data[1] = right_.data();
    if (auto* enter = RenderProbe::enter.load(std::memory_order_acquire)) enter();
    renderer_.render(buffers, frameCount);
    if (auto* leave = RenderProbe::leave.load(std::memory_order_acquire)) leave();
}

}  // namespace velmar::playback
