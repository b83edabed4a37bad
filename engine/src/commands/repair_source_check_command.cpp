#include "commands/repair_source_check_command.h"

#include "commands/restore_input.h"
#include "restore/source_check.h"

namespace velmar::master {

text::Json source_check_document(const AudioBuffer& audio, int rate) {
    const restore::SourceQuality quality = restore::analyze_source_quality(audio, rate);
    text::Json document = text::Json::object();
    document["spectral_cutoff_hz"] = quality.spectral_cutoff_hz;
    document["spectral_cliff_db"] = quality.spectral_cliff_db;
    document["lossy_source_likely"] = quality.lossy_source_likely;
    document["clipped_samples"] = quality.clipped_samples;
    document["clipped_percent"] = quality.clipped_percent;
    document["true_peak_db"] = quality.true_peak_db;
    document["dc_offset"] = quality.dc_offset;
    document["sample_rate"] = quality.sample_rate;
    return document;
}

text::Json run_repair_source_check(const text::Json& record) {
    const io::LoadedAudio loaded = load_restore_input(input_path(record));
    return source_check_document(loaded.audio, loaded.sample_rate);
}

}  // namespace velmar::master
