#include "bridge/audio_decode.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "bridge/child_environment.h"
#include "bridge/child_process.h"
#include "bridge/input_file_check.h"

namespace velmar::bridge {
namespace {

constexpr const char* DECODER_PROGRAM = "ffmpeg";
constexpr std::string_view OUTPUT_PREFIX = "velmar_decode_";
constexpr std::string_view OUTPUT_SUFFIX = ".wav";

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

void checkCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw OperationCancelled();
}

}  // namespace

std::optional<std::string> AudioDecode::decoderProgram() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        const std::string candidate = std::string(folder) + "/" + DECODER_PROGRAM;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

namespace {

// The last non-blank line of a program's error output.
std::string lastLine(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = text.rfind('\n', end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
        line.erase(line.begin(), std::find_if_not(line.begin(), line.end(), blank));
        line.erase(std::find_if_not(line.rbegin(), line.rend(), blank).base(), line.end());
        if (!line.empty()) return line;
        if (start == std::string::npos) break;
        end = start;
    }
    return {};
}

// Copies what libsndfile reads into the output, chunk by chunk, as 32-bit float WAV.
void copyWithSndfile(SNDFILE* input, const SF_INFO& info, const PrivateTempFile& output, const std::stop_token& stop) {
    SF_INFO outInfo{};
    outInfo.samplerate = info.samplerate;
    outInfo.channels = info.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SndfilePtr writer(sf_open_fd(output.fd(), SFM_WRITE, &outInfo, SF_FALSE));
    if (!writer) throw AudioDecodeError::failed(sf_strerror(nullptr));

    const std::size_t channels = static_cast<std::size_t>(info.channels);
    std::vector<float> buffer;
    try {
        buffer.resize(AudioDecode::TRANSFER_FRAMES * channels);
    } catch (const std::bad_alloc&) {
        throw AudioDecodeError::failed("could not allocate decode buffer");
    }
    sf_count_t position = 0;
    while (position < info.frames) {
        checkCancelled(stop);
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        const sf_count_t wanted = std::min<sf_count_t>(static_cast<sf_count_t>(AudioDecode::TRANSFER_FRAMES),
                                                       info.frames - position);
        const sf_count_t got = sf_readf_float(input, buffer.data(), wanted);
        if (sf_error(input) != SF_ERR_NO_ERROR) throw AudioDecodeError::failed(sf_strerror(input));
        if (got <= 0) throw AudioDecodeError::failed("the decoder stopped before the file ended");
        if (sf_writef_float(writer.get(), buffer.data(), got) != got) {
            throw AudioDecodeError::failed(sf_strerror(writer.get()));
        }
        position += got;
    }
    checkCancelled(stop);
    if (sf_close(writer.release()) != 0) throw AudioDecodeError::failed("could not finish the decoded file");
}

// Runs the decoder program from `input` into the (empty, exclusively created) output file.
void decodeWithProgram(const std::string& program, const std::string& input, const PrivateTempFile& output,
                       const PrivateTempFolder& folder, const std::stop_token& stop) {
    std::error_code error;
    const std::string absoluteInput = std::filesystem::absolute(input, error).string();
    if (error) throw AudioDecodeError::failed(error.message());

    ChildProcessSpec spec;
    spec.program = program;
    // "file:" keeps any name a local file: no protocol, no option, whatever it starts with.
    spec.arguments = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                      "-i", "file:" + absoluteInput,
                      "-map", "0:a:0", "-vn", "-sn", "-dn",
                      "-c:a", "pcm_f32le", "-f", "wav", "file:" + output.path()};
    spec.environment = childEnvironment(folder.path());
    spec.workingFolder = folder.path();
    spec.scheduling = SchedulingClass::utility;
    spec.standardOutput = ChildStream::nullDevice();
    spec.standardError = ChildStream::pipe();

    std::shared_ptr<ChildProcess> child;
    try {
        child = ChildProcess::start(spec);
    } catch (const std::system_error& startError) {
        throw AudioDecodeError::failed(startError.what());
    }
    std::stop_callback cancel(stop, [&child] { child->terminate(); });
    const std::string messages = child->readStandardErrorToEnd();
    const ExitStatus status = child->wait();
    checkCancelled(stop);
    if (status.success()) return;
    std::string reason = lastLine(messages);
    if (reason.empty()) {
        reason = status.signalled ? "ffmpeg was ended by signal " + std::to_string(status.code)
                                  : "ffmpeg exited with status " + std::to_string(status.code);
    }
    throw AudioDecodeError::failed(reason);
}

}  // namespace

std::string AudioDecode::decodeToWAV(const std::string& input, const PrivateTempFolder& folder, std::stop_token stop) {
    // The decoder program would wait on a FIFO, and read a device for ever.
    refuseSpecialFile(input);
    SF_INFO info{};
    std::string refusal;
    SndfilePtr reader(openInputSoundFile(input, info, &refusal));
    std::string readerError;
    if (!reader && !refusal.empty()) {
        // A folder or FIFO swapped in after the check above is refused as one; an input that
        // cannot be opened at all (missing, no permission) is no matter of format either.
        const auto problem = inputFileProblem(input);
        if (problem == InputFileProblem::folder || problem == InputFileProblem::notRegular) {
            throw InputFileError(*problem, input);
        }
        if (problem != InputFileProblem::empty) throw AudioDecodeError::failed(refusal);
        readerError = refusal;
    } else if (!reader) {
        readerError = sf_strerror(nullptr);
        if (sf_error(nullptr) == SF_ERR_SYSTEM) throw AudioDecodeError::failed(readerError);
    }
    checkCancelled(stop);

    PrivateTempFile output;
    try {
        output = folder.createFile(OUTPUT_PREFIX, OUTPUT_SUFFIX);
    } catch (const std::system_error& error) {
        throw AudioDecodeError::failed(error.what());
    }
    if (reader) {
        copyWithSndfile(reader.get(), info, output, stop);
    } else {
        const std::optional<std::string> program = AudioDecode::decoderProgram();
        if (!program) throw AudioDecodeError::failed(readerError);
        output.closeFd();
        decodeWithProgram(*program, input, output, folder, stop);
        // What the decoder wrote must be a WAV the engine can read.
        SF_INFO check{};
        SndfilePtr written(sf_open(output.path().c_str(), SFM_READ, &check));
        if (!written) throw AudioDecodeError::failed(sf_strerror(nullptr));
    }
    return output.keep();
}

}  // namespace velmar::bridge
