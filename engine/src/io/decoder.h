#pragma once
// The external decoder: the `ffmpeg` program, found through PATH and started with an argument
// vector (never a shell), standard input from /dev/null and its own output discarded. It turns
// any input it understands into a 32-bit float WAV at the input's own rate and channel count.
#include <string>
#include <vector>

#include "io/temp_file.h"

namespace velmar::io {

// The decoder's full command line, program name first:
// ffmpeg -y -v error -i <input> -acodec pcm_f32le <output>.
std::vector<std::string> decoder_command(const std::string& input, const std::string& output);

// Runs the decoder from `input` to `output` and waits for it to end.
// Failures: "FileNotFoundError" "[Errno 2] No such file or directory: 'ffmpeg'" when the
// program is not on PATH (other start failures: the operating system's kind);
// "CalledProcessError" "Command '[...]' returned non-zero exit status N." on a non-zero exit,
// "Command '[...]' died with <Signals.SIGKILL: 9>." when a signal ended it.
void run_decoder(const std::string& input, const std::string& output);

// Decodes `input` into a new uniquely named "velmar_*.wav" in the temporary folder
// (see temp_folder()). The returned file is removed when it goes out of scope; on failure it
// has already been removed.
TempFile decode_to_temp_wav(const std::string& input);

}  // namespace velmar::io
