#include "exporting/file_true_peak.h"

#include <sndfile.h>
#include <fcntl.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <memory>
#include <thread>
#include <vector>

#include "bridge/child_environment.h"
#include "bridge/child_process.h"
#include "bridge/private_temp_folder.h"

namespace velmar::exporting {
namespace {

constexpr std::size_t TRUE_PEAK_OUTPUT_SLACK = 64;
// Up to this many channels are oversampled side by side, each on a worker thread of its own;
// more are measured one after the other on the reading thread (every channel is measured alone,
// so neither way changes a value).
constexpr std::size_t TRUE_PEAK_MAX_THREADS = 8;
constexpr std::uint16_t TRUE_PEAK_WAVE_FLOAT = 3;
constexpr int TRUE_PEAK_PIPE_BYTES = 1 << 20;
// Blocks a channel's worker may fall behind the reader.
constexpr std::size_t TRUE_PEAK_RING_BLOCKS = 4;
constexpr std::uint16_t TRUE_PEAK_WAVE_EXTENSIBLE = 0xFFFE;

struct TruePeakResampler {
    soxr_t soxr = nullptr;
    ~TruePeakResampler() {
        if (soxr != nullptr) soxr_delete(soxr);
    }
};

// The copy of the decode that the caller asked for, closed on every way out.
struct TruePeakCopy {
    SNDFILE* file = nullptr;
    ~TruePeakCopy() {
        if (file != nullptr) sf_close(file);
    }
};

// Ends and reaps the decoder on every way out (a no-op once it has been reaped).
struct TruePeakDecoder {
    bridge::ChildProcess* child;
    ~TruePeakDecoder() {
        child->closeStandardOutput();
        child->kill();
        child->wait();
    }
};

// The decoder's standard output, read in whole pieces; false at its end or on a read error.
class TruePeakPipe {
public:
    explicit TruePeakPipe(int fd) : fd_(fd) {}

    // Reads up to `size` bytes, fewer only at the end; `failed` tells a read error from the end.
    std::size_t read(char* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd_, data + done, size - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                failed_ = true;
                break;
            }
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }
    bool readExactly(char* data, std::size_t size) { return read(data, size) == size; }
    bool skip(std::uint64_t size) {
        std::array<char, 4096> scratch{};
        while (size > 0) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, scratch.size()));
            if (!readExactly(scratch.data(), piece)) return false;
            size -= piece;
        }
        return true;
    }
    bool failed() const { return failed_; }

private:
    int fd_;
    bool failed_ = false;
};

std::uint32_t truePeakLittle32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::uint16_t truePeakLittle16(const char* bytes) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                      (static_cast<unsigned char>(bytes[1]) << 8));
}

struct TruePeakStreamFormat {
    unsigned channels = 0;
    double rate = 0.0;
};

// The header of the 32-bit float WAV that the decoder streams: its format, then everything up
// to the start of the samples. A streamed WAV states no sizes it can keep, so the samples run
// to the end of the stream. None for anything else.
std::optional<TruePeakStreamFormat> readTruePeakHeader(TruePeakPipe& pipe) {
    std::array<char, 12> riff{};
    if (!pipe.readExactly(riff.data(), riff.size())) return std::nullopt;
    if ((std::memcmp(riff.data(), "RIFF", 4) != 0 && std::memcmp(riff.data(), "RF64", 4) != 0) ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    std::optional<TruePeakStreamFormat> format;
    for (;;) {
        std::array<char, 8> chunk{};
        if (!pipe.readExactly(chunk.data(), chunk.size())) return std::nullopt;
        const std::uint32_t size = truePeakLittle32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "data", 4) == 0) return format;
        const std::uint64_t padded = static_cast<std::uint64_t>(size) + (size & 1U);
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0 && size >= 16 && size <= 64) {
            std::array<char, 64> fmt{};
            if (!pipe.readExactly(fmt.data(), padded)) return std::nullopt;
            std::uint16_t tag = truePeakLittle16(fmt.data());
            if (tag == TRUE_PEAK_WAVE_EXTENSIBLE && size >= 26) tag = truePeakLittle16(fmt.data() + 24);
            const std::uint16_t channels = truePeakLittle16(fmt.data() + 2);
            const std::uint32_t rate = truePeakLittle32(fmt.data() + 4);
            const std::uint16_t bits = truePeakLittle16(fmt.data() + 14);
            if (tag != TRUE_PEAK_WAVE_FLOAT || bits != 32 || channels < 1 || rate < 1) return std::nullopt;
            format = TruePeakStreamFormat{channels, static_cast<double>(rate)};
        } else if (!pipe.skip(padded)) {
            return std::nullopt;
        }
    }
}

// One channel's oversampling: its own converter, a small ring of input blocks that the reader
// fills and the channel's worker empties, and its running peak. The ring decouples the two, so
// a worker that the machine's scheduler holds back for a moment never stalls the others.
struct TruePeakChannel {
    TruePeakResampler resampler;
    std::array<std::vector<float>, TRUE_PEAK_RING_BLOCKS> ring;
    std::array<std::size_t, TRUE_PEAK_RING_BLOCKS> ringFrames{};
    std::vector<float> output;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t handed = 0;    // blocks the reader has put in the ring
    std::size_t measured = 0;  // blocks the worker has taken out
    bool ended = false;        // no block follows
    bool abandoned = false;    // stop at once
    // The worker's own until it has been joined.
    float peak = 0.0f;
    std::size_t produced = 0;
    bool failed = false;
};

// Oversamples `frames` frames from `in` into the channel's peak.
void oversampleTruePeakBlock(TruePeakChannel& channel, const float* in, std::size_t frames) {
    // The converter may take only part of a block when its output is full.
    std::size_t offset = 0;
    while (offset < frames && !channel.failed) {
        std::size_t used = 0;
        std::size_t made = 0;
        if (soxr_process(channel.resampler.soxr, in + offset, frames - offset, &used, channel.output.data(),
                         channel.output.size(), &made) != nullptr ||
            !foldTruePeak(std::span<const float>(channel.output.data(), made), channel.peak) ||
            (used == 0 && made == 0)) {
            channel.failed = true;  // an error, a non-finite value, or stuck: neither took nor gave
            return;
        }
        channel.produced += made;
        offset += used;
    }
}

// The converter's tail at the end of the stream.
void drainTruePeakChannel(TruePeakChannel& channel) {
    while (!channel.failed) {
        std::size_t made = 0;
        if (soxr_process(channel.resampler.soxr, nullptr, 0, nullptr, channel.output.data(), channel.output.size(),
                         &made) != nullptr ||
            !foldTruePeak(std::span<const float>(channel.output.data(), made), channel.peak)) {
            channel.failed = true;
            return;
        }
        if (made == 0) return;
        channel.produced += made;
    }
}

// A channel's worker: measures the ring's blocks in order until the stream has ended (then
// drains the converter) or the measurement is abandoned.
void runTruePeakChannel(TruePeakChannel& channel) {
    for (;;) {
        std::size_t slot = 0;
        {
            std::unique_lock lock(channel.mutex);
            channel.changed.wait(lock, [&] { return channel.abandoned || channel.measured < channel.handed || channel.ended; });
            if (channel.abandoned) return;
            if (channel.measured == channel.handed) break;  // ended, all measured
            slot = channel.measured % TRUE_PEAK_RING_BLOCKS;
        }
        oversampleTruePeakBlock(channel, channel.ring[slot].data(), channel.ringFrames[slot]);
        {
            const std::lock_guard lock(channel.mutex);
            ++channel.measured;
        }
        channel.changed.notify_all();
    }
    drainTruePeakChannel(channel);
}

// The channels' workers, told to stop and joined on every way out.
class TruePeakWorkers {
public:
    explicit TruePeakWorkers(std::vector<std::unique_ptr<TruePeakChannel>>& channels) : channels_(channels) {
        threads_.reserve(channels.size());
        try {
            for (auto& channel : channels) threads_.emplace_back(runTruePeakChannel, std::ref(*channel));
        } catch (...) {
            finish(true);  // a thread that could not start: the ones that did are ended first
            throw;
        }
    }
    ~TruePeakWorkers() { finish(true); }
    TruePeakWorkers(const TruePeakWorkers&) = delete;
    TruePeakWorkers& operator=(const TruePeakWorkers&) = delete;

    // Ends every worker (at once when `abandon`, else after its last block) and joins it.
    void finish(bool abandon) {
        for (auto& channel : channels_) {
            {
                const std::lock_guard lock(channel->mutex);
                channel->ended = true;
                channel->abandoned = channel->abandoned || abandon;
            }
            channel->changed.notify_all();
        }
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

private:
    std::vector<std::unique_ptr<TruePeakChannel>>& channels_;
    std::vector<std::thread> threads_;
};

std::optional<float> measureTruePeak(const std::string& file, int oversample, const std::string& ffmpeg,
                                     const bridge::RegisterProcess& registerProcess, const std::stop_token& stop,
                                     const std::string& decodedCopy) {
    if (oversample < 1 || stop.stop_requested()) return std::nullopt;
    const bridge::PrivateTempFolder folder = bridge::PrivateTempFolder::forThisInstance();
    bridge::ChildProcessSpec spec;
    spec.program = ffmpeg;
    // "file:" keeps any name a local file; the decode streams to this process, never to disk.
    spec.arguments = {"-nostdin", "-hide_banner", "-loglevel", "error",
                      "-i", "file:" + std::filesystem::absolute(file).string(),
                      "-map", "0:a:0", "-vn", "-c:a", "pcm_f32le", "-f", "wav", "pipe:1"};
    spec.environment = bridge::childEnvironment(folder.path());
    spec.workingFolder = folder.path();
    spec.scheduling = bridge::SchedulingClass::utility;
    spec.standardInput = bridge::ChildStream::nullDevice();
    spec.standardOutput = bridge::ChildStream::pipe();
    spec.standardError = bridge::ChildStream::nullDevice();
    const std::shared_ptr<bridge::ChildProcess> decoder = bridge::ChildProcess::start(spec);
    // Whatever way this ends, the decoder goes with it: the export's handle may hold it longer.
    const TruePeakDecoder ending{decoder.get()};
    if (registerProcess) registerProcess(decoder);

    // A pipe that holds more than a block lets the decoder run ahead instead of waking for every
    // 64 KiB read (a batch-class decoder waits long for each wake-up on a busy machine). A
    // smaller pipe only costs time.
    ::fcntl(decoder->standardOutputFd(), F_SETPIPE_SZ, TRUE_PEAK_PIPE_BYTES);
    TruePeakPipe pipe(decoder->standardOutputFd());
    const std::optional<TruePeakStreamFormat> format = readTruePeakHeader(pipe);
    if (!format) return std::nullopt;
    const unsigned channelCount = format->channels;

    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const std::size_t outputFrames =
        static_cast<std::size_t>(oversample) * TRUE_PEAK_BLOCK_FRAMES + TRUE_PEAK_OUTPUT_SLACK;
    std::vector<std::unique_ptr<TruePeakChannel>> channels;
    for (unsigned c = 0; c < channelCount; ++c) {
        auto channel = std::make_unique<TruePeakChannel>();
        soxr_error_t error = nullptr;
        // One converter per channel: the same filter a multi-channel converter runs on each.
        channel->resampler.soxr = soxr_create(format->rate, format->rate * oversample, 1, &error, &io, &quality, nullptr);
        if (error != nullptr || channel->resampler.soxr == nullptr) return std::nullopt;
        for (std::vector<float>& block : channel->ring) block.resize(static_cast<std::size_t>(TRUE_PEAK_BLOCK_FRAMES));
        channel->output.resize(outputFrames);
        channels.push_back(std::move(channel));
    }

    TruePeakCopy copy;
    if (!decodedCopy.empty()) {
        SF_INFO info{};
        info.samplerate = static_cast<int>(format->rate);
        info.channels = static_cast<int>(channelCount);
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        copy.file = sf_open(decodedCopy.c_str(), SFM_WRITE, &info);
        if (copy.file == nullptr) return std::nullopt;
    }

    const std::size_t frameBytes = sizeof(float) * channelCount;
    std::vector<float> raw(static_cast<std::size_t>(TRUE_PEAK_BLOCK_FRAMES) * channelCount);
    // Many channels are measured one after the other here; a few each on a worker of its own.
    const bool threaded = channelCount <= TRUE_PEAK_MAX_THREADS;
    std::optional<TruePeakWorkers> workers;
    if (threaded) workers.emplace(channels);
    bool damaged = false;
    for (;;) {
        if (stop.stop_requested()) return std::nullopt;
        const std::size_t got = pipe.read(reinterpret_cast<char*>(raw.data()), raw.size() * sizeof(float));
        if (got % frameBytes != 0 || pipe.failed()) damaged = true;
        const std::size_t frames = got / frameBytes;
        if (frames == 0 || damaged) break;
        if (copy.file != nullptr &&
            sf_writef_float(copy.file, raw.data(), static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames)) {
            damaged = true;
            break;
        }
        for (unsigned c = 0; c < channelCount; ++c) {
            TruePeakChannel& channel = *channels[c];
            std::size_t slot = 0;
            if (threaded) {
                // Waits only while this channel's worker is a whole ring behind.
                std::unique_lock lock(channel.mutex);
                channel.changed.wait(lock, [&] { return channel.handed - channel.measured < TRUE_PEAK_RING_BLOCKS; });
                slot = channel.handed % TRUE_PEAK_RING_BLOCKS;
            }
            float* to = channel.ring[slot].data();
            for (std::size_t i = 0; i < frames; ++i) to[i] = raw[i * channelCount + c];
            channel.ringFrames[slot] = frames;
            if (!threaded) {
                oversampleTruePeakBlock(channel, to, frames);
                continue;
            }
            {
                const std::lock_guard lock(channel.mutex);
                ++channel.handed;
            }
            channel.changed.notify_all();
        }
        if (!threaded && std::any_of(channels.begin(), channels.end(), [](const auto& c) { return c->failed; })) {
            return std::nullopt;
        }
    }
    if (damaged || stop.stop_requested()) return std::nullopt;
    if (!decoder->wait().success() || stop.stop_requested()) return std::nullopt;
    // End of input: every worker measures what it still holds and drains its filter.
    if (workers) {
        workers->finish(false);
    } else {
        for (auto& channel : channels) drainTruePeakChannel(*channel);
    }
    float peak = 0.0f;
    for (const auto& channel : channels) {
        if (channel->failed || channel->produced == 0) return std::nullopt;
        peak = std::max(peak, channel->peak);
    }
    // The copy's header is completed on close; one that fails there is no copy at all.
    if (copy.file != nullptr) {
        SNDFILE* finished = copy.file;
        copy.file = nullptr;
        if (sf_close(finished) != 0) return std::nullopt;
    }
    return peak;
}

}  // namespace

bool foldTruePeak(std::span<const float> samples, float& peak) {
    // On the bit patterns, with the sign cleared: for magnitudes the unsigned order of the bits
    // is the order of the values, subnormals and zero included, and every infinity and NaN lies
    // above the largest finite float. So one integer maximum, which the compiler vectorises
    // (the float comparisons and the separate finiteness flag it did not), gives both the
    // largest magnitude and, by where it lands, whether every value was finite.
    constexpr std::uint32_t MAGNITUDE_BITS = 0x7FFFFFFFu;
    constexpr std::uint32_t INFINITY_BITS = 0x7F800000u;
    constexpr std::size_t LANES = 8;
    const std::uint32_t carried = std::bit_cast<std::uint32_t>(peak) & MAGNITUDE_BITS;
    std::array<std::uint32_t, LANES> lanes{};
    lanes.fill(carried);
    const float* values = samples.data();
    const std::size_t whole = samples.size() - samples.size() % LANES;
    for (std::size_t i = 0; i < whole; i += LANES) {
        std::array<std::uint32_t, LANES> bits;
        std::memcpy(bits.data(), values + i, sizeof(bits));
        for (std::size_t l = 0; l < LANES; ++l) {
            const std::uint32_t magnitude = bits[l] & MAGNITUDE_BITS;
            lanes[l] = magnitude > lanes[l] ? magnitude : lanes[l];
        }
    }
    std::uint32_t largest = carried;
    for (const std::uint32_t lane : lanes) largest = lane > largest ? lane : largest;
    for (std::size_t i = whole; i < samples.size(); ++i) {
        const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(values[i]) & MAGNITUDE_BITS;
        largest = magnitude > largest ? magnitude : largest;
    }
    if (largest >= INFINITY_BITS) return false;
    peak = std::bit_cast<float>(largest);
    return true;
}

std::optional<float> fileTruePeak(const std::string& file, int oversample, const std::optional<std::string>& ffmpeg,
                                  const bridge::RegisterProcess& registerProcess, std::stop_token stop,
                                  const std::string& decodedCopy) {
    if (!ffmpeg) return std::nullopt;
    try {
        return measureTruePeak(file, oversample, *ffmpeg, registerProcess, stop, decodedCopy);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace velmar::exporting
