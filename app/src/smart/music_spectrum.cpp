#include "smart/music_spectrum.h"
#include "bridge/input_file_check.h"
#include "live/dsp/fftwf_planner.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fftw3.h>
#include <sndfile.h>

namespace velmar::smart {

namespace {

struct MusicSpectrumPlan {
    fftwf_plan plan = nullptr;
};

// Made once, from buffers of fftwf_malloc's alignment, which every object's buffers share, so the
// plan may run on them with the new-array interface.
const MusicSpectrumPlan& musicSpectrumPlan() {
    static MusicSpectrumPlan shared;
    static std::once_flag once;
    std::call_once(once, [] {
        auto* in = static_cast<float*>(fftwf_malloc(sizeof(float) * Transform512::SIZE));
        auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * Transform512::BINS));
        if (in != nullptr && out != nullptr) {
            std::lock_guard<std::mutex> planner(live::fftwfPlannerMutex());
            shared.plan = fftwf_plan_dft_r2c_1d(Transform512::SIZE, in, out, FFTW_ESTIMATE);
        }
        fftwf_free(in);
        fftwf_free(out);
    });
    return shared;
}

struct MusicSoundFile {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    explicit MusicSoundFile(const std::string& path) {
        file = bridge::openInputSoundFile(path, info);
    }
    ~MusicSoundFile() {
        if (file != nullptr) sf_close(file);
    }
    MusicSoundFile(const MusicSoundFile&) = delete;
    MusicSoundFile& operator=(const MusicSoundFile&) = delete;
    bool usable() const {
        return file != nullptr && info.samplerate > 0 && info.samplerate <= MUSIC_MAX_FILE_RATE && info.channels > 0 &&
               info.frames >= 0;
    }
};

}  // namespace

std::optional<AudioFileLength> audioFileLength(const std::string& path) {
    const MusicSoundFile sound(path);
    if (!sound.usable()) return std::nullopt;
    return AudioFileLength{static_cast<long long>(sound.info.frames), static_cast<double>(sound.info.samplerate)};
}

std::optional<MonoExcerpt> readMonoFrames(const std::string& path, long long position, long long frames) {
    const MusicSoundFile sound(path);
    if (!sound.usable() || frames < 2) return std::nullopt;
    const long long length = static_cast<long long>(sound.info.frames);
    position = std::min(std::max(position, 0LL), length);
    if (sf_seek(sound.file, static_cast<sf_count_t>(position), SEEK_SET) < 0) return std::nullopt;
    const auto channels = static_cast<std::size_t>(sound.info.channels);
    const auto count = static_cast<float>(channels);
    MonoExcerpt excerpt;
    excerpt.sampleRate = static_cast<double>(sound.info.samplerate);
    excerpt.samples.reserve(static_cast<std::size_t>(std::min(frames, length - position)));
    // Read a block at a time, so a file of many channels never needs more than one block of them.
    constexpr long long MUSIC_READ_BLOCK_FRAMES = 4096;
    std::vector<float> interleaved(static_cast<std::size_t>(MUSIC_READ_BLOCK_FRAMES) * channels);
    long long remaining = frames;
    while (remaining > 0) {
        const long long want = std::min(remaining, MUSIC_READ_BLOCK_FRAMES);
        const sf_count_t got = sf_readf_float(sound.file, interleaved.data(), static_cast<sf_count_t>(want));
        if (got <= 0) break;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c] / count;
            // A damaged file's non-finite sample would poison every value of the excerpt's features.
            if (!std::isfinite(sum)) return std::nullopt;
            excerpt.samples.push_back(sum);
        }
        remaining -= got;
        if (got < want) break;
    }
    if (excerpt.samples.size() < 2) return std::nullopt;
    return excerpt;
}

Transform512::Transform512() {
    input_ = static_cast<float*>(fftwf_malloc(sizeof(float) * SIZE));
    output_ = fftwf_malloc(sizeof(fftwf_complex) * BINS);
    valid_ = input_ != nullptr && output_ != nullptr && musicSpectrumPlan().plan != nullptr;
}

Transform512::~Transform512() {
    fftwf_free(input_);
    fftwf_free(output_);
}

const std::complex<float>* Transform512::run() {
    auto* bins = static_cast<fftwf_complex*>(output_);
    fftwf_execute_dft_r2c(musicSpectrumPlan().plan, input_, bins);
    return reinterpret_cast<const std::complex<float>*>(bins);
}

}  // namespace velmar::smart
