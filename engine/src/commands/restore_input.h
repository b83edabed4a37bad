#pragma once
// How the restoration diagnostics read their INPUT: the whole file through the engine's
// loader (two channels, non-finite samples set to 0), refused when it holds no frame.
#include <string>

#include "io/audio_file.h"
#include "text/json_text.h"

namespace velmar::master {

// load_audio of `path`; ValueError restore::NO_AUDIO_FRAMES_MESSAGE when it has no frames.
io::LoadedAudio load_restore_input(const std::string& path);

// The `input` field of an option record.
std::string input_path(const text::Json& record);

}  // namespace velmar::master
