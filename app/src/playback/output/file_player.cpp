#include "playback/output/file_player.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "bridge/audio_decode.h"
#include "bridge/input_file_check.h"
#include "bridge/private_temp_folder.h"

namespace velmar::playback {
namespace {

constexpr int BLOCK_FRAMES = 1024;
constexpr int QUEUE_BLOCKS = 32;      // about 0.7 s at 48 kHz
constexpr int READ_FRAMES = 1024;
// A full queue is topped up once this many blocks have played: the disk thread sleeps through
// them (about 0.17 s at 48 kHz, with three quarters of the queue still ahead of the callback)
// instead of waking every few milliseconds to find it still full.
constexpr int REFILL_BLOCKS = QUEUE_BLOCKS / 4;

struct Block {
    uint64_t generation = 0;
    double startTime = 0.0;
    int frames = 0;
    bool endOfFile = false;
    float left[BLOCK_FRAMES] = {};
    float right[BLOCK_FRAMES] = {};
};

}  // namespace

struct FilePlayer::Impl {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    std::string decodedPath;
    soxr_t converter = nullptr;
    double fileRate = 0.0;
    double outputRate = 0.0;

    std::vector<Block> blocks = std::vector<Block>(QUEUE_BLOCKS);
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> read{0};
    std::atomic<uint64_t> seekGeneration{0};
    std::atomic<double> seekTarget{0.0};
    // The render callback's time and end are tagged with the seek generation it played: a
    // callback that began before a seek can still store them after it, and a tag of an older
    // generation then counts for nothing (the seek's own target is the time, and the player has
    // not finished), instead of ending a playback that was just restarted.
    std::atomic<double> currentTime{0.0};
    std::atomic<uint64_t> timeGeneration{0};
    std::atomic<uint64_t> finishedGeneration{~uint64_t{0}};
    std::atomic<uint64_t> volumeSerial{0};
    std::atomic<double> fadeSeconds{0.0};
    std::atomic<bool> stopDisk{false};
    // Wakes the disk thread for a seek or a stop (never the render callback's to use).
    std::mutex wakeLock;
    std::condition_variable wake;
    std::thread disk;

    // After a seek's generation or the stop flag moved: the disk thread acts on it at once.
    void wakeDisk() {
        { const std::lock_guard<std::mutex> hold(wakeLock); }
        wake.notify_all();
    }

    // The end was reached in the generation now wanted.
    bool finished() const {
        return finishedGeneration.load(std::memory_order_acquire) == seekGeneration.load(std::memory_order_acquire);
    }

    ~Impl() {
        if (converter != nullptr) soxr_delete(converter);
        if (file != nullptr) sf_close(file);
        if (!decodedPath.empty()) {
            std::error_code ignored;
            std::filesystem::remove(decodedPath, ignored);
        }
    }

    // The disk thread: reads, converts and queues blocks until asked to stop.
    void diskLoop() {
        const int channels = std::max(info.channels, 1);
        std::vector<float> interleaved(static_cast<size_t>(READ_FRAMES) * static_cast<size_t>(channels));
        std::vector<float> inLeft(READ_FRAMES), inRight(READ_FRAMES);
        const double ratio = outputRate / fileRate;
        const size_t stagingCapacity = BLOCK_FRAMES + static_cast<size_t>(std::ceil(READ_FRAMES * ratio)) + 4096;
        std::vector<float> stageLeft(stagingCapacity), stageRight(stagingCapacity);
        size_t staged = 0;
        uint64_t generation = ~uint64_t{0};
        double timeBase = 0.0;
        uint64_t produced = 0;
        bool endReached = false, endQueued = false;

        while (!stopDisk.load(std::memory_order_acquire)) {
            const uint64_t wanted = seekGeneration.load(std::memory_order_acquire);
            if (wanted != generation) {
                generation = wanted;
                timeBase = seekTarget.load(std::memory_order_acquire);
                sf_seek(file, static_cast<sf_count_t>(timeBase * fileRate), SEEK_SET);
                if (converter != nullptr) soxr_clear(converter);
                staged = 0;
                produced = 0;
                endReached = endQueued = false;
            }
            const bool full = written.load(std::memory_order_relaxed) - read.load(std::memory_order_acquire) >=
                              static_cast<uint64_t>(QUEUE_BLOCKS);
            if (endQueued || full) {
                // Nothing to read until blocks are played (or, at the end, until a seek): asleep
                // until then, woken early by a seek or a stop.
                std::unique_lock<std::mutex> lock(wakeLock);
                const auto moved = [&] {
                    return stopDisk.load(std::memory_order_acquire) ||
                           seekGeneration.load(std::memory_order_acquire) != generation;
                };
                const std::chrono::duration<double> refill(REFILL_BLOCKS * BLOCK_FRAMES / std::max(outputRate, 1.0));
                if (endQueued) wake.wait(lock, moved);
                else wake.wait_for(lock, refill, moved);
                continue;
            }
            if (staged >= static_cast<size_t>(BLOCK_FRAMES) || endReached) {
                Block& block = blocks[written.load(std::memory_order_relaxed) % QUEUE_BLOCKS];
                const int frames = static_cast<int>(std::min(staged, static_cast<size_t>(BLOCK_FRAMES)));
                block.generation = generation;
                block.startTime = timeBase + static_cast<double>(produced) / outputRate;
                block.frames = frames;
                block.endOfFile = frames == 0;
                std::copy_n(stageLeft.begin(), frames, block.left);
                std::copy_n(stageRight.begin(), frames, block.right);
                std::copy(stageLeft.begin() + frames, stageLeft.begin() + static_cast<long>(staged), stageLeft.begin());
                std::copy(stageRight.begin() + frames, stageRight.begin() + static_cast<long>(staged), stageRight.begin());
                staged -= static_cast<size_t>(frames);
                produced += static_cast<uint64_t>(frames);
                if (block.endOfFile) endQueued = true;
                written.fetch_add(1, std::memory_order_release);
                continue;
            }
            const sf_count_t got = sf_readf_float(file, interleaved.data(), READ_FRAMES);
            for (sf_count_t k = 0; k < std::max<sf_count_t>(got, 0); ++k) {
                const float* frame = interleaved.data() + static_cast<size_t>(k) * static_cast<size_t>(channels);
                inLeft[static_cast<size_t>(k)] = std::isfinite(frame[0]) ? frame[0] : 0.0f;
                const float right = channels > 1 ? frame[1] : frame[0];
                inRight[static_cast<size_t>(k)] = std::isfinite(right) ? right : 0.0f;
            }
            if (converter == nullptr) {
                for (sf_count_t k = 0; k < std::max<sf_count_t>(got, 0); ++k) {
                    stageLeft[staged] = inLeft[static_cast<size_t>(k)];
                    stageRight[staged++] = inRight[static_cast<size_t>(k)];
                }
            } else {
                const float* in[2] = {inLeft.data(), inRight.data()};
                float* out[2] = {stageLeft.data() + staged, stageRight.data() + staged};
                size_t done = 0;
                if (got > 0) {
                    soxr_process(converter, in, static_cast<size_t>(got), nullptr, out, stagingCapacity - staged, &done);
                    staged += done;
                } else {
                    // End of input: drain the filter (bounded by the staging space).
                    do {
                        float* tail[2] = {stageLeft.data() + staged, stageRight.data() + staged};
                        done = 0;
                        soxr_process(converter, nullptr, 0, nullptr, tail, stagingCapacity - staged, &done);
                        staged += done;
                    } while (done > 0 && staged < stagingCapacity);
                }
            }
            if (got <= 0) endReached = true;
        }
    }
};

// The render side: plays queued blocks of the current generation with the volume glide and pan.
class FilePlayer::Renderer final : public AudioRenderer {
public:
    explicit Renderer(FilePlayer& player) : player_(player), impl_(*player.impl_) {}

    // The gain the next callback starts from; only while no callback runs.
    void rest(float gain) {
        gain_ = gain;
        target_ = gain;
    }

    void render(AudioBufferList& buffers, uint32_t frameCount) noexcept override {
        if (buffers.numberBuffers < 2 || buffers.data[0] == nullptr || buffers.data[1] == nullptr) return;
        const uint64_t generation = impl_.seekGeneration.load(std::memory_order_acquire);
        if (generation != generation_) {
            generation_ = generation;
            haveBlock_ = false;
        }
        const uint64_t serial = impl_.volumeSerial.load(std::memory_order_acquire);
        if (serial != volumeSerial_) {
            volumeSerial_ = serial;
            target_ = player_.volumeTarget_.load(std::memory_order_relaxed);
            const double fade = impl_.fadeSeconds.load(std::memory_order_relaxed);
            step_ = fade > 0.0 ? static_cast<float>(std::fabs(target_ - gain_) / (fade * impl_.outputRate)) : 2.0f;
        }
        const float pan = std::clamp(player_.pan_.load(std::memory_order_relaxed), -1.0f, 1.0f);
        const float leftPan = pan > 0.0f ? 1.0f - pan : 1.0f;
        const float rightPan = pan < 0.0f ? 1.0f + pan : 1.0f;

        bool played = false;
        for (uint32_t k = 0; k < frameCount; ++k) {
            if (!haveBlock_) nextBlock();
            float left = 0.0f, right = 0.0f;
            if (haveBlock_) {
                const Block& block = impl_.blocks[readIndex_ % QUEUE_BLOCKS];
                left = block.left[offset_];
                right = block.right[offset_];
                lastTime_ = block.startTime + static_cast<double>(offset_) / impl_.outputRate;
                played = true;
                if (++offset_ >= block.frames) {
                    haveBlock_ = false;
                    impl_.read.store(++readIndex_, std::memory_order_release);
                }
            }
            if (gain_ < target_) gain_ = std::min(gain_ + step_, target_);
            else if (gain_ > target_) gain_ = std::max(gain_ - step_, target_);
            buffers.data[0][k] = left * gain_ * leftPan;
            buffers.data[1][k] = right * gain_ * rightPan;
        }
        if (played && impl_.finishedGeneration.load(std::memory_order_relaxed) != generation_) {
            impl_.currentTime.store(lastTime_, std::memory_order_release);
            impl_.timeGeneration.store(generation_, std::memory_order_release);
        }
    }

private:
    void nextBlock() noexcept {
        readIndex_ = impl_.read.load(std::memory_order_relaxed);
        while (readIndex_ < impl_.written.load(std::memory_order_acquire)) {
            const Block& block = impl_.blocks[readIndex_ % QUEUE_BLOCKS];
            if (block.generation != generation_) {
                impl_.read.store(++readIndex_, std::memory_order_release);
                continue;
            }
            if (block.endOfFile) {
                if (impl_.finishedGeneration.load(std::memory_order_relaxed) != generation_) {
                    impl_.currentTime.store(player_.duration_, std::memory_order_release);
                    impl_.timeGeneration.store(generation_, std::memory_order_release);
                    impl_.finishedGeneration.store(generation_, std::memory_order_release);
                }
                return;
            }
            haveBlock_ = true;
            offset_ = 0;
            return;
        }
    }

    FilePlayer& player_;
    Impl& impl_;
    uint64_t generation_ = 0;
    uint64_t readIndex_ = 0;
    bool haveBlock_ = false;
    int offset_ = 0;
    double lastTime_ = 0.0;
    uint64_t volumeSerial_ = 0;
    // Written by the control thread only while no callback can run (see setVolume).
    float gain_ = 1.0f;
    float target_ = 1.0f;
    float step_ = 2.0f;
};

std::unique_ptr<FilePlayer> FilePlayer::open(const std::string& path, AudioBackendKind backend, double outputRate,
                                             std::string* error, bool mayDecode) {
    // A FIFO would hold this thread in the library's open until a writer came.
    auto impl = std::make_unique<Impl>();
    std::string problem;
    impl->file = bridge::openInputSoundFile(path, impl->info, &problem);
    if (!problem.empty()) {
        if (error != nullptr) *error = problem;
        return nullptr;
    }
    if (impl->file == nullptr) {
        const bool system = sf_error(nullptr) == SF_ERR_SYSTEM;
        std::string reason = sf_strerror(nullptr);
        if (!system && mayDecode) {
            try {
                impl->decodedPath =
                    bridge::AudioDecode::decodeToWAV(path, bridge::PrivateTempFolder::forThisInstance());
                impl->info = SF_INFO{};
                impl->file = sf_open(impl->decodedPath.c_str(), SFM_READ, &impl->info);
                if (impl->file == nullptr) reason = sf_strerror(nullptr);
            } catch (const std::exception& decodeError) {
                reason = decodeError.what();
            }
        }
        if (impl->file == nullptr) {
            if (error != nullptr) *error = reason;
            return nullptr;
        }
    }
    if (impl->info.frames <= 0 || impl->info.samplerate <= 0) {
        if (error != nullptr) *error = "The file holds no audio.";
        return nullptr;
    }
    impl->fileRate = impl->info.samplerate;
    impl->outputRate = std::isfinite(outputRate) && outputRate > 0.0 ? outputRate : impl->fileRate;
    if (std::fabs(impl->outputRate - impl->fileRate) > 0.5) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t soxrError = nullptr;
        impl->converter = soxr_create(impl->fileRate, impl->outputRate, 2, &soxrError, &io, &quality, &runtime);
        if (soxrError != nullptr) {
            if (error != nullptr) *error = soxrError;
            return nullptr;
        }
    }
    const double duration = static_cast<double>(impl->info.frames) / impl->fileRate;
    const double rate = impl->outputRate;
    std::unique_ptr<FilePlayer> player(new FilePlayer(std::move(impl), duration, rate, backend));
    player->startDiskThread();
    return player;
}

FilePlayer::FilePlayer(std::unique_ptr<Impl> impl, double duration, double outputRate, AudioBackendKind backend)
    : impl_(std::move(impl)), duration_(duration), outputRate_(outputRate), backend_(backend) {
    renderer_ = std::make_unique<Renderer>(*this);
}

FilePlayer::~FilePlayer() {
    if (stream_) stream_->stop();
    stream_.reset();
    stopDiskThread();
}

void FilePlayer::startDiskThread() {
    impl_->stopDisk.store(false);
    impl_->disk = std::thread([impl = impl_.get()] { impl->diskLoop(); });
}

void FilePlayer::stopDiskThread() {
    impl_->stopDisk.store(true, std::memory_order_release);
    impl_->wakeDisk();
    if (impl_->disk.joinable()) impl_->disk.join();
}

bool FilePlayer::prepareToPlay() {
    if (!stream_) stream_ = openAudioOutput(backend_, AudioStreamConfig{outputRate_, DEFAULT_BUFFER_FRAMES}, *renderer_, {},
                                                device_);
    return stream_ != nullptr;
}

void FilePlayer::setOutputDevice(std::optional<uint32_t> device) {
    const bool wasPlaying = isPlaying();
    const double time = currentTime();
    if (stream_) stream_->stop();
    // The stream is bound to its device when opened: the next play opens it on the new one.
    stream_.reset();
    device_ = device;
    if (wasPlaying) {
        setCurrentTime(time);
        play();
    }
}

bool FilePlayer::play() {
    if (!prepareToPlay()) return false;
    if (impl_->finished()) setCurrentTime(0.0);
    return stream_->start();
}

void FilePlayer::pause() {
    if (stream_) stream_->stop();
}

bool FilePlayer::isPlaying() const {
    return stream_ && stream_->isRunning() && !impl_->finished();
}

double FilePlayer::currentTime() const {
    const uint64_t generation = impl_->seekGeneration.load(std::memory_order_acquire);
    if (impl_->timeGeneration.load(std::memory_order_acquire) != generation) {
        return impl_->seekTarget.load(std::memory_order_acquire);
    }
    return impl_->currentTime.load(std::memory_order_acquire);
}

void FilePlayer::setCurrentTime(double seconds) {
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, duration_) : 0.0;
    // While no callback runs, the queued blocks are dropped here, so the disk thread refills the
    // queue at once instead of waiting for the next play to skip them. They are dropped before
    // the generation moves, so every block dropped is one from before the seek.
    if (!stream_ || !stream_->isRunning()) {
        impl_->read.store(impl_->written.load(std::memory_order_acquire), std::memory_order_release);
    }
    impl_->seekTarget.store(clamped, std::memory_order_release);
    impl_->currentTime.store(clamped, std::memory_order_release);
    // A new generation: until the callback plays it, the time is the target and nothing ended.
    impl_->seekGeneration.fetch_add(1, std::memory_order_acq_rel);
    impl_->wakeDisk();
}

void FilePlayer::setVolume(float volume, double fadeSeconds) {
    const float clamped = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    const double fade = std::isfinite(fadeSeconds) ? std::max(fadeSeconds, 0.0) : 0.0;
    volumeTarget_.store(clamped, std::memory_order_relaxed);
    impl_->fadeSeconds.store(fade, std::memory_order_relaxed);
    impl_->volumeSerial.fetch_add(1, std::memory_order_release);
    // A volume set at once while no stream runs is where the next play starts: a glide asked
    // for right after play() then starts from it, even before the first callback ran (the two
    // requests would otherwise reach the callback as one, and the glide would start elsewhere).
    if (fade == 0.0 && !(stream_ && stream_->isRunning())) renderer_->rest(clamped);
}

void FilePlayer::setPan(float pan) { pan_.store(std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f); }

}  // namespace velmar::playback

namespace velmar::playback {
AudioRenderer& FilePlayer::renderer() { return *renderer_; }
}  // namespace velmar::playback
