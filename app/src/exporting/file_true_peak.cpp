#include "exporting/file_true_peak.h"

#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "exporting/export_tool_run.h"
#include "model/records/value_types.h"

namespace velmar::exporting {
namespace {

constexpr std::size_t TRUE_PEAK_OUTPUT_SLACK = 64;

struct TruePeakDecoded {
    std::string path;
    ~TruePeakDecoded() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

struct TruePeakSound {
    SNDFILE* file = nullptr;
    ~TruePeakSound() {
        if (file != nullptr) sf_close(file);
    }
};

struct TruePeakResampler {
    soxr_t soxr = nullptr;
    ~TruePeakResampler() {
        if (soxr != nullptr) soxr_delete(soxr);
    }
};

// Folds one oversampled block into the running peak; false on a non-finite sample.
bool foldTruePeak(const std::vector<float>& samples, std::size_t count, float& peak) {
    for (std::size_t i = 0; i < count; ++i) {
        const float value = samples[i];
        if (!std::isfinite(value)) return false;
        peak = std::max(peak, std::abs(value));
    }
    return true;
}

std::optional<float> measureTruePeak(const std::string& file, int oversample, const std::string& workFolder,
                                     const std::string& ffmpeg, const bridge::RegisterProcess& registerProcess,
                                     const std::stop_token& stop) {
    if (oversample < 1 || stop.stop_requested()) return std::nullopt;
    TruePeakDecoded decoded{(std::filesystem::path(workFolder) / ("._velmar_peak_" + model::Uuid::random().text() +
                                                                  ".wav")).string()};
    const std::vector<std::string> arguments = {
        "-nostdin", "-hide_banner", "-loglevel", "error", "-n",
        "-i", "file:" + std::filesystem::absolute(file).string(),
        "-map", "0:a:0", "-vn", "-c:a", "pcm_f32le", "-rf64", "auto",
        "file:" + std::filesystem::absolute(decoded.path).string()};
    if (!runExportTool(ffmpeg, arguments, {}, registerProcess).success()) return std::nullopt;
    if (stop.stop_requested()) return std::nullopt;

    SF_INFO info{};
    TruePeakSound input{sf_open(decoded.path.c_str(), SFM_READ, &info)};
    if (input.file == nullptr || info.channels < 1 || info.samplerate < 1) return std::nullopt;
    const auto channels = static_cast<unsigned>(info.channels);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    TruePeakResampler resampler{soxr_create(info.samplerate, static_cast<double>(info.samplerate) * oversample,
                                            channels, &error, &io, &quality, nullptr)};
    if (error != nullptr || resampler.soxr == nullptr) return std::nullopt;

    const std::size_t outputFrames = static_cast<std::size_t>(oversample) * TRUE_PEAK_BLOCK_FRAMES +
                                     TRUE_PEAK_OUTPUT_SLACK;
    std::vector<float> in(static_cast<std::size_t>(TRUE_PEAK_BLOCK_FRAMES) * channels);
    std::vector<float> out(outputFrames * channels);
    float peak = 0.0f;
    std::size_t produced = 0;
    sf_count_t remaining = info.frames;
    while (remaining > 0) {
        if (stop.stop_requested()) return std::nullopt;
        const sf_count_t wanted = std::min<sf_count_t>(remaining, TRUE_PEAK_BLOCK_FRAMES);
        const sf_count_t got = sf_readf_float(input.file, in.data(), wanted);
        if (got <= 0) return std::nullopt;  // shorter than its header says: a damaged decode
        remaining -= got;
        // The converter may take only part of a block when its output is full.
        std::size_t offset = 0;
        const auto total = static_cast<std::size_t>(got);
        while (offset < total) {
            std::size_t used = 0;
            std::size_t made = 0;
            error = soxr_process(resampler.soxr, in.data() + offset * channels, total - offset, &used, out.data(),
                                 outputFrames, &made);
            if (error != nullptr) return std::nullopt;
            if (!foldTruePeak(out, made * channels, peak)) return std::nullopt;
            produced += made;
            offset += used;
            if (used == 0 && made == 0) return std::nullopt;  // neither took nor gave: stuck
        }
    }
    // End of input: drain what the filter still holds.
    for (;;) {
        if (stop.stop_requested()) return std::nullopt;
        std::size_t made = 0;
        error = soxr_process(resampler.soxr, nullptr, 0, nullptr, out.data(), outputFrames, &made);
        if (error != nullptr) return std::nullopt;
        if (made == 0) break;
        if (!foldTruePeak(out, made * channels, peak)) return std::nullopt;
        produced += made;
    }
    if (produced == 0) return std::nullopt;
    return peak;
}

}  // namespace

std::optional<float> fileTruePeak(const std::string& file, int oversample, const std::string& workFolder,
                                  const std::optional<std::string>& ffmpeg,
                                  const bridge::RegisterProcess& registerProcess, std::stop_token stop) {
    if (!ffmpeg) return std::nullopt;
    try {
        return measureTruePeak(file, oversample, workFolder, *ffmpeg, registerProcess, stop);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace velmar::exporting
