#pragma once
// Block-wise reading of one sound file through libsndfile, for measurements that must keep
// their memory bounded whatever the file's length. Samples come back interleaved as 64-bit
// floats exactly as libsndfile decodes them: no channel folding and no replacement of
// non-finite values (callers that must refuse such samples can see them).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace velmar::io {

class SoundFileReader {
public:
    // Opens `path` for reading. Failures: IsADirectoryError for a folder, LibsndfileError
    // "Error opening '<path>': <libsndfile's text>" for anything libsndfile cannot open
    // (missing or unreadable files included, and MPEG audio, which is read only through the
    // decoder); ValueError for a rate outside 8000..768000 Hz (check_sample_rate).
    explicit SoundFileReader(const std::string& path);
    ~SoundFileReader();
    SoundFileReader(SoundFileReader&&) noexcept;
    SoundFileReader& operator=(SoundFileReader&&) noexcept;
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    int sample_rate() const { return sample_rate_; }
    int channels() const { return channels_; }
    // Frames the file's header states (0 when it states none).
    std::int64_t frames() const { return frames_; }
    // libsndfile's name of the stored sample format ("PCM_16", "PCM_24", "FLOAT", "VORBIS", ...);
    // nullopt for a format without such a name.
    std::optional<std::string> subtype_name() const;

    // Moves the read position to `frame` (0 .. frames()). Failure: LibsndfileError.
    void seek(std::int64_t frame);

    // Reads up to `frame_count` frames into `interleaved` (which must hold frame_count x
    // channels() values) and returns the frames read: fewer than asked only at the end of the
    // file's data. Failure: LibsndfileError when libsndfile reports a read error.
    std::size_t read(std::span<double> interleaved, std::size_t frame_count);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::string path_;
    int sample_rate_ = 0;
    int channels_ = 0;
    std::int64_t frames_ = 0;
    int format_ = 0;
};

}  // namespace velmar::io
