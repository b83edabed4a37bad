#include "playback/loading/song_loading.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>

#include "bridge/audio_decode.h"
#include "bridge/input_file_check.h"
#include "bridge/private_temp_folder.h"
#include "playback/loading/sample_rate_converter.h"

namespace velmar::playback {
namespace {

constexpr sf_count_t CHUNK_FRAMES = 65536;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// An open input: libsndfile on the file itself, or on a temporary WAV the decoder program made
// from it (removed when the object goes).
struct OpenedAudio {
    std::unique_ptr<SNDFILE, SndfileCloser> file;
    SF_INFO info{};
    std::string decodedPath;

    OpenedAudio() = default;
    OpenedAudio(OpenedAudio&&) = default;
    ~OpenedAudio() {
        file.reset();
        if (!decodedPath.empty()) {
            std::error_code ignored;
            std::filesystem::remove(decodedPath, ignored);
        }
    }
};

OpenedAudio openAudio(const std::string& path, std::stop_token stop) {
    // Neither the library nor the decoder program is handed a FIFO, a device or a folder.
    OpenedAudio opened;
    std::string problem;
    opened.file.reset(bridge::openInputSoundFile(path, opened.info, &problem));
    if (!problem.empty()) throw AudioFileReadError(problem);
    if (opened.file) return opened;
    if (sf_error(nullptr) == SF_ERR_SYSTEM) throw AudioFileReadError(sf_strerror(nullptr));
    try {
        opened.decodedPath =
            bridge::AudioDecode::decodeToWAV(path, bridge::PrivateTempFolder::forThisInstance(), stop);
    } catch (const bridge::AudioDecodeError& error) {
        throw AudioFileReadError(error.what());
    } catch (const std::system_error& error) {
        throw AudioFileReadError(error.what());
    }
    opened.info = SF_INFO{};
    opened.file.reset(sf_open(opened.decodedPath.c_str(), SFM_READ, &opened.info));
    if (!opened.file) throw AudioFileReadError(sf_strerror(nullptr));
    return opened;
}

void checkLength(const SF_INFO& info, const std::string& name) {
    if (info.frames <= 0 || info.frames > MAX_LIVE_FRAMES) throw RealtimeAudioLoadError::invalidFrameLength(name);
}

float cleaned(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

// Reads channels 0 and 1 of the whole file, cleaning as it goes. Null when stopped.
AudioDataPtr readWhole(OpenedAudio& opened, const std::string& name, const std::stop_token& stop,
                       const std::function<void()>& allocationFailed) {
    const int channels = std::max(opened.info.channels, 1);
    const bool mono = channels < 2;
    const size_t frames = static_cast<size_t>(opened.info.frames);
    std::vector<float> left, right, chunk;
    try {
        left.resize(frames);
        if (!mono) right.resize(frames);
        chunk.resize(static_cast<size_t>(CHUNK_FRAMES) * static_cast<size_t>(channels));
    } catch (const std::bad_alloc&) {
        allocationFailed();
        throw;  // allocationFailed always throws
    }
    size_t position = 0;
    while (position < frames) {
        if (stop.stop_requested()) return nullptr;
        const sf_count_t wanted = std::min<sf_count_t>(CHUNK_FRAMES, static_cast<sf_count_t>(frames - position));
        const sf_count_t got = sf_readf_float(opened.file.get(), chunk.data(), wanted);
        if (got < 0 || sf_error(opened.file.get()) != SF_ERR_NO_ERROR) {
            throw AudioFileReadError(sf_strerror(opened.file.get()));
        }
        for (sf_count_t k = 0; k < got; ++k) {
            const float* frame = chunk.data() + static_cast<size_t>(k) * static_cast<size_t>(channels);
            left[position + static_cast<size_t>(k)] = cleaned(frame[0]);
            if (!mono) right[position + static_cast<size_t>(k)] = cleaned(frame[1]);
        }
        position += static_cast<size_t>(got);
        if (got < wanted) break;  // the file ended early: keep what it held
    }
    if (position == 0) throw RealtimeAudioLoadError::invalidFrameLength(name);
    left.resize(position);
    const double rate = static_cast<double>(opened.info.samplerate);
    if (mono) return AudioData::make(std::move(left), rate);
    right.resize(position);
    return AudioData::make(std::move(left), std::move(right), rate);
}

}  // namespace

RealtimeAudioLoadError RealtimeAudioLoadError::invalidFrameLength(const std::string& name) {
    return {Kind::invalidFrameLength, name + " is empty or too long for the live playback engine."};
}

RealtimeAudioLoadError RealtimeAudioLoadError::insufficientMemory(uint64_t required, uint64_t available) {
    return {Kind::insufficientMemory, "This track needs about " + StemMemoryEstimate::formatted(required) +
                                          " for live playback, but only " +
                                          StemMemoryEstimate::formatted(available) +
                                          " is currently available. Close other applications or use a shorter file."};
}

AudioDataPtr decodeAudioFile(const std::string& path, std::stop_token stop) {
    const std::string name = fileName(path);
    OpenedAudio opened = openAudio(path, stop);
    checkLength(opened.info, name);
    AudioDataPtr audio = readWhole(opened, name, stop, [&name]() {
        throw DomainError("Velmar", -1, "Could not allocate a buffer for " + name + ".");
    });
    if (!audio) throw bridge::OperationCancelled();
    return audio;
}

SourceLevel measureSourceLevel(const AudioData& audio) {
    double peak = 0.0, sumLeft = 0.0, sumRight = 0.0;
    for (int64_t n = 0; n < audio.total; ++n) {
        const double left = audio.l[n], right = audio.r[n];
        peak = std::max({peak, std::fabs(left), std::fabs(right)});
        sumLeft += left * left;
        sumRight += right * right;
    }
    SourceLevel level;
    if (peak > 1e-7) level.peakDB = static_cast<float>(20.0 * std::log10(peak));
    if (audio.total > 0) {
        const double frames = static_cast<double>(audio.total);
        const double meanSquare = (sumLeft / frames + sumRight / frames) / 2.0;
        if (meanSquare > 1e-14) level.rmsDB = static_cast<float>(10.0 * std::log10(meanSquare));
    }
    return level;
}

std::optional<PreparedSong> prepareSongLoad(const std::string& path, double outputRate,
                                            const std::function<SystemMemory()>& memory, std::stop_token stop,
                                            const std::function<bool()>& stale) {
    const std::string name = fileName(path);
    OpenedAudio opened = openAudio(path, stop);
    const double fileRate = static_cast<double>(opened.info.samplerate);
    const double rate = outputRate > 8000.0 ? outputRate : fileRate;

    const AudioFileFacts facts{name, opened.info.frames > 0 && fileRate > 0.0, opened.info.frames, fileRate};
    const StemMemoryEstimate estimate = StemMemoryEstimate::estimate({facts}, rate, memory());
    if (!(0.85 * static_cast<double>(estimate.availableBytes) > static_cast<double>(estimate.peakBytes))) {
        throw RealtimeAudioLoadError::insufficientMemory(estimate.peakBytes, estimate.availableBytes);
    }
    checkLength(opened.info, name);

    AudioDataPtr original = readWhole(opened, name, stop, [&name]() {
        throw AudioFileReadError("The file " + name + " could not be read: not enough memory.");
    });
    if (!original || stop.stop_requested() || stale()) return std::nullopt;

    PreparedSong song;
    song.original = original;
    song.frameLength = original->total;
    song.fileRate = fileRate;
    song.level = measureSourceLevel(*original);
    song.converted = resample(original, rate);
    if (stop.stop_requested() || stale()) return std::nullopt;
    return song;
}

}  // namespace velmar::playback
