#include "exporting/file_true_peak.h"

#include <sndfile.h>
#include <fcntl.h>
#include <sched.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <deque>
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
// Input frames whose outputs a worker takes from its converter at a time.
constexpr std::size_t TRUE_PEAK_OUTPUT_FRAMES = 16384;
// Input frames a segment's converter runs through on either side of the segment. At the
// eightfold ratio the very high quality filter's response falls below the last bit of a float
// about 140 input frames from its centre (128 frames still leave errors of a few parts in 10^8,
// 64 of 10^4), so this covers the whole filter with room to spare: each kept output weighs
// every input sample that one conversion of the whole channel weighs into it, and differs from
// it by float rounding at most.
constexpr std::size_t TRUE_PEAK_WARM_UP_FRAMES = 512;
// A scan converts its segments on this many workers at most, and at least on this many (so
// that a small machine still decodes and oversamples side by side).
constexpr std::size_t TRUE_PEAK_MAX_WORKERS = 8;
constexpr std::size_t TRUE_PEAK_MIN_WORKERS = 2;
// Segments queued or converting per worker, beyond the one per channel being filled.
constexpr std::size_t TRUE_PEAK_SEGMENTS_PER_WORKER = 2;
constexpr std::uint16_t TRUE_PEAK_WAVE_FLOAT = 3;
constexpr int TRUE_PEAK_PIPE_BYTES = 1 << 20;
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

// A stretch of one channel for a converter of its own: `before` frames of warm-up, the
// segment's `own` frames, then whatever follows of the warm-up after it (less at the end).
struct TruePeakSegment {
    std::vector<float> input;
    std::size_t before = 0;
    std::size_t own = 0;
    std::size_t frames = 0;  // before + own + the warm-up after
};

// A worker's converter, its output and its running peak (its own until it has been joined).
struct TruePeakWorker {
    TruePeakResampler resampler;
    std::vector<float> output;
    float peak = 0.0f;
    bool failed = false;
};

// Oversamples `segment` on a cleared converter and folds into the worker's peak only the
// outputs that belong to the segment's own frames. The converter trims its own filter delay
// (output j of a conversion stands at input frame j / oversample of what it was given), so
// those are the outputs from oversample * before on, and the warm-up on either side gives each
// of them the whole filter: they are the outputs one conversion of the whole channel gives.
void oversampleTruePeakSegment(TruePeakWorker& worker, const TruePeakSegment& segment, std::size_t oversample) {
    soxr_t soxr = worker.resampler.soxr;
    if (soxr_clear(soxr) != nullptr) {
        worker.failed = true;
        return;
    }
    const std::size_t keepFrom = oversample * segment.before;
    const std::size_t keepTo = oversample * (segment.before + segment.own);
    std::size_t offset = 0;     // input frames taken
    std::size_t emitted = 0;    // output frames given
    // The input, then the converter's tail (what it still holds, filtered against silence),
    // until every output of the segment is in.
    while (emitted < keepTo) {
        const bool flushing = offset == segment.frames;
        std::size_t used = 0;
        std::size_t made = 0;
        if (soxr_process(soxr, flushing ? nullptr : segment.input.data() + offset, segment.frames - offset,
                         flushing ? nullptr : &used, worker.output.data(), worker.output.size(), &made) != nullptr) {
            worker.failed = true;
            return;
        }
        const std::size_t from = std::max(emitted, keepFrom);
        const std::size_t to = std::min(emitted + made, keepTo);
        if (from < to &&
            !foldTruePeak(std::span<const float>(worker.output.data() + (from - emitted), to - from), worker.peak)) {
            worker.failed = true;  // a value that is not finite
            return;
        }
        emitted += made;
        offset += used;
        if (made == 0 && (flushing || used == 0)) {
            worker.failed = !flushing;  // stuck: neither took nor gave; else the tail is all out
            return;
        }
    }
}

// The segments of a scan, converted on a few workers that take them in any order; the reader
// takes the free buffers and hands them back filled. Every output is kept by exactly one
// segment and the peak is their largest magnitude, so neither the number of workers nor the
// order they run in changes the value. Told to stop and joined on every way out.
class TruePeakPool {
public:
    TruePeakPool(std::vector<TruePeakWorker>& workers, std::vector<TruePeakSegment>& segments, std::size_t oversample)
        : segments_(segments), oversample_(oversample) {
        for (std::size_t i = 0; i < segments.size(); ++i) free_.push_back(i);
        threads_.reserve(workers.size());
        try {
            for (TruePeakWorker& worker : workers) threads_.emplace_back([this, &worker] { run(worker); });
        } catch (...) {
            finish(true);  // a thread that could not start: the ones that did are ended first
            throw;
        }
    }
    ~TruePeakPool() { finish(true); }
    TruePeakPool(const TruePeakPool&) = delete;
    TruePeakPool& operator=(const TruePeakPool&) = delete;

    // A free buffer for the reader to fill, waiting while every one is queued or converting;
    // none once a worker has failed.
    std::optional<std::size_t> take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || !free_.empty(); });
        if (failed_) return std::nullopt;
        const std::size_t index = free_.back();
        free_.pop_back();
        return index;
    }
    void hand(std::size_t index) {
        {
            const std::lock_guard lock(mutex_);
            queued_.push_back(index);
        }
        changed_.notify_all();
    }
    bool failed() {
        const std::lock_guard lock(mutex_);
        return failed_;
    }
    // Ends every worker (at once when `abandon`, else once the queue is empty) and joins it.
    void finish(bool abandon) {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
            abandoned_ = abandoned_ || abandon;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

private:
    void run(TruePeakWorker& worker) {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return abandoned_ || failed_ || !queued_.empty() || ended_; });
                if (abandoned_ || failed_ || queued_.empty()) return;
                index = queued_.front();
                queued_.pop_front();
            }
            oversampleTruePeakSegment(worker, segments_[index], oversample_);
            {
                const std::lock_guard lock(mutex_);
                free_.push_back(index);
                failed_ = failed_ || worker.failed;
            }
            changed_.notify_all();
        }
    }

    std::vector<TruePeakSegment>& segments_;
    const std::size_t oversample_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> free_;
    std::deque<std::size_t> queued_;
    bool ended_ = false;      // no segment follows
    bool abandoned_ = false;  // stop at once
    bool failed_ = false;     // a worker failed: the scan has no value
    std::vector<std::thread> threads_;
};

// The workers a scan starts: one fewer than the processors this process may run on, within the
// bounds. The decoder runs in the batch class, so workers on every processor would take its
// time slices and the scan would wait on the decode they slow down.
std::size_t truePeakWorkerCount() {
    std::size_t processors = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) processors = static_cast<std::size_t>(CPU_COUNT(&set));
    if (processors == 0) processors = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(processors > 0 ? processors - 1 : 0, TRUE_PEAK_MIN_WORKERS, TRUE_PEAK_MAX_WORKERS);
}

std::optional<float> measureTruePeak(const std::string& file, int oversample, const std::string& ffmpeg,
                                     const bridge::RegisterProcess& registerProcess, const std::stop_token& stop,
                                     const std::string& decodedCopy, std::size_t workerCount) {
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
    const std::size_t factor = static_cast<std::size_t>(oversample);
    const std::size_t segmentFrames = static_cast<std::size_t>(TRUE_PEAK_SEGMENT_FRAMES);
    std::vector<TruePeakWorker> workers(workerCount);
    for (TruePeakWorker& worker : workers) {
        soxr_error_t error = nullptr;
        // One channel per converter: the same filter a multi-channel converter runs on each.
        worker.resampler.soxr = soxr_create(format->rate, format->rate * oversample, 1, &error, &io, &quality, nullptr);
        if (error != nullptr || worker.resampler.soxr == nullptr) return std::nullopt;
        worker.output.resize(factor * TRUE_PEAK_OUTPUT_FRAMES + TRUE_PEAK_OUTPUT_SLACK);
    }
    // One segment per channel waits for the warm-up that the next block brings; the others are
    // queued or converting, a couple per worker, so the reader runs ahead while no more than
    // that is held.
    std::vector<TruePeakSegment> segments(channelCount + TRUE_PEAK_SEGMENTS_PER_WORKER * workerCount);
    for (TruePeakSegment& segment : segments) segment.input.resize(segmentFrames + 2 * TRUE_PEAK_WARM_UP_FRAMES);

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
    std::vector<float> raw(segmentFrames * channelCount);
    TruePeakPool pool(workers, segments, factor);
    // Each channel's segment that still waits for the warm-up after it.
    std::vector<std::optional<std::size_t>> waiting(channelCount);
    std::size_t total = 0;
    bool damaged = false;
    // Every read but the last fills a whole block (the pipe is read to its end), so block k of
    // the stream is segment k of every channel: the segments never depend on how the decoder
    // wrote the pipe.
    for (;;) {
        if (stop.stop_requested() || pool.failed()) return std::nullopt;
        const std::size_t got = pipe.read(reinterpret_cast<char*>(raw.data()), raw.size() * sizeof(float));
        if (got % frameBytes != 0 || pipe.failed()) damaged = true;
        const std::size_t frames = got / frameBytes;
        if (frames == 0 || damaged) break;
        total += frames;
        if (copy.file != nullptr &&
            sf_writef_float(copy.file, raw.data(), static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames)) {
            damaged = true;
            break;
        }
        for (unsigned c = 0; c < channelCount; ++c) {
            const std::optional<std::size_t> index = pool.take();
            if (!index) return std::nullopt;
            TruePeakSegment& segment = segments[*index];
            // The warm-up before: the end of the previous segment's own frames.
            segment.before = 0;
            if (waiting[c]) {
                TruePeakSegment& previous = segments[*waiting[c]];
                segment.before = std::min(TRUE_PEAK_WARM_UP_FRAMES, previous.own);
                std::copy_n(previous.input.data() + previous.before + previous.own - segment.before, segment.before,
                            segment.input.data());
                // ...and this block's start is the previous segment's warm-up after.
                const std::size_t after = std::min(TRUE_PEAK_WARM_UP_FRAMES, frames);
                float* to = previous.input.data() + previous.before + previous.own;
                for (std::size_t i = 0; i < after; ++i) to[i] = raw[i * channelCount + c];
                previous.frames = previous.before + previous.own + after;
                pool.hand(*waiting[c]);
            }
            float* to = segment.input.data() + segment.before;
            for (std::size_t i = 0; i < frames; ++i) to[i] = raw[i * channelCount + c];
            segment.own = frames;
            segment.frames = segment.before + frames;
            waiting[c] = *index;
        }
    }
    if (damaged || stop.stop_requested()) return std::nullopt;
    if (!decoder->wait().success() || stop.stop_requested()) return std::nullopt;
    // End of input: the last segments have no warm-up after them (the converter's tail stands
    // in, as at the end of one whole conversion); every worker converts what is queued.
    for (const std::optional<std::size_t>& index : waiting) {
        if (index) pool.hand(*index);
    }
    pool.finish(false);
    if (total == 0) return std::nullopt;
    float peak = 0.0f;
    for (const TruePeakWorker& worker : workers) {
        if (worker.failed) return std::nullopt;
        peak = std::max(peak, worker.peak);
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
        return measureTruePeak(file, oversample, *ffmpeg, registerProcess, stop, decodedCopy, truePeakWorkerCount());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<float> fileTruePeakOnWorkers(const std::string& file, int oversample, const std::string& ffmpeg,
                                           int workers) {
    try {
        return measureTruePeak(file, oversample, ffmpeg, {}, {}, {},
                               std::clamp<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)), 1,
                                                       TRUE_PEAK_MAX_WORKERS));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace velmar::exporting
