#include "commands/stem_sum_command.h"

#include <string>

#include "core/engine_error.h"
#include "io/audio_file.h"
#include "render/stems.h"

namespace velmar::master {
namespace {

// Below this every sample counts as silence.
constexpr double SILENCE_LEVEL = 1e-9;

}  // namespace

text::Json run_stem_sum(const text::Json& record) {
    const std::string output = record.at("output").get<std::string>();
    const text::Json specs = parse_stem_specs(record.at("stems_json").get<std::string>());
    LoadedStems loaded = load_stems(specs);
    const SummedStems summed = sum_stems(loaded.stems, loaded.sample_rate);

    if (summed.audio.empty() || !(summed.summed_peak > SILENCE_LEVEL)) {
        bool every_stem_silent = true;
        for (const Stem& stem : loaded.stems) every_stem_silent = every_stem_silent && !(stem.loaded_peak > SILENCE_LEVEL);
        const std::string detail =
            every_stem_silent ? "Every selected stem is silent" : "The selected stems sum to silence";
        throw value_error(detail + STEM_SILENCE_ADVICE);
    }
    io::save_audio(output, summed.audio, loaded.sample_rate, io::SampleFormat::FLOAT);

    text::Json document = stem_report(loaded.report, summed.report);
    document["output"] = output;
    return document;
}

}  // namespace velmar::master
