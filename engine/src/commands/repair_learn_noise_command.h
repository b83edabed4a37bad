#pragma once
// The repair-learn-noise road: the noise floor of a region, stored as a noise profile file.
// Runs on the calling thread; the caller prints the document (non-finite numbers written).
#include <string>

#include "core/audio_buffer.h"
#include "restore/noise_profile.h"
#include "text/json_text.h"

namespace velmar::master {

struct RepairLearnNoiseSettings {
    std::string input;
    std::string output;      // the profile file, created or replaced
    double start_sec = 0.0;  // finite
    double end_sec = 0.0;    // finite; 0 or less (or not after the start): the whole file
};

// From the option record (`input`, `output`, `start`, `end`).
RepairLearnNoiseSettings repair_learn_noise_settings_from_record(const text::Json& record);

// The profile of the region: floors estimated with a 2048-sample window over the region's frames
// (a region shorter than that, or beyond the end of the file, is padded with zeros), with the
// region's start and end in seconds.
restore::NoiseProfile learn_noise_profile(const AudioBuffer& audio, int rate, double start_sec, double end_sec);

// Decodes `input` (two channels), writes the profile to `output` and returns the result
// document: `output`, `sample_rate`, `bins` (the first floor's length; 0 when there is none).
text::Json run_repair_learn_noise(const RepairLearnNoiseSettings& settings);

}  // namespace velmar::master
