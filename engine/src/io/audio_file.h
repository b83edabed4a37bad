#pragma once
// Reading and writing audio files. Reads always give two channels of 64-bit floats with
// non-finite samples replaced by 0 (and counted); formats libsndfile does not read natively go
// through the ffmpeg decoder. An input without frames or with a rate outside 8000..768000 Hz is
// refused (input_checks.h) before anything is sized from it. Writes go to a temporary file
// beside the destination and are renamed into place, so a failed or interrupted write never
// leaves a partial file or damages an existing one; only a regular file or a new name is ever
// replaced (output_target.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/audio_buffer.h"

namespace velmar::io {

struct LoadedAudio {
    AudioBuffer audio;  // always two channels
    int sample_rate = 0;
    // Two-channel samples (after the downmix) that were NaN or infinite in what was read from
    // the file and now read 0, for callers that must refuse such input rather than pass it on.
    std::size_t non_finite_samples = 0;
};

enum class SampleFormat { PCM_24, PCM_16, FLOAT };

// Container written by save_audio; absent = chosen from the path's extension.
enum class FileType { WAV, AIFF, FLAC, OGG };

// Lower-cased extension of the file name, dot included ("" when there is none; leading
// dots of the name do not count).
std::string audio_extension(const std::string& path);
bool is_native_extension(const std::string& extension);

// A window [start_frame, end_frame) is in force when end_frame > start_frame >= 0.
// Failures: LibsndfileError for what libsndfile cannot open or read (an MPEG stream behind a
// native name included); IsADirectoryError; the decoder's failures (decoder.h) for other names;
// ValueError when the file holds no frames or its rate is outside 8000..768000 Hz.
LoadedAudio load_audio(const std::string& path, std::int64_t start_frame = 0, std::int64_t end_frame = 0);

// Writes `audio` (at least one channel and one frame) through a temporary file renamed onto
// output_target(path). Failures: ValueError for an extension or sample format the container
// cannot take, for audio without channels or frames and for a destination that is not a
// regular file; the operating system's kind (PermissionError, FileNotFoundError,
// IsADirectoryError, ...) on `path`; LibsndfileError when libsndfile cannot write. The integer
// samples of a WAV file are converted in pieces on the piece pool (callable from any thread).
void save_audio(const std::string& path, const AudioBuffer& audio, int rate,
                SampleFormat subtype = SampleFormat::PCM_24,
                std::optional<FileType> file_type = std::nullopt);

class PendingAudioFile;

// A file save_audio has written and synced but not yet renamed into place: commit() does that
// (and syncs once more). Dropped uncommitted, the temporary file is removed and the destination
// stays as it was.
class WrittenAudio {
public:
    explicit WrittenAudio(std::unique_ptr<PendingAudioFile> file);
    WrittenAudio(WrittenAudio&&) noexcept;
    WrittenAudio& operator=(WrittenAudio&&) noexcept;
    ~WrittenAudio();

    // Failures: the operating system's kind on the path when the rename fails.
    void commit();

private:
    std::unique_ptr<PendingAudioFile> file_;
};

// save_audio's first step, so the samples can be written while other work runs and the file
// appear only once that work has succeeded. Failures as for save_audio. `off_pool`, when given,
// is called once as soon as the write queues no more work on the piece pool (its last pieces
// are queued, or it writes on this thread alone), so that the caller's own pieces, started
// then, queue behind the conversion's instead of ahead of them; it is not called when the
// write fails before that.
WrittenAudio write_audio_uncommitted(const std::string& path, const AudioBuffer& audio, int rate,
                                     SampleFormat subtype = SampleFormat::PCM_24,
                                     std::optional<FileType> file_type = std::nullopt,
                                     const std::function<void()>& off_pool = {});

// Copies the audio of `input`, read as load_audio reads it (two channels), into `output` as
// `file_type` with `subtype`, block by block, so memory stays bounded whatever the length, and
// returns the input's rate. The copy is written as save_audio writes, and committed only once
// the whole input has been read. A non-finite sample in the input fails with ValueError
// `non_finite_message` and leaves `output` as it was. Other failures: those of load_audio and
// save_audio.
int copy_audio(const std::string& input, const std::string& output, SampleFormat subtype, FileType file_type,
               const std::string& non_finite_message);

// The frames and rate the header of a file libsndfile reads states, frames limited as the
// loader sizes its buffer (what a file of this size can hold); nullopt when the name is not a
// native audio name or the file cannot be opened (loading it reports why).
struct StatedLength {
    std::int64_t frames = 0;
    int rate_hz = 0;
};
std::optional<StatedLength> stated_length(const std::string& path);

// check_master_fits_in_memory (input_checks.h) on the stated length of `path` and this
// machine's memory; a file whose length cannot be told from its header passes.
void check_song_fits_master(const std::string& path);

AudioBuffer downmix_stereo(const AudioBuffer& audio);

AudioBuffer trim_audio(const AudioBuffer& audio, int rate, double trim_start = 0.0, double trim_end = 0.0);

// The frames [first, end) that trim_audio keeps of `frames` frames (at least one frame of a
// non-empty song); both 0 for an empty song.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
};
FrameRange trimmed_range(std::int64_t frames, int rate, double trim_start, double trim_end);

// trim_audio's result in `audio` itself, replaced one channel at a time, so that at most one
// channel more than the song is held while it is cut (trim_audio holds a whole second copy).
void trim_audio_in_place(AudioBuffer& audio, int rate, double trim_start, double trim_end);

// One audio file kept open so that any range of its frames can be read again later, with the
// very samples load_audio gives for those frames: for files whose every range decodes exactly
// as the whole file does (PCM and floating-point WAV, AIFF, W64, RF64 and FLAC, read by
// libsndfile). A caller can then let a long decoded song go and read back only the passages
// it still needs. The file stays open, so a file renamed over it meanwhile changes nothing.
// Reads may come from any thread, one at a time.
class AudioRangeReader {
public:
    // nullptr when `path` is not such a file (other formats, or one libsndfile cannot open:
    // load_audio then reports why). Never throws for those.
    static std::unique_ptr<AudioRangeReader> open(const std::string& path);
    ~AudioRangeReader();
    AudioRangeReader(const AudioRangeReader&) = delete;
    AudioRangeReader& operator=(const AudioRangeReader&) = delete;

    // The whole file, exactly as load_audio(path) reads it, with its failures.
    LoadedAudio read_all();
    // Frames [first, end) (0 <= first < end; end 0 reads to the end of the file), as
    // load_audio(path, first, end) reads them.
    LoadedAudio read(std::int64_t first, std::int64_t end);
    // The frames read_all would give and the rate, found by decoding the file once without
    // keeping it; read_all's failures.
    struct Length {
        std::int64_t frames = 0;
        int sample_rate = 0;
    };
    Length length();
    // The frames the header announces and the rate, without decoding; nullopt when the header
    // announces none or more than a file of this size can hold (the loader's limit).
    std::optional<Length> stated_length() const;

private:
    struct Input;
    AudioRangeReader(std::string path, std::unique_ptr<Input> input);
    std::string path_;
    std::unique_ptr<Input> input_;
    std::mutex mutex_;
};

// Frames that trims of trim_start and trim_end seconds leave of `frames` frames at `rate`, before
// trim_audio's rule that a selection keeps at least one frame: frames minus the whole parts of
// both trims (negative and NaN trims count as 0), never below 0.
std::int64_t selected_frames(std::int64_t frames, int rate, double trim_start, double trim_end);

LoadedAudio load_audio_trimmed(const std::string& path, double trim_start = 0.0, double trim_end = 0.0);

}  // namespace velmar::io
