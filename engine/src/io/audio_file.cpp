#include "io/audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "core/engine_error.h"
#include "core/memory_policy.h"
#include "core/worker_pool.h"
#include "io/decoder.h"
#include "io/input_checks.h"
#include "io/os_error.h"
#include "io/output_target.h"
#include "io/temp_file.h"

namespace velmar::io {

namespace {

// Frames per libsndfile call: large enough to amortise the call, small enough (1 MB for
// stereo doubles) to stay in cache while it is deinterleaved.
constexpr std::size_t BLOCK_FRAMES = 65536;

// Frames per byte of the file beyond which the header's frame count is not trusted for sizing:
// far above what any real encoding reaches for music (16-bit PCM holds 1/4 stereo frame per
// byte, lossless and lossy codecs some frames per byte), yet a damaged or hostile header that
// announces billions of frames in a small file can no longer make the loader reserve them all.
constexpr std::int64_t TRUSTED_FRAMES_PER_BYTE = 64;

// Surround-to-stereo weight of the centre and rear channels (-3 dB).
constexpr double DOWNMIX_GAIN = 0.70710678118654752440;  // 1 / sqrt(2)

struct SndFileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

EngineError libsndfile_error(const char* action, const std::string& path, const char* text) {
    return EngineError("LibsndfileError", std::string("Error ") + action + " " + quoted(path) + ": " +
                                              one_line(text != nullptr ? text : ""));
}

// A folder stands where a file is expected: reported before any library sees the path.
void refuse_directory(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw os_error(EISDIR, path);
}

struct OpenedInput {
    SndFilePtr file;
    SF_INFO info{};
    std::int64_t file_bytes = 0;  // the file's size when it opened
};

// Opens `path` with libsndfile; `name` is the file the user gave (the input a decoded copy
// came from), named by the checks on rate and length.
OpenedInput open_native(const std::string& path, const std::string& name) {
    check_path_text(path);
    refuse_directory(path);
    OpenedInput input;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &input.info);
    if (file == nullptr) throw libsndfile_error("opening", path, sf_strerror(nullptr));
    input.file.reset(file);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) input.file_bytes = static_cast<std::int64_t>(info.st_size);
    // The native road reads WAV, AIFF, FLAC and OGG. Compressed MPEG audio behind a native
    // name is refused as an unrecognised format, as it is not retried through the decoder.
    if ((input.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        throw libsndfile_error("opening", path, sf_error_number(SF_ERR_UNRECOGNISED_FORMAT));
    if (input.info.channels < 1 || input.info.samplerate < 1)
        throw libsndfile_error("opening", path, sf_error_number(SF_ERR_MALFORMED_FILE));
    check_sample_rate(input.info.samplerate, name);
    check_has_frames(input.info.frames, name);
    return input;
}

// left/right[i] from `channel_count` channels whose frame i sits at channels[k][i * stride]
// (stride 1 for planar buffers, the channel count for interleaved blocks). The terms are added
// in one fixed order, so planar and interleaved inputs give identical results.
void downmix_into(const double* const* channels, std::size_t channel_count, std::size_t stride,
                  std::size_t frames, double* left, double* right) {
    const double* c0 = channels[0];
    const double* c1 = channels[1];
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = c0[i * stride];
        right[i] = c1[i * stride];
    }
    if (channel_count >= 3) {
        const double* centre = channels[2];
        for (std::size_t i = 0; i < frames; ++i) {
            const double v = DOWNMIX_GAIN * centre[i * stride];
            left[i] += v;
            right[i] += v;
        }
    }
    if (channel_count >= 4) {
        const double* lfe = channels[3];
        for (std::size_t i = 0; i < frames; ++i) {
            const double v = 0.5 * lfe[i * stride];
            left[i] += v;
            right[i] += v;
        }
    }
    for (std::size_t k = 4; k < channel_count; ++k) {
        const double* source = channels[k];
        double* target = ((k - 4) % 2 == 0) ? left : right;
        for (std::size_t i = 0; i < frames; ++i) target[i] += DOWNMIX_GAIN * source[i * stride];
    }
}

inline double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// v, or 0 when it is not finite; `replaced` counts the replacements.
inline double finite_or_zero(double v, std::size_t& replaced) {
    const bool finite = std::isfinite(v);
    replaced += finite ? 0 : 1;
    return finite ? v : 0.0;
}

// Folds `got` interleaved frames of `block` (whose channel k starts at channel_starts[k]) to
// two channels with non-finite samples replaced by 0; `replaced` counts the replacements.
void fold_block(const double* block, const std::vector<const double*>& channel_starts, std::size_t got,
                double* left, double* right, std::size_t& replaced) {
    const std::size_t channel_count = channel_starts.size();
    if (channel_count == 1) {
        // A replaced mono sample counts on both sides it is copied to.
        std::size_t mono_replaced = 0;
        for (std::size_t i = 0; i < got; ++i) left[i] = right[i] = finite_or_zero(block[i], mono_replaced);
        replaced += 2 * mono_replaced;
    } else if (channel_count == 2) {
        for (std::size_t i = 0; i < got; ++i) {
            left[i] = finite_or_zero(block[2 * i], replaced);
            right[i] = finite_or_zero(block[2 * i + 1], replaced);
        }
    } else {
        downmix_into(channel_starts.data(), channel_count, channel_count, got, left, right);
        for (std::size_t i = 0; i < got; ++i) {
            left[i] = finite_or_zero(left[i], replaced);
            right[i] = finite_or_zero(right[i], replaced);
        }
    }
}

// Frames [start_frame, end_frame) of an open file (the whole file without a window), as two
// channels with non-finite samples replaced by 0. `name` as for open_native.
LoadedAudio read_native(OpenedInput& input, const std::string& path, const std::string& name,
                        std::int64_t start_frame, std::int64_t end_frame) {
    const bool windowed = end_frame > start_frame && start_frame >= 0;
    const std::int64_t total = std::max<std::int64_t>(input.info.frames, 0);
    std::int64_t lo = 0;
    std::int64_t hi = total;
    if (windowed) {
        lo = std::clamp<std::int64_t>(start_frame, 0, total);
        hi = std::clamp<std::int64_t>(end_frame, lo, total);
    }
    const auto count = static_cast<std::size_t>(hi - lo);
    const auto channel_count = static_cast<std::size_t>(input.info.channels);

    // The buffer is sized from the header only when the file is large enough to hold that many
    // frames; otherwise it grows with what is actually decoded (see TRUSTED_FRAMES_PER_BYTE).
    const std::int64_t trusted = input.file_bytes > std::numeric_limits<std::int64_t>::max() / TRUSTED_FRAMES_PER_BYTE
                                     ? std::numeric_limits<std::int64_t>::max()
                                     : input.file_bytes * TRUSTED_FRAMES_PER_BYTE;
    const std::size_t planned = std::min(count, static_cast<std::size_t>(std::max<std::int64_t>(trusted, 0)));
    // The song's memory is reserved, not zeroed: each block grows the channels by what it
    // decoded, so a page is first touched while its block is still in the cache, and memory the
    // decoder overwrites is never written twice.
    LoadedAudio result{AudioBuffer(2, 0), input.info.samplerate, 0};
    result.audio[0].reserve(planned);
    result.audio[1].reserve(planned);
    // The decoder fills the song on one thread; its fresh pages are mapped beforehand by all.
    map_for_writing(result.audio[0].data(), planned * sizeof(double));
    map_for_writing(result.audio[1].data(), planned * sizeof(double));
    std::size_t& replaced = result.non_finite_samples;
    if (count == 0) return result;
    if (lo > 0 && sf_seek(input.file.get(), lo, SEEK_SET) < 0)
        throw libsndfile_error("reading", path, sf_strerror(input.file.get()));

    std::vector<double> block(std::min(count, BLOCK_FRAMES) * channel_count);
    std::vector<const double*> channel_starts(channel_count);
    for (std::size_t k = 0; k < channel_count; ++k) channel_starts[k] = block.data() + k;

    std::size_t done = 0;
    while (done < count) {
        const std::size_t want = std::min(BLOCK_FRAMES, count - done);
        const sf_count_t got_frames =
            sf_readf_double(input.file.get(), block.data(), static_cast<sf_count_t>(want));
        if (got_frames <= 0) break;
        const auto got = static_cast<std::size_t>(got_frames);
        if (done + got > result.audio[0].capacity()) {
            // Decoded audio beyond the planned size: grow geometrically, never past the header's count.
            const std::size_t grown = std::min(count, std::max(done + got, 2 * result.audio[0].capacity()));
            result.audio[0].reserve(grown);
            result.audio[1].reserve(grown);
        }
        result.audio[0].resize(done + got);
        result.audio[1].resize(done + got);
        fold_block(block.data(), channel_starts, got, result.audio[0].data() + done, result.audio[1].data() + done,
                   replaced);
        done += got;
    }
    if (sf_error(input.file.get()) != SF_ERR_NO_ERROR)
        throw libsndfile_error("reading", path, sf_strerror(input.file.get()));
    // A header that announces frames the file does not hold, down to none, is an empty input;
    // a file that held fewer frames than its header announced keeps what was there.
    if (!windowed) check_has_frames(static_cast<std::int64_t>(done), name);
    return result;
}

// Whole part of seconds x rate for a trim (negative and NaN count as 0), limited to `limit`
// before converting so that no value overflows.
std::int64_t trim_frames(double seconds, int rate, std::int64_t limit) {
    const double frames = (seconds > 0.0 ? seconds : 0.0) * static_cast<double>(rate);
    if (!(frames > 0.0)) return 0;
    if (frames >= static_cast<double>(limit)) return limit;
    return static_cast<std::int64_t>(frames);
}

std::optional<FileType> file_type_for_extension(const std::string& extension) {
    if (extension == ".wav") return FileType::WAV;
    if (extension == ".aif" || extension == ".aiff") return FileType::AIFF;
    if (extension == ".flac") return FileType::FLAC;
    if (extension == ".ogg") return FileType::OGG;
    return std::nullopt;
}

int major_format(FileType type) {
    switch (type) {
        case FileType::WAV: return SF_FORMAT_WAV;
        case FileType::AIFF: return SF_FORMAT_AIFF;
        case FileType::FLAC: return SF_FORMAT_FLAC;
        case FileType::OGG: return SF_FORMAT_OGG;
    }
    return SF_FORMAT_WAV;
}

const char* file_type_name(FileType type) {
    switch (type) {
        case FileType::WAV: return "WAV";
        case FileType::AIFF: return "AIFF";
        case FileType::FLAC: return "FLAC";
        case FileType::OGG: return "OGG";
    }
    return "WAV";
}

int subtype_format(SampleFormat subtype) {
    switch (subtype) {
        case SampleFormat::PCM_24: return SF_FORMAT_PCM_24;
        case SampleFormat::PCM_16: return SF_FORMAT_PCM_16;
        case SampleFormat::FLOAT: return SF_FORMAT_FLOAT;
    }
    return SF_FORMAT_PCM_24;
}

const char* subtype_name(SampleFormat subtype) {
    switch (subtype) {
        case SampleFormat::PCM_24: return "PCM_24";
        case SampleFormat::PCM_16: return "PCM_16";
        case SampleFormat::FLOAT: return "FLOAT";
    }
    return "PCM_24";
}

// Frames one task converts to a file's samples, and frames written to the file at a time
// (PCM_24 stereo: 192 KiB and 3 MiB of bytes).
constexpr std::size_t CONVERT_PIECE_FRAMES = std::size_t{1} << 15;
constexpr std::size_t CONVERT_BATCH_FRAMES = std::size_t{1} << 19;

// A headerless file in memory: libsndfile writes into a fixed span through its virtual I/O.
struct MemorySink {
    unsigned char* data = nullptr;
    sf_count_t capacity = 0;
    sf_count_t position = 0;
    sf_count_t length = 0;
};

sf_count_t memory_sink_length(void* user) { return static_cast<MemorySink*>(user)->length; }

sf_count_t memory_sink_seek(sf_count_t offset, int whence, void* user) {
    MemorySink& sink = *static_cast<MemorySink*>(user);
    const sf_count_t base = whence == SEEK_CUR ? sink.position : whence == SEEK_END ? sink.length : 0;
    const sf_count_t target = base + offset;
    if (target < 0 || target > sink.capacity) return -1;
    sink.position = target;
    return target;
}

sf_count_t memory_sink_read(void*, sf_count_t, void*) { return 0; }

sf_count_t memory_sink_write(const void* bytes, sf_count_t count, void* user) {
    MemorySink& sink = *static_cast<MemorySink*>(user);
    const sf_count_t taken = std::min(count, sink.capacity - sink.position);
    if (taken <= 0) return 0;
    std::memcpy(sink.data + sink.position, bytes, static_cast<std::size_t>(taken));
    sink.position += taken;
    sink.length = std::max(sink.length, sink.position);
    return taken;
}

sf_count_t memory_sink_tell(void* user) { return static_cast<MemorySink*>(user)->position; }

// Frames [begin, end) of `audio` (non-finite samples as 0) as the interleaved samples of a
// headerless file of `raw_format`, into `out`, which holds exactly that many bytes. libsndfile
// converts them itself, as it would in a whole-file write: its integer conversion (clipped,
// rounded to nearest) reads each sample alone, so a piece's bytes never depend on the others.
void convert_piece(const AudioBuffer& audio, std::size_t begin, std::size_t end, int rate, int raw_format,
                   unsigned char* out, std::size_t out_bytes, const std::string& path) {
    const std::size_t channel_count = audio.channel_count();
    const std::size_t count = end - begin;
    std::vector<double> interleaved(count * channel_count);
    for (std::size_t c = 0; c < channel_count; ++c) {
        const double* source = audio[c].data() + begin;
        for (std::size_t i = 0; i < count; ++i) interleaved[i * channel_count + c] = finite_or_zero(source[i]);
    }
    MemorySink sink{out, static_cast<sf_count_t>(out_bytes)};
    SF_VIRTUAL_IO io{memory_sink_length, memory_sink_seek, memory_sink_read, memory_sink_write, memory_sink_tell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channel_count);
    info.format = raw_format;
    const SndFilePtr file(sf_open_virtual(&io, SFM_WRITE, &info, &sink));
    if (!file) throw libsndfile_error("writing", path, sf_strerror(nullptr));
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (sf_writef_double(file.get(), interleaved.data(), static_cast<sf_count_t>(count)) !=
            static_cast<sf_count_t>(count) ||
        sink.length != static_cast<sf_count_t>(out_bytes))
        throw libsndfile_error("writing", path, sf_strerror(file.get()));
}

}  // namespace

// An audio file being written: the destination's format checked, then libsndfile writing a
// temporary file beside it, which commit() renames into place. Dropped without commit(), the
// temporary file is removed and the destination stays as it was.
class PendingAudioFile {
public:
    // `frames`: the length to be written, when known (a known length of 0 is refused here).
    PendingAudioFile(const std::string& path, std::size_t channels, std::optional<std::size_t> frames, int rate,
                     SampleFormat subtype, std::optional<FileType> file_type)
        : path_(path), info_(checked_format(path, channels, frames, rate, subtype, file_type)),
          temporary_(TempFile::beside(path)) {
        file_.reset(sf_open_fd(temporary_.fd(), SFM_WRITE, &info_, SF_FALSE));
        if (!file_) throw libsndfile_error("opening", path, sf_strerror(nullptr));
        if (subtype != SampleFormat::FLOAT) sf_command(file_.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }

    // Appends `frames` interleaved frames.
    void write(const double* interleaved, std::size_t frames) {
        if (sf_writef_double(file_.get(), interleaved, static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames))
            throw libsndfile_error("writing", path_, sf_strerror(file_.get()));
    }

    // The headerless format whose bytes are this file's sample data, when the container stores
    // libsndfile's converted samples as they are (WAV with integer PCM); nullopt otherwise
    // (FLAC and OGG encode them, and a float WAV carries a peak chunk read off the samples).
    std::optional<int> raw_sample_format() const {
        const int subtype = info_.format & SF_FORMAT_SUBMASK;
        if ((info_.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV ||
            (subtype != SF_FORMAT_PCM_16 && subtype != SF_FORMAT_PCM_24))
            return std::nullopt;
        return SF_FORMAT_RAW | subtype | SF_ENDIAN_LITTLE;
    }

    // Appends sample data converted already (whole frames of raw_sample_format) and starts
    // writing it back to the disk, so that the sync in finish() waits for the last batch only.
    // The write-back request is advice: a disk that fails it fails the sync too.
    void write_samples(const unsigned char* bytes, std::size_t count) {
        if (sf_write_raw(file_.get(), bytes, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
            throw libsndfile_error("writing", path_, sf_strerror(file_.get()));
        ::sync_file_range(temporary_.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }

    // Closes the sound file and syncs the temporary file's data to the disk.
    void finish() {
        const int closed = sf_close(file_.release());
        if (closed != SF_ERR_NO_ERROR) throw libsndfile_error("writing", path_, sf_error_number(closed));
        if (::fsync(temporary_.fd()) != 0) throw os_error(errno, path_);
    }

    // Renames the finished file into place (the rename syncs once more, which finds nothing left
    // to write after finish()).
    void commit() {
        if (file_) finish();
        temporary_.commit(path_);
    }

private:
    static SF_INFO checked_format(const std::string& path, std::size_t channels, std::optional<std::size_t> frames,
                                  int rate, SampleFormat subtype, std::optional<FileType> file_type) {
        static constexpr const char* WRITABLE_EXTENSIONS = "use .wav, .aif, .aiff, .flac or .ogg";
        if (!file_type) {
            const std::string extension = audio_extension(path);
            file_type = file_type_for_extension(extension);
            if (!file_type) {
                if (extension.empty())
                    throw value_error("Cannot tell which audio file type to write for " + quoted(path) +
                                      ": the name has no extension (" + WRITABLE_EXTENSIONS + ").");
                throw value_error("Cannot write audio files of type " + quoted(extension) + " (" + quoted(path) +
                                  "): " + WRITABLE_EXTENSIONS + ".");
            }
        }
        if (channels < 1) throw value_error("Cannot write audio without channels to " + quoted(path) + ".");
        // Some containers (FLAC) come out as an empty file that nothing can read.
        if (frames && *frames == 0) throw value_error("Cannot write audio without frames to " + quoted(path) + ".");
        if (rate < 1)
            throw value_error("Cannot write audio at a sample rate of " + std::to_string(rate) + " Hz to " +
                              quoted(path) + ".");

        SF_INFO info{};
        info.samplerate = rate;
        info.channels = static_cast<int>(channels);
        info.format = major_format(*file_type) | subtype_format(subtype);
        if (sf_format_check(&info) == SF_FALSE)
            throw value_error(std::string(file_type_name(*file_type)) + " files cannot hold " + subtype_name(subtype) +
                              " samples (" + quoted(path) + ").");

        const std::string target = output_target(path);
        if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0 && errno == EACCES)
            throw os_error(EACCES, path);
        return info;
    }

    std::string path_;
    SF_INFO info_;
    TempFile temporary_;
    SndFilePtr file_;
};

std::string audio_extension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < name_start) return "";
    // Leading dots of the name belong to the name (".wav" and "..wav" have no extension).
    const auto first_other = path.find_first_not_of('.', name_start);
    if (first_other == std::string::npos || dot < first_other) return "";
    std::string extension = path.substr(dot);
    for (auto& ch : extension)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return extension;
}

bool is_native_extension(const std::string& extension) {
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac" ||
           extension == ".ogg";
}

LoadedAudio load_audio(const std::string& path, std::int64_t start_frame, std::int64_t end_frame) {
    check_path_text(path);
    if (is_native_extension(audio_extension(path))) {
        OpenedInput input = open_native(path, path);
        return read_native(input, path, path, start_frame, end_frame);
    }
    refuse_directory(path);
    const TempFile decoded = decode_to_temp_wav(path);
    OpenedInput input = open_native(decoded.path(), path);
    return read_native(input, decoded.path(), path, start_frame, end_frame);
}

WrittenAudio::WrittenAudio(std::unique_ptr<PendingAudioFile> file) : file_(std::move(file)) {}
WrittenAudio::WrittenAudio(WrittenAudio&&) noexcept = default;
WrittenAudio& WrittenAudio::operator=(WrittenAudio&&) noexcept = default;
WrittenAudio::~WrittenAudio() = default;

void WrittenAudio::commit() {
    if (!file_) return;
    file_->commit();
    file_.reset();
}

WrittenAudio write_audio_uncommitted(const std::string& path, const AudioBuffer& audio, int rate, SampleFormat subtype,
                                     std::optional<FileType> file_type, const std::function<void()>& off_pool) {
    const std::size_t channel_count = audio.channel_count();
    const std::size_t frames = audio.frames();
    auto file = std::make_unique<PendingAudioFile>(path, channel_count, frames, rate, subtype, file_type);
    if (const std::optional<int> raw_format = file->raw_sample_format()) {
        // Converted on every processor a batch at a time, each batch written in one call, while
        // the next batch is converted (two batch buffers): the file is still written in order,
        // a batch per round, and a failure of either is raised once the round is over.
        const std::size_t frame_bytes = channel_count * (subtype == SampleFormat::PCM_24 ? 3 : 2);
        const std::size_t batches = (frames + CONVERT_BATCH_FRAMES - 1) / CONVERT_BATCH_FRAMES;
        std::array<std::vector<unsigned char>, 2> bytes;
        for (std::size_t b = 0; b < std::min<std::size_t>(2, batches); ++b) {
            bytes[b].resize(std::min(frames, CONVERT_BATCH_FRAMES) * frame_bytes);
        }
        const auto batch_frames = [&](std::size_t b) {
            return std::min(CONVERT_BATCH_FRAMES, frames - b * CONVERT_BATCH_FRAMES);
        };
        std::vector<std::function<void()>> tasks;
        for (std::size_t round = 0; round <= batches; ++round) {
            tasks.clear();
            if (round > 0) {
                tasks.emplace_back([&, b = round - 1] {
                    file->write_samples(bytes[b % 2].data(), batch_frames(b) * frame_bytes);
                });
            }
            // Every piece of the conversion is queued once the last batch's are: what the
            // caller queues from then on runs after them.
            if (off_pool && round + 1 == batches) tasks.emplace_back(off_pool);
            if (round < batches) {
                const std::size_t done = round * CONVERT_BATCH_FRAMES, count = batch_frames(round);
                unsigned char* out = bytes[round % 2].data();
                for (std::size_t begin = 0; begin < count; begin += CONVERT_PIECE_FRAMES) {
                    const std::size_t end = std::min(count, begin + CONVERT_PIECE_FRAMES);
                    tasks.emplace_back([&, done, begin, end, out] {
                        convert_piece(audio, done + begin, done + end, rate, *raw_format, out + begin * frame_bytes,
                                      (end - begin) * frame_bytes, path);
                    });
                }
            }
            if (tasks.size() == 1) {
                tasks.front()();
            } else {
                piece_pool().run_all(tasks);
            }
        }
        file->finish();
        return WrittenAudio(std::move(file));
    }
    // Encoded and written on this thread alone.
    if (off_pool) off_pool();
    std::vector<double> block(std::min(frames, BLOCK_FRAMES) * channel_count);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t count = std::min(BLOCK_FRAMES, frames - done);
        for (std::size_t c = 0; c < channel_count; ++c) {
            const double* source = audio[c].data() + done;
            for (std::size_t i = 0; i < count; ++i) block[i * channel_count + c] = finite_or_zero(source[i]);
        }
        file->write(block.data(), count);
        done += count;
    }
    file->finish();
    return WrittenAudio(std::move(file));
}

void save_audio(const std::string& path, const AudioBuffer& audio, int rate, SampleFormat subtype,
                std::optional<FileType> file_type) {
    write_audio_uncommitted(path, audio, rate, subtype, file_type).commit();
}

int copy_audio(const std::string& input, const std::string& output, SampleFormat subtype, FileType file_type,
               const std::string& non_finite_message) {
    // Both names are checked before the input is decoded or read.
    check_path_text(input);
    check_path_text(output);
    std::optional<TempFile> decoded;
    const bool native = is_native_extension(audio_extension(input));
    if (!native) {
        refuse_directory(input);
        decoded.emplace(decode_to_temp_wav(input));
    }
    const std::string& read_path = native ? input : decoded->path();
    OpenedInput source = open_native(read_path, input);
    const auto channel_count = static_cast<std::size_t>(source.info.channels);
    const int rate = source.info.samplerate;
    PendingAudioFile file(output, 2, std::nullopt, rate, subtype, file_type);

    std::vector<double> block(BLOCK_FRAMES * channel_count);
    std::vector<const double*> channel_starts(channel_count);
    for (std::size_t k = 0; k < channel_count; ++k) channel_starts[k] = block.data() + k;
    std::vector<double> left(BLOCK_FRAMES);
    std::vector<double> right(BLOCK_FRAMES);
    std::vector<double> stereo(2 * BLOCK_FRAMES);
    std::int64_t done = 0;
    while (true) {
        const sf_count_t got_frames =
            sf_readf_double(source.file.get(), block.data(), static_cast<sf_count_t>(BLOCK_FRAMES));
        if (got_frames <= 0) break;
        const auto got = static_cast<std::size_t>(got_frames);
        std::size_t replaced = 0;
        fold_block(block.data(), channel_starts, got, left.data(), right.data(), replaced);
        if (replaced > 0) throw value_error(non_finite_message);
        for (std::size_t i = 0; i < got; ++i) {
            stereo[2 * i] = left[i];
            stereo[2 * i + 1] = right[i];
        }
        file.write(stereo.data(), got);
        done += got_frames;
    }
    if (sf_error(source.file.get()) != SF_ERR_NO_ERROR)
        throw libsndfile_error("reading", read_path, sf_strerror(source.file.get()));
    check_has_frames(done, input);
    file.commit();
    return rate;
}

std::optional<StatedLength> stated_length(const std::string& path) {
    if (!is_native_extension(audio_extension(path)) || path.find('\0') != std::string::npos) return std::nullopt;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    SF_INFO info{};
    const SndFilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file || info.frames <= 0 || info.samplerate <= 0) return std::nullopt;
    const auto file_bytes = static_cast<std::int64_t>(status.st_size);
    const std::int64_t trusted = file_bytes > std::numeric_limits<std::int64_t>::max() / TRUSTED_FRAMES_PER_BYTE
                                     ? std::numeric_limits<std::int64_t>::max()
                                     : file_bytes * TRUSTED_FRAMES_PER_BYTE;
    return StatedLength{std::min<std::int64_t>(info.frames, trusted), info.samplerate};
}

void check_song_fits_master(const std::string& path) {
    if (const std::optional<StatedLength> length = stated_length(path))
        check_master_fits_in_memory(length->frames, length->rate_hz, path, machine_memory_bytes());
}

AudioBuffer downmix_stereo(const AudioBuffer& audio) {
    const std::size_t channel_count = audio.channel_count();
    if (channel_count == 0) return AudioBuffer(2, 0);
    if (channel_count == 1) {
        AudioBuffer out;
        out.channels = {audio[0], audio[0]};
        return out;
    }
    AudioBuffer out(2, audio.frames());
    std::vector<const double*> channels(channel_count);
    for (std::size_t k = 0; k < channel_count; ++k) channels[k] = audio[k].data();
    downmix_into(channels.data(), channel_count, 1, audio.frames(), out[0].data(), out[1].data());
    return out;
}

std::int64_t selected_frames(std::int64_t frames, int rate, double trim_start, double trim_end) {
    const std::int64_t n = std::max<std::int64_t>(frames, 0);
    const std::int64_t left = n - trim_frames(trim_start, rate, n);
    return std::max<std::int64_t>(0, left - trim_frames(trim_end, rate, n));
}

FrameRange trimmed_range(std::int64_t frames, int rate, double trim_start, double trim_end) {
    const std::int64_t n = std::max<std::int64_t>(frames, 0);
    if (n == 0) return {};
    const std::int64_t start = std::clamp<std::int64_t>(trim_frames(trim_start, rate, n), 0, n - 1);
    const std::int64_t end = std::clamp<std::int64_t>(n - trim_frames(trim_end, rate, n), start + 1, n);
    return {start, end};
}

AudioBuffer trim_audio(const AudioBuffer& audio, int rate, double trim_start, double trim_end) {
    const auto n = static_cast<std::int64_t>(audio.frames());
    if (n == 0) return audio;
    const FrameRange kept = trimmed_range(n, rate, trim_start, trim_end);
    AudioBuffer out;
    out.channels.reserve(audio.channel_count());
    for (const auto& channel : audio.channels)
        out.channels.emplace_back(channel.begin() + kept.first, channel.begin() + kept.end);
    return out;
}

void trim_audio_in_place(AudioBuffer& audio, int rate, double trim_start, double trim_end) {
    const auto n = static_cast<std::int64_t>(audio.frames());
    if (n == 0) return;
    const FrameRange kept = trimmed_range(n, rate, trim_start, trim_end);
    if (kept.first == 0 && kept.end == n) return;
    for (auto& channel : audio.channels) {
        std::vector<double> cut(channel.begin() + kept.first, channel.begin() + kept.end);
        channel = std::move(cut);
    }
}

namespace {

// Containers and sample formats whose ranges libsndfile decodes to exactly the samples a
// whole-file read gives: uncompressed PCM and floats, and FLAC, which seeks to the sample.
bool reads_exactly_by_range(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_W64:
        case SF_FORMAT_RF64:
        case SF_FORMAT_FLAC:
            break;
        default:
            return false;
    }
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            return true;
        default:
            return false;
    }
}

}  // namespace

struct AudioRangeReader::Input {
    OpenedInput opened;
};

AudioRangeReader::AudioRangeReader(std::string path, std::unique_ptr<Input> input)
    : path_(std::move(path)), input_(std::move(input)) {}

AudioRangeReader::~AudioRangeReader() = default;

std::unique_ptr<AudioRangeReader> AudioRangeReader::open(const std::string& path) {
    if (!is_native_extension(audio_extension(path))) return nullptr;
    auto input = std::make_unique<Input>();
    try {
        input->opened = open_native(path, path);
    } catch (const EngineError&) {
        return nullptr;
    }
    if (!reads_exactly_by_range(input->opened.info.format)) return nullptr;
    return std::unique_ptr<AudioRangeReader>(new AudioRangeReader(path, std::move(input)));
}

LoadedAudio AudioRangeReader::read_all() { return read(0, 0); }

LoadedAudio AudioRangeReader::read(std::int64_t first, std::int64_t end) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // read_native seeks only to a start past 0; an earlier read may have moved the position.
    if (sf_seek(input_->opened.file.get(), 0, SEEK_SET) < 0)
        throw libsndfile_error("reading", path_, sf_strerror(input_->opened.file.get()));
    return read_native(input_->opened, path_, path_, first, end);
}

AudioRangeReader::Length AudioRangeReader::length() {
    const std::lock_guard<std::mutex> lock(mutex_);
    OpenedInput& input = input_->opened;
    if (sf_seek(input.file.get(), 0, SEEK_SET) < 0)
        throw libsndfile_error("reading", path_, sf_strerror(input.file.get()));
    // The frames read_native decodes of the whole file: up to the header's count, until the
    // decoder gives no more.
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(input.info.frames, 0));
    const auto channel_count = static_cast<std::size_t>(input.info.channels);
    if (count == 0) return {0, input.info.samplerate};
    std::vector<double> block(std::min(count, BLOCK_FRAMES) * channel_count);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t want = std::min(BLOCK_FRAMES, count - done);
        const sf_count_t got = sf_readf_double(input.file.get(), block.data(), static_cast<sf_count_t>(want));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (sf_error(input.file.get()) != SF_ERR_NO_ERROR)
        throw libsndfile_error("reading", path_, sf_strerror(input.file.get()));
    check_has_frames(static_cast<std::int64_t>(done), path_);
    return {static_cast<std::int64_t>(done), input.info.samplerate};
}

std::optional<AudioRangeReader::Length> AudioRangeReader::stated_length() const {
    const OpenedInput& input = input_->opened;
    const std::int64_t trusted = input.file_bytes > std::numeric_limits<std::int64_t>::max() / TRUSTED_FRAMES_PER_BYTE
                                     ? std::numeric_limits<std::int64_t>::max()
                                     : input.file_bytes * TRUSTED_FRAMES_PER_BYTE;
    if (input.info.frames <= 0 || input.info.frames > trusted) return std::nullopt;
    return Length{input.info.frames, input.info.samplerate};
}

LoadedAudio load_audio_trimmed(const std::string& path, double trim_start, double trim_end) {
    const double start_sec = trim_start > 0.0 ? trim_start : 0.0;
    const double end_sec = trim_end > 0.0 ? trim_end : 0.0;
    if (is_native_extension(audio_extension(path)) && (start_sec > 0.0 || end_sec > 0.0)) {
        OpenedInput input = open_native(path, path);
        const std::int64_t total = std::max<std::int64_t>(input.info.frames, 0);
        const int rate = input.info.samplerate;
        const std::int64_t start_frame = trim_frames(start_sec, rate, total);
        const std::int64_t end_frame = total - trim_frames(end_sec, rate, total);
        if (end_frame > start_frame && start_frame >= 0) return read_native(input, path, path, start_frame, end_frame);
        LoadedAudio whole = read_native(input, path, path, 0, 0);
        return {trim_audio(whole.audio, whole.sample_rate, start_sec, end_sec), whole.sample_rate,
                whole.non_finite_samples};
    }
    LoadedAudio whole = load_audio(path);
    return {trim_audio(whole.audio, whole.sample_rate, start_sec, end_sec), whole.sample_rate,
            whole.non_finite_samples};
}

}  // namespace velmar::io
