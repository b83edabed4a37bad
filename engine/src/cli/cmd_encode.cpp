#include <string>

#include "cli/handlers.h"
#include "cli/print_document.h"
#include "io/audio_file.h"

namespace velmar::cli {

// Re-encodes a finished render: any readable input (always decoded to two channels) written as
// a 24-bit PCM FLAC at the input's rate, whatever OUTPUT's extension says.
void cmd_encode(const text::Json& record) {
    const std::string input = record.at("input").get<std::string>();
    const std::string output = record.at("output").get<std::string>();
    const io::LoadedAudio loaded = io::load_audio(input);
    io::save_audio(output, loaded.audio, loaded.sample_rate, io::SampleFormat::PCM_24, io::FileType::FLAC);

    text::Json document = text::Json::object();
    document["output"] = output;
    document["format"] = "flac";
    document["sample_rate"] = loaded.sample_rate;
    document["channels"] = static_cast<int>(loaded.audio.channel_count());
    print_document("encode", document);
}

}  // namespace velmar::cli
