#include "commands/restore_input.h"

#include "restore/audio_frames.h"

namespace velmar::master {

io::LoadedAudio load_restore_input(const std::string& path) {
    io::LoadedAudio loaded = io::load_audio(path);
    restore::require_audio_frames(loaded.audio);
    return loaded;
}

std::string input_path(const text::Json& record) { return record.at("input").get<std::string>(); }

}  // namespace velmar::master
