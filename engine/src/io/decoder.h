#pragma once
// The external decoder: the `ffmpeg` program, found through PATH and started with an argument
// vector (never a shell), standard input from /dev/null and its own output discarded. It turns
// any input it understands into a 32-bit float WAV at the input's own rate and channel count.
//
// Inputs reach it only as local files: the input must be an existing regular file, checked
// before the program starts, and is named as a "file:" URL of its absolute path with every
// protocol but "file" refused, so no name is ever read as a network address or a protocol
// ("http://...", "concat:a|b"). The child dies with the engine (it asks the kernel for SIGKILL
// when the engine's thread that started it ends) and is killed and reaped by the interrupt
// cleanup on SIGINT/SIGTERM/SIGHUP (interrupt_cleanup.h).
#include <string>
#include <vector>

#include "io/temp_file.h"

namespace velmar::io {

// The decoder's full command line, program name first:
// ffmpeg -y -v error -protocol_whitelist file -i <input_url> -acodec pcm_f32le <output>.
std::vector<std::string> decoder_command(const std::string& input_url, const std::string& output);

// "file:" + the absolute form of `path` (relative paths are taken from the current folder),
// once `path` is known to be a readable regular file. Failures: FileNotFoundError,
// PermissionError, IsADirectoryError as the operating system reports them on `path`;
// ValueError "Cannot read audio from '<path>': it is a FIFO, not a regular file." for devices,
// FIFOs and sockets.
std::string local_input_url(const std::string& path);

// Runs the decoder from `input` to `output` and waits for it to end.
// Failures: those of local_input_url; "FileNotFoundError" "[Errno 2] No such file or
// directory: 'ffmpeg'" when the program is not on PATH (other start failures: the operating
// system's kind); "CalledProcessError" "Command '[...]' returned non-zero exit status N." on a
// non-zero exit, "Command '[...]' died with <Signals.SIGKILL: 9>." when a signal ended it.
void run_decoder(const std::string& input, const std::string& output);

// Decodes `input` into a new uniquely named "velmar_<pid>-<start>_*.wav" in the temporary
// folder (see temp_folder() and TempFile::owned_in_temp_folder, which first removes such files
// that ended runs left). The returned file is removed when it goes out of scope; on failure it
// has already been removed. A decoded rate outside the supported range fails as
// check_sample_rate (input_checks.h) says, naming `input`.
TempFile decode_to_temp_wav(const std::string& input);

}  // namespace velmar::io
