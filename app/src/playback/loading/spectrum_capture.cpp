#include "playback/loading/spectrum_capture.h"

#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge/audio_decode.h"
#include "bridge/input_file_check.h"
#include "playback/loading/audio_data.h"
#include "playback/loading/song_loading.h"
#include "live/dsp/fftwf_planner.h"

namespace velmar::playback::SpectrumCapture {

namespace {

constexpr double SPECTRUM_CAPTURE_PI = 3.14159265358979323846;
constexpr double HALF_BAND_STEP = 1.0563541037491873;  // 1000^(1/126)
constexpr int SPECTRUM_CAPTURE_BINS = BLOCK_FRAMES / 2;

struct SpectrumCaptureFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SpectrumCaptureFile = std::unique_ptr<SNDFILE, SpectrumCaptureFileCloser>;

// One 16,384-point real transform with its own aligned buffers.
struct SpectrumCaptureTransform {
    float* input = nullptr;
    fftwf_complex* output = nullptr;
    fftwf_plan plan = nullptr;

    SpectrumCaptureTransform() {
        input = static_cast<float*>(fftwf_malloc(sizeof(float) * BLOCK_FRAMES));
        output = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (SPECTRUM_CAPTURE_BINS + 1)));
        if (input == nullptr || output == nullptr) return;
        std::lock_guard<std::mutex> lock(live::fftwfPlannerMutex());
        plan = fftwf_plan_dft_r2c_1d(BLOCK_FRAMES, input, output, FFTW_ESTIMATE);
    }
    ~SpectrumCaptureTransform() {
        if (plan != nullptr) {
            std::lock_guard<std::mutex> lock(live::fftwfPlannerMutex());
            fftwf_destroy_plan(plan);
        }
        fftwf_free(input);
        fftwf_free(output);
    }
    SpectrumCaptureTransform(const SpectrumCaptureTransform&) = delete;
    SpectrumCaptureTransform& operator=(const SpectrumCaptureTransform&) = delete;
};

[[noreturn]] void cannotCapture() { throw DomainError(ERROR_DOMAIN, CANNOT_CAPTURE, CANNOT_CAPTURE_TEXT); }

SpectrumCaptureFile openForCapture(const std::string& path, SF_INFO& info, const std::stop_token& stop,
                                   bridge::DecodedInputCache* cache) {
    std::string problem;
    SpectrumCaptureFile file(bridge::openInputSoundFile(path, info, &problem));
    if (!problem.empty()) throw AudioFileReadError(problem);
    if (file) return file;
    const std::string reason = sf_strerror(nullptr);
    if (cache == nullptr || sf_error(nullptr) == SF_ERR_SYSTEM) throw AudioFileReadError(reason);
    std::string decoded;
    try {
        decoded = cache->resolvedPath(path, {}, stop);
    } catch (const bridge::AudioDecodeError& error) {
        throw AudioFileReadError(error.what());
    }
    info = SF_INFO{};
    file.reset(sf_open(decoded.c_str(), SFM_READ, &info));
    if (!file) throw AudioFileReadError(sf_strerror(nullptr));
    return file;
}

}  // namespace

model::SpectrumSnapshot read(const std::string& path, double start, double seconds, std::stop_token stop,
                             bridge::DecodedInputCache* cache) {
    SF_INFO info{};
    SpectrumCaptureFile file = openForCapture(path, info, stop, cache);
    const double rate = static_cast<double>(info.samplerate);
    const int channels = info.channels;
    if (!std::isfinite(rate) || rate < 8000.0 || info.frames < 1 || channels < 1) cannotCapture();
    std::vector<float> interleaved;
    try {
        interleaved.resize(static_cast<size_t>(BLOCK_FRAMES) * static_cast<size_t>(channels));
    } catch (const std::bad_alloc&) {
        cannotCapture();
    }
    SpectrumCaptureTransform transform;
    if (transform.plan == nullptr) cannotCapture();

    const double frames = static_cast<double>(info.frames);
    const double duration = frames / rate;
    double from = std::isfinite(start) && start >= 0.0 ? start : 0.0;
    from = std::min(from, std::max(duration - 2.0, 0.0));
    const auto startFrame = static_cast<sf_count_t>(std::floor(from * rate));
    if (sf_seek(file.get(), startFrame, SEEK_SET) < 0) throw AudioFileReadError(sf_strerror(file.get()));
    const double length = std::isnan(seconds) ? 0.1 : std::clamp(seconds, 0.1, 60.0);
    const sf_count_t left = info.frames - startFrame;
    const sf_count_t wanted = std::min<sf_count_t>(left, static_cast<sf_count_t>(std::floor(length * rate)));

    // The periodic Hann of peak 1: w[n] = 0.5 - 0.5 cos(2 pi n / 16384).
    std::vector<float> window(BLOCK_FRAMES);
    for (int n = 0; n < BLOCK_FRAMES; ++n) {
        window[static_cast<size_t>(n)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * SPECTRUM_CAPTURE_PI * n / double(BLOCK_FRAMES)));
    }
    // Band edges in bins (none for a band at or above 0.49 x rate).
    std::array<int, BANDS> lo{}, hi{};
    std::array<bool, BANDS> computed{};
    for (int i = 0; i < BANDS; ++i) {
        const auto band = static_cast<size_t>(i);
        const double centre = 20.0 * std::pow(1000.0, i / 63.0);
        if (centre >= 0.49 * rate) continue;
        computed[band] = true;
        lo[band] = std::clamp(static_cast<int>(std::lround(centre / HALF_BAND_STEP * BLOCK_FRAMES / rate)), 1,
                              SPECTRUM_CAPTURE_BINS - 1);
        hi[band] = std::clamp(static_cast<int>(std::lround(centre * HALF_BAND_STEP * BLOCK_FRAMES / rate)), lo[band],
                              SPECTRUM_CAPTURE_BINS - 1);
    }

    std::array<double, BANDS> accumulated{};
    int64_t blocks = 0;
    sf_count_t read = 0;
    while (read < wanted) {
        if (stop.stop_requested()) throw bridge::OperationCancelled();
        const sf_count_t ask = std::min<sf_count_t>(wanted - read, BLOCK_FRAMES);
        const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), ask);
        if (got < 0 || sf_error(file.get()) != SF_ERR_NO_ERROR) throw AudioFileReadError(sf_strerror(file.get()));
        if (got == 0) break;
        for (int channel = 0; channel < channels; ++channel) {
            double mean = 0.0;
            for (sf_count_t n = 0; n < got; ++n) mean += interleaved[static_cast<size_t>(n * channels + channel)];
            mean /= double(got);
            for (int n = 0; n < BLOCK_FRAMES; ++n) {
                const float sample =
                    n < got ? static_cast<float>(interleaved[static_cast<size_t>(n * channels + channel)] - mean) : 0.0f;
                transform.input[n] = sample * window[static_cast<size_t>(n)];
            }
            fftwf_execute(transform.plan);
            for (int i = 0; i < BANDS; ++i) {
                const auto band = static_cast<size_t>(i);
                if (!computed[band]) continue;
                double power = 0.0;
                for (int k = lo[band]; k <= hi[band]; ++k) {
                    // The packed real transform's outputs are twice FFTW's DFT.
                    const double re = 2.0 * double(transform.output[k][0]);
                    const double im = 2.0 * double(transform.output[k][1]);
                    power += re * re + im * im;
                }
                power /= double(hi[band] - lo[band] + 1);
                accumulated[band] += power * std::ldexp(1.0, -28);
            }
        }
        ++blocks;
        read += got;
    }
    if (read == 0 || blocks == 0) throw AudioFileReadError("The file holds no audio that can be read.");

    model::SpectrumSnapshot snapshot;
    snapshot.levels.assign(BANDS, -200.0);
    for (int i = 0; i < BANDS; ++i) {
        const auto band = static_cast<size_t>(i);
        if (!computed[band]) continue;
        const double level = 10.0 * std::log10(std::max(accumulated[band] / double(blocks), 1e-20));
        snapshot.levels[band] = std::clamp(level, -200.0, 100.0);
    }
    snapshot.seconds = double(read) / rate;
    return snapshot;
}

}  // namespace velmar::playback::SpectrumCapture
