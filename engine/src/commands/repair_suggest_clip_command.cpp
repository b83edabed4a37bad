#include "commands/repair_suggest_clip_command.h"

#include "commands/time_region.h"
#include "io/audio_file.h"
#include "restore/clip_threshold.h"

namespace velmar::master {

RepairSuggestClipSettings repair_suggest_clip_settings_from_record(const text::Json& record) {
    RepairSuggestClipSettings settings;
    settings.input = record.at("input").get<std::string>();
    settings.start_sec = record.at("start").get<double>();
    settings.end_sec = record.at("end").get<double>();
    return settings;
}

text::Json clip_suggestion_document(const AudioBuffer& audio, int rate, double start_sec, double end_sec) {
    const TimeRegion region = time_region(start_sec, end_sec, rate, audio.frames());
    const restore::ClipThreshold clip = restore::analyze_clip_threshold(audio, region.first, region.last);
    text::Json document = text::Json::object();
    document["clip_threshold_db"] = clip.clip_threshold_db;
    document["clipping_detected"] = clip.clipping_detected;
    document["candidate_samples"] = clip.candidate_samples;
    document["candidate_percent"] = clip.candidate_percent;
    document["start_sec"] = region.start_frame / rate;
    document["end_sec"] = region.end_frame / rate;
    return document;
}

text::Json run_repair_suggest_clip(const RepairSuggestClipSettings& settings) {
    const io::LoadedAudio loaded = io::load_audio(settings.input);
    return clip_suggestion_document(loaded.audio, loaded.sample_rate, settings.start_sec, settings.end_sec);
}

}  // namespace velmar::master
