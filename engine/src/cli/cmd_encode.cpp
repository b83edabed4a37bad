#include <string>

#include "cli/handlers.h"
#include "cli/print_document.h"
#include "core/engine_error.h"
#include "io/audio_file.h"

namespace velmar::cli {

namespace {

// The words `verify-export` uses for the same fault.
constexpr const char* INVALID_SAMPLES_MESSAGE = "Export contains invalid audio samples.";

}  // namespace

// Re-encodes a finished render: any readable input (always decoded to two channels) written as
// a 24-bit PCM FLAC at the input's rate, whatever OUTPUT's extension says. An input holding NaN
// or infinite samples is refused: a delivery file would otherwise silently carry zeros there.
void cmd_encode(const text::Json& record) {
    const std::string input = record.at("input").get<std::string>();
    const std::string output = record.at("output").get<std::string>();
    const io::LoadedAudio loaded = io::load_audio(input);
    if (loaded.non_finite_samples > 0) throw value_error(INVALID_SAMPLES_MESSAGE);
    io::save_audio(output, loaded.audio, loaded.sample_rate, io::SampleFormat::PCM_24, io::FileType::FLAC);

    text::Json document = text::Json::object();
    document["output"] = output;
    document["format"] = "flac";
    document["sample_rate"] = loaded.sample_rate;
    document["channels"] = static_cast<int>(loaded.audio.channel_count());
    print_document("encode", document);
}

}  // namespace velmar::cli
