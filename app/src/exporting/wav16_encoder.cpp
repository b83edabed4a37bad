#include "exporting/wav16_encoder.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include "exporting/export_error.h"
#include "exporting/export_file_calls.h"
#include "exporting/export_placement.h"

namespace velmar::exporting {
namespace {

constexpr sf_count_t WAV16_CHUNK_FRAMES = 65536;

struct Wav16SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using Wav16Sndfile = std::unique_ptr<SNDFILE, Wav16SndfileCloser>;

// libsndfile writes the staging file through these, so its writes go through the export file
// calls and a failed write keeps its operating-system error for the user's message.
struct Wav16Sink {
    int fd = -1;
    int error = 0;
};

sf_count_t wav16SinkLength(void* user) {
    struct stat info {};
    return ::fstat(static_cast<Wav16Sink*>(user)->fd, &info) == 0 ? static_cast<sf_count_t>(info.st_size) : -1;
}

sf_count_t wav16SinkSeek(sf_count_t offset, int whence, void* user) {
    return ::lseek(static_cast<Wav16Sink*>(user)->fd, offset, whence);
}

sf_count_t wav16SinkRead(void* data, sf_count_t count, void* user) {
    const ssize_t got = ::read(static_cast<Wav16Sink*>(user)->fd, data, static_cast<std::size_t>(count));
    return got < 0 ? 0 : got;
}

sf_count_t wav16SinkWrite(const void* data, sf_count_t count, void* user) {
    auto* sink = static_cast<Wav16Sink*>(user);
    const auto* bytes = static_cast<const char*>(data);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t written =
            exportFileCalls().writeFile(sink->fd, bytes + done, static_cast<std::size_t>(count - done));
        if (written < 0) {
            if (errno == EINTR) continue;
            if (sink->error == 0) sink->error = errno;
            break;
        }
        done += written;
    }
    return done;
}

sf_count_t wav16SinkTell(void* user) { return ::lseek(static_cast<Wav16Sink*>(user)->fd, 0, SEEK_CUR); }

ExportError wav16Failure(const char* text) {
    return ExportError(1, text != nullptr && *text != '\0' ? std::string(text) : std::string(WAV16_ENCODER_FAILED));
}

}  // namespace

Wav16Quantizer::Wav16Quantizer(model::DitherMode mode, int channels)
    : mode_(mode), channels_(static_cast<std::size_t>(std::max(channels, 1))), errors_(channels_, {0.0, 0.0, 0.0}) {}

double Wav16Quantizer::nextUniform() { return static_cast<double>(random_() >> 8) * 0x1p-24; }

void Wav16Quantizer::quantize(std::span<const double> input, std::span<std::int16_t> output) {
    const std::size_t count = std::min(input.size(), output.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double value = input[i] * 32768.0;
        double rounded = 0.0;
        switch (mode_) {
            case model::DitherMode::off:
                rounded = std::round(value);
                break;
            case model::DitherMode::gentle: {
                const double dither = nextUniform() - nextUniform();
                rounded = std::round(value + dither);
                break;
            }
            case model::DitherMode::shaped: {
                std::array<double, 3>& error = errors_[i % channels_];
                const double wanted = value - (SHAPING_COEFFICIENTS[0] * error[0] + SHAPING_COEFFICIENTS[1] * error[1] +
                                               SHAPING_COEFFICIENTS[2] * error[2]);
                const double dither = nextUniform() - nextUniform();
                rounded = std::round(wanted + dither);
                error = {rounded - wanted, error[0], error[1]};
                break;
            }
        }
        output[i] = static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0));
    }
}

void encodeWAV16(const std::string& source, const std::string& destination, model::DitherMode ditherMode,
                 const bridge::RegisterProcess&) {
    SF_INFO info{};
    Wav16Sndfile reader(sf_open(source.c_str(), SFM_READ, &info));
    if (!reader) throw wav16Failure(sf_strerror(nullptr));

    ExportDestination target(destination);
    ExportWorkFile staging(target, STAGING_FILE_PREFIX, "wav");
    Wav16Sink sink{staging.fd(), 0};
    SF_VIRTUAL_IO io{wav16SinkLength, wav16SinkSeek, wav16SinkRead, wav16SinkWrite, wav16SinkTell};
    SF_INFO outInfo{};
    outInfo.samplerate = info.samplerate;
    outInfo.channels = info.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    Wav16Sndfile writer(sf_open_virtual(&io, SFM_WRITE, &outInfo, &sink));
    if (!writer) {
        if (sink.error != 0) target.throwFileError(sink.error, staging.path());
        throw wav16Failure(sf_strerror(nullptr));
    }

    Wav16Quantizer quantizer(ditherMode, info.channels);
    const std::size_t channels = static_cast<std::size_t>(info.channels);
    std::vector<double> samples(static_cast<std::size_t>(WAV16_CHUNK_FRAMES) * channels);
    std::vector<std::int16_t> quantized(samples.size());
    for (;;) {
        const sf_count_t frames = sf_readf_double(reader.get(), samples.data(), WAV16_CHUNK_FRAMES);
        if (sf_error(reader.get()) != SF_ERR_NO_ERROR) throw wav16Failure(sf_strerror(reader.get()));
        if (frames <= 0) break;
        const std::size_t values = static_cast<std::size_t>(frames) * channels;
        quantizer.quantize(std::span(samples.data(), values), std::span(quantized.data(), values));
        if (sf_writef_short(writer.get(), quantized.data(), frames) != frames) {
            if (sink.error != 0) target.throwFileError(sink.error, staging.path());
            throw wav16Failure(sf_strerror(writer.get()));
        }
    }
    // Closing writes the final header sizes.
    const int closed = sf_close(writer.release());
    if (sink.error != 0) target.throwFileError(sink.error, staging.path());
    if (closed != 0) throw wav16Failure(sf_error_number(closed));
    staging.close();
    placeExportFile(staging.path(), target);
    staging.placed();
    target.keep();
}

}  // namespace velmar::exporting
