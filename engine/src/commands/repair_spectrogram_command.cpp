#include "commands/repair_spectrogram_command.h"

#include <algorithm>
#include <cmath>

#include "commands/restore_input.h"
#include "restore/repair_spectrogram.h"
#include "text/base64.h"

namespace velmar::master {
namespace {

// floor(seconds x rate) limited to 0..frames (NaN counts as 0).
std::size_t frames_at(double seconds, int rate, std::size_t frames) {
    const double position = std::floor(seconds * static_cast<double>(rate));
    if (!(position > 0.0)) return 0;
    if (position >= static_cast<double>(frames)) return frames;
    return static_cast<std::size_t>(position);
}

}  // namespace

SpectrogramSettings spectrogram_settings_from_record(const text::Json& record) {
    SpectrogramSettings settings;
    settings.start_sec = record.at("start").get<double>();
    settings.end_sec = record.at("end").get<double>();
    settings.n_freq = record.at("n_freq").get<std::int64_t>();
    settings.n_time = record.at("n_time").get<std::int64_t>();
    return settings;
}

RegionFrames spectrogram_region(const SpectrogramSettings& settings, std::size_t frames, int rate) {
    const std::size_t start = frames_at(std::max(0.0, settings.start_sec), rate, frames);
    const std::size_t end = settings.end_sec > 0.0 ? frames_at(settings.end_sec, rate, frames) : frames;
    const RegionFrames region{start, std::max(start, std::min(frames, end))};
    if (region.end <= region.start) return {0, frames};
    return region;
}

text::Json spectrogram_document(const AudioBuffer& audio, int rate, const SpectrogramSettings& settings) {
    const RegionFrames region = spectrogram_region(settings, audio.frames(), rate);
    const restore::SpectrogramGrid grid = restore::region_spectrogram(
        audio, region.start, region.end - region.start, rate, settings.n_freq, settings.n_time);
    const double fs = static_cast<double>(rate);
    text::Json document = text::Json::object();
    document["n_freq"] = static_cast<std::int64_t>(grid.n_freq);
    document["n_time"] = static_cast<std::int64_t>(grid.n_time);
    document["f_min"] = restore::SPECTROGRAM_F_MIN_HZ;
    document["f_max"] = fs / 2.0;
    document["min_db"] = grid.min_db;
    document["max_db"] = grid.max_db;
    document["sample_rate"] = rate;
    document["start_sec"] = static_cast<double>(region.start) / fs;
    document["end_sec"] = static_cast<double>(region.end) / fs;
    document["data"] = text::base64_encode(grid.levels);
    return document;
}

text::Json run_repair_spectrogram(const text::Json& record) {
    const SpectrogramSettings settings = spectrogram_settings_from_record(record);
    // Sizes are checked before the file is decoded, so a bad request fails at once.
    static_cast<void>(restore::spectrogram_rows(settings.n_freq));
    static_cast<void>(restore::spectrogram_columns(settings.n_time));
    const io::LoadedAudio loaded = load_restore_input(input_path(record));
    return spectrogram_document(loaded.audio, loaded.sample_rate, settings);
}

}  // namespace velmar::master
