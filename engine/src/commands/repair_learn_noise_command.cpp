#include "commands/repair_learn_noise_command.h"

#include <algorithm>

#include "commands/time_region.h"
#include "io/audio_file.h"
#include "restore/noise_floor.h"

namespace velmar::master {

RepairLearnNoiseSettings repair_learn_noise_settings_from_record(const text::Json& record) {
    RepairLearnNoiseSettings settings;
    settings.input = record.at("input").get<std::string>();
    settings.output = record.at("output").get<std::string>();
    settings.start_sec = record.at("start").get<double>();
    settings.end_sec = record.at("end").get<double>();
    return settings;
}

restore::NoiseProfile learn_noise_profile(const AudioBuffer& audio, int rate, double start_sec, double end_sec) {
    const TimeRegion region = time_region(start_sec, end_sec, rate, audio.frames());
    restore::NoiseProfile profile;
    profile.sample_rate = rate;
    profile.n_fft = restore::NOISE_PROFILE_N_FFT;
    if (region.first == 0 && region.last == audio.frames()) {
        profile.floors = restore::estimate_noise_floor(audio, rate, restore::NOISE_PROFILE_N_FFT);
    } else {
        AudioBuffer stretch(audio.channel_count(), region.last - region.first);
        for (std::size_t c = 0; c < audio.channel_count(); ++c) {
            std::copy(audio[c].begin() + static_cast<std::ptrdiff_t>(region.first),
                      audio[c].begin() + static_cast<std::ptrdiff_t>(region.last), stretch[c].begin());
        }
        profile.floors = restore::estimate_noise_floor(stretch, rate, restore::NOISE_PROFILE_N_FFT);
    }
    profile.start_sec = region.start_frame / rate;
    profile.end_sec = region.end_frame / rate;
    return profile;
}

text::Json run_repair_learn_noise(const RepairLearnNoiseSettings& settings) {
    restore::NoiseProfile profile;
    {
        const io::LoadedAudio loaded = io::load_audio(settings.input);
        profile = learn_noise_profile(loaded.audio, loaded.sample_rate, settings.start_sec, settings.end_sec);
    }
    restore::write_noise_profile(settings.output, profile);
    text::Json document = text::Json::object();
    document["output"] = settings.output;
    document["sample_rate"] = profile.sample_rate;
    document["bins"] = static_cast<std::int64_t>(profile.floors.empty() ? 0 : profile.floors.front().size());
    return document;
}

}  // namespace velmar::master
