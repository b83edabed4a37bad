#include <string>

#include "cli/handlers.h"
#include "cli/print_document.h"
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
    // Streamed block by block: an hour-long song needs no more memory than a short one.
    const int rate =
        io::copy_audio(input, output, io::SampleFormat::PCM_24, io::FileType::FLAC, INVALID_SAMPLES_MESSAGE);

    text::Json document = text::Json::object();
    document["output"] = output;
    document["format"] = "flac";
    document["sample_rate"] = rate;
    document["channels"] = 2;
    print_document("encode", document);
}

}  // namespace velmar::cli
