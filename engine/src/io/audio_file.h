#pragma once
// Reading and writing audio files. Reads always give two channels of 64-bit floats with
// non-finite samples replaced by 0; formats libsndfile does not read natively go through
// the ffmpeg decoder. Writes go to a temporary file beside the destination and are renamed
// into place, so a failed write never leaves a partial file or damages an existing one.
#include <cstdint>
#include <optional>
#include <string>

#include "core/audio_buffer.h"

namespace velmar::io {

struct LoadedAudio {
    AudioBuffer audio;  // always two channels
    int sample_rate = 0;
};

enum class SampleFormat { PCM_24, PCM_16, FLOAT };

// Container written by save_audio; absent = chosen from the path's extension.
enum class FileType { WAV, AIFF, FLAC, OGG };

// Lower-cased extension of the file name, dot included ("" when there is none; leading
// dots of the name do not count).
std::string audio_extension(const std::string& path);
bool is_native_extension(const std::string& extension);

// A window [start_frame, end_frame) is in force when end_frame > start_frame >= 0.
LoadedAudio load_audio(const std::string& path, std::int64_t start_frame = 0, std::int64_t end_frame = 0);

void save_audio(const std::string& path, const AudioBuffer& audio, int rate,
                SampleFormat subtype = SampleFormat::PCM_24,
                std::optional<FileType> file_type = std::nullopt);

AudioBuffer downmix_stereo(const AudioBuffer& audio);

AudioBuffer trim_audio(const AudioBuffer& audio, int rate, double trim_start = 0.0, double trim_end = 0.0);

LoadedAudio load_audio_trimmed(const std::string& path, double trim_start = 0.0, double trim_end = 0.0);

}  // namespace velmar::io
