#pragma once
// Decoding an input that velmar-engine cannot read itself into a temporary 32-bit float WAV
// at the input's own sample rate and channel count.
//
// libsndfile reads what it knows; any other format goes through the `ffmpeg` program,
// started like every other child (argument vector, cleaned environment, input only as a
// local file, never as a URL or protocol). The output is a new file in the application's
// private temporary folder; on every failure, cancellation included, it is removed.
#include <cstddef>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>

#include "bridge/private_temp_folder.h"

namespace velmar::bridge {

// A decode that failed; the message is "Could not decode audio: " + text.
class AudioDecodeError : public std::exception {
public:
    static AudioDecodeError failed(std::string text) { return AudioDecodeError(std::move(text)); }
    const std::string& text() const noexcept { return text_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    explicit AudioDecodeError(std::string text) : text_(std::move(text)), message_("Could not decode audio: " + text_) {}
    std::string text_;
    std::string message_;
};

// The caller cancelled the operation (its stop token was requested).
class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

namespace AudioDecode {

// Frames copied per chunk, so memory use does not grow with the song.
inline constexpr std::size_t TRANSFER_FRAMES = 262144;

// Decodes `input` into a new "velmar_decode_<UUID>.wav" in `folder` and returns its path; the
// file then belongs to the caller. Throws InputFileError for a folder, FIFO, socket or device
// (which ffmpeg would wait on or read for ever), AudioDecodeError, or OperationCancelled when `stop`
// is requested (checked before every chunk and after the last; a running ffmpeg is ended).
std::string decodeToWAV(const std::string& input, const PrivateTempFolder& folder, std::stop_token stop = {});

// The `ffmpeg` program in an absolute folder of PATH (relative entries are never searched);
// none when there is none.
std::optional<std::string> decoderProgram();

}  // namespace AudioDecode

}  // namespace velmar::bridge
