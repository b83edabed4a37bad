#include "commands/repair_analyze_alignment_command.h"

#include "commands/restore_input.h"
#include "restore/alignment.h"

namespace velmar::master {

text::Json alignment_document(const AudioBuffer& audio, int rate) {
    const restore::AlignmentReport report = restore::analyze_alignment(audio, rate);
    text::Json document = text::Json::object();
    document["stereo"] = report.stereo;
    document["correlation"] = report.correlation;
    document["polarity_inverted"] = report.polarity_inverted;
    document["delay_samples"] = report.delay_samples;
    document["delay_ms"] = report.delay_ms;
    document["correlation_if_fixed"] = report.correlation_if_fixed;
    document["correlation_gain"] = report.correlation_gain;
    document["peak_confidence"] = report.peak_confidence;
    return document;
}

text::Json run_repair_analyze_alignment(const text::Json& record) {
    const io::LoadedAudio loaded = load_restore_input(input_path(record));
    return alignment_document(loaded.audio, loaded.sample_rate);
}

}  // namespace velmar::master
