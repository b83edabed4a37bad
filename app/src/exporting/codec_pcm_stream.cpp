#include "exporting/codec_pcm_stream.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "bridge/audio_decode.h"
#include "exporting/codec_pcm.h"
#include "exporting/export_error.h"

namespace velmar::exporting {
namespace {

// How often the copy looks whether the encoder has opened the FIFO.
constexpr std::chrono::milliseconds CODEC_STREAM_OPEN_POLL{1};

// Samples whose 24-bit data and a header still fit the sizes a RIFF header states (4 GiB).
constexpr std::uint64_t CODEC_STREAM_MAX_SAMPLES = (0xFFFFFFFFULL - 4096) / 3;

// The encoder went away before the copy's end: its own outcome tells of it.
struct CodecStreamReaderLeft {};

// libsndfile writes into this as into a seekable file: the header it writes when the copy is
// opened is held back and sent, with the finished sizes put in, before the first sample; the
// samples and whatever follows them go on into the FIFO in order; the header it writes again
// on close is dropped (it states those same sizes).
class CodecStreamSink {
public:
    explicit CodecStreamSink(int fd) : fd_(fd) {}

    static sf_count_t length(void* self) { return static_cast<CodecStreamSink*>(self)->length_; }
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        auto& sink = *static_cast<CodecStreamSink*>(self);
        const sf_count_t base = whence == SEEK_CUR ? sink.position_ : whence == SEEK_END ? sink.length_ : 0;
        sink.position_ = std::max<sf_count_t>(0, base + offset);
        return sink.position_;
    }
    static sf_count_t read(void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return static_cast<CodecStreamSink*>(self)->position_; }
    static sf_count_t write(const void* bytes, sf_count_t count, void* self) {
        return static_cast<CodecStreamSink*>(self)->put(static_cast<const char*>(bytes), count);
    }

    // The header is complete (the copy is open): from now on the samples go to the FIFO, after
    // the header with the sizes of `dataBytes` of samples. False when it is not a WAV header
    // whose last chunk is the samples' (nothing is sent then).
    bool startSamples(sf_count_t dataBytes) {
        header_.resize(static_cast<std::size_t>(position_));
        const std::size_t size = header_.size();
        if (size < 20 || std::memcmp(header_.data(), "RIFF", 4) != 0 || std::memcmp(header_.data() + 8, "WAVE", 4) != 0 ||
            std::memcmp(header_.data() + size - 8, "data", 4) != 0 || dataBytes < 0 || (dataBytes & 1) != 0 ||
            static_cast<std::uint64_t>(size) - 8 + static_cast<std::uint64_t>(dataBytes) > 0xFFFFFFFFu) {
            return false;
        }
        little32(header_.data() + 4, static_cast<std::uint32_t>(size - 8 + static_cast<std::uint64_t>(dataBytes)));
        little32(header_.data() + size - 4, static_cast<std::uint32_t>(dataBytes));
        headerBytes_ = position_;
        sent_ = position_;
        send(header_.data(), header_.size());
        return true;
    }
    // Every byte up to the end of the copy was sent.
    bool complete() const { return headerBytes_ >= 0 && sent_ == length_; }
    bool failed() const { return failed_; }
    bool readerLeft() const { return readerLeft_; }

private:
    static void little32(char* at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFFU);
    }
    sf_count_t put(const char* bytes, sf_count_t count) {
        if (headerBytes_ < 0) {
            // Still the header: kept in order to be sent later.
            const auto end = static_cast<std::size_t>(position_ + count);
            if (header_.size() < end) header_.resize(end);
            std::memcpy(header_.data() + position_, bytes, static_cast<std::size_t>(count));
        } else if (position_ >= headerBytes_) {
            if (position_ != sent_) {
                failed_ = true;  // a write back into the samples: not a stream
                return 0;
            }
            if (!send(bytes, static_cast<std::size_t>(count))) return 0;
            sent_ += count;
        }
        position_ += count;
        length_ = std::max(length_, position_);
        return count;
    }
    bool send(const char* bytes, std::size_t count) {
        while (count > 0) {
            const ssize_t put = ::write(fd_, bytes, count);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) {
                (errno == EPIPE ? readerLeft_ : failed_) = true;
                return false;
            }
            bytes += put;
            count -= static_cast<std::size_t>(put);
        }
        return true;
    }

    int fd_;
    std::vector<char> header_;
    sf_count_t position_ = 0;
    sf_count_t length_ = 0;
    sf_count_t headerBytes_ = -1;
    sf_count_t sent_ = 0;
    bool failed_ = false;
    bool readerLeft_ = false;
};

struct CodecStreamFile {
    SNDFILE* file = nullptr;
    ~CodecStreamFile() {
        if (file != nullptr) sf_close(file);
    }
};

struct CodecStreamFd {
    int fd = -1;
    ~CodecStreamFd() {
        if (fd >= 0) ::close(fd);
    }
};

void codecStreamCopy(const std::string& source, int fd, float gainDB, const std::stop_token& stop) {
    SF_INFO sourceInfo{};
    CodecStreamFile input{sf_open(source.c_str(), SFM_READ, &sourceInfo)};
    if (input.file == nullptr || sourceInfo.channels < 1) {
        throw ExportError(CORRECTED_COPY_SOURCE_UNREADABLE_CODE, CORRECTED_COPY_SOURCE_UNREADABLE);
    }
    std::vector<float> block = codecPCMBlock(sourceInfo.channels);
    SF_INFO targetInfo = codecPCMCopyInfo(sourceInfo, SF_FORMAT_WAV);
    CodecStreamSink sink(fd);
    SF_VIRTUAL_IO io{&CodecStreamSink::length, &CodecStreamSink::seek, &CodecStreamSink::read,
                     &CodecStreamSink::write, &CodecStreamSink::tell};
    CodecStreamFile output{sf_open_virtual(&io, SFM_WRITE, &targetInfo, &sink)};
    if (output.file == nullptr) throw ExportError(CORRECTED_COPY_UNPREPARED_CODE, CORRECTED_COPY_UNPREPARED);
    const sf_count_t dataBytes = sourceInfo.frames * sourceInfo.channels * 3;
    if (!sink.startSamples(dataBytes)) throw ExportError(CORRECTED_COPY_UNPREPARED_CODE, CORRECTED_COPY_UNPREPARED);
    try {
        copyCodecPCMBlocks(input.file, sourceInfo, output.file, block, gainDB, stop);
    } catch (const ExportError&) {
        if (sink.readerLeft()) throw CodecStreamReaderLeft();
        throw;
    }
    SNDFILE* finished = output.file;
    output.file = nullptr;
    const bool closed = sf_close(finished) == 0;
    if (sink.readerLeft()) throw CodecStreamReaderLeft();
    if (!closed || sink.failed() || !sink.complete()) {
        throw ExportError(CORRECTED_COPY_UNPREPARED_CODE, CORRECTED_COPY_UNPREPARED);
    }
}

}  // namespace

bool CodecPCMStream::fits(const std::string& source) {
    SF_INFO info{};
    const CodecStreamFile input{sf_open(source.c_str(), SFM_READ, &info)};
    if (input.file == nullptr || info.channels < 1 || info.frames < 0) return false;
    const std::uint64_t samples = static_cast<std::uint64_t>(info.frames) * static_cast<std::uint64_t>(info.channels);
    return samples % 2 == 0 && samples <= CODEC_STREAM_MAX_SAMPLES;
}

CodecPCMStream::CodecPCMStream(const std::string& source, const std::string& fifo, float gainDB,
                               std::stop_token stop)
    : fifo_(fifo) {
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category(), fifo);
    thread_ = std::thread([this, source, gainDB, stop] { run(source, gainDB, stop); });
}

CodecPCMStream::~CodecPCMStream() {
    try {
        finish();
    } catch (...) {
        // Dropped on purpose: the step is already failing for another reason.
    }
}

void CodecPCMStream::run(const std::string& source, float gainDB, std::stop_token stop) {
    // A write after the encoder has gone fails with EPIPE here instead of raising a signal.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // The copy ends at the export's stop and once finish() releases it.
    const std::stop_callback forward(stop, [this] { halt_.request_stop(); });
    const std::stop_token halt = halt_.get_token();
    try {
        // The encoder opens the FIFO soon after it starts; one that never does (it failed
        // first) leaves this waiting until finish().
        CodecStreamFd fd;
        for (;;) {
            if (halt.stop_requested()) throw bridge::OperationCancelled();
            fd.fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd.fd >= 0) break;
            if (errno != ENXIO && errno != EINTR) {
                throw ExportError(CORRECTED_COPY_UNPREPARED_CODE, CORRECTED_COPY_UNPREPARED);
            }
            std::this_thread::sleep_for(CODEC_STREAM_OPEN_POLL);
        }
        const int flags = ::fcntl(fd.fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            throw ExportError(CORRECTED_COPY_UNPREPARED_CODE, CORRECTED_COPY_UNPREPARED);
        }
        codecStreamCopy(source, fd.fd, gainDB, halt);
    } catch (const CodecStreamReaderLeft&) {
    } catch (const bridge::OperationCancelled&) {
        if (stop.stop_requested()) failure_ = std::current_exception();
    } catch (...) {
        failure_ = std::current_exception();
    }
}

void CodecPCMStream::finish() {
    if (finished_) return;
    finished_ = true;
    halt_.request_stop();
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace velmar::exporting
