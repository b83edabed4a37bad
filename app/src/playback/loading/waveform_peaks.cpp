#include "playback/loading/waveform_peaks.h"

#include <sndfile.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <new>

namespace velmar::playback {

namespace {

struct WaveformPeaksFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// The read buffer never holds more samples than eight channels of one full chunk, whatever
// channel count a file claims.
constexpr int64_t WAVEFORM_PEAKS_MAX_BUFFER_SAMPLES = WaveformExtractor::READ_CHUNK_FRAMES * 8;

// A fraction of `length` frames, rounded half away from zero and kept within 0...length.
int64_t waveformPeaksFrameAt(double fraction, int64_t length) {
    if (std::isnan(fraction)) fraction = 0.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double frame = std::round(fraction * static_cast<double>(length));
    if (frame >= static_cast<double>(length)) return length;
    return std::max<int64_t>(0, static_cast<int64_t>(frame));
}

float waveformPeaksMax(const std::vector<float>& values) {
    float top = 0.0f;
    for (const float v : values) top = std::max(top, v);
    return top;
}

// Both lists divided by their common largest value when it is above 0.
void waveformPeaksNormalise(WaveformPeaks& peaks) {
    float top = waveformPeaksMax(peaks.left);
    if (!peaks.right.empty()) top = std::max(top, waveformPeaksMax(peaks.right));
    if (!(top > 0.0f)) return;
    for (float& v : peaks.left) v /= top;
    for (float& v : peaks.right) v /= top;
}

// Largest magnitude of one channel over frames [from, to) of an interleaved buffer; non-finite
// samples count as 0 (NaN and infinity fail the comparison with FLT_MAX).
float waveformPeaksChannelMax(const float* buffer, int channels, int channel, int64_t from, int64_t to) {
    float top = 0.0f;
    const float* sample = buffer + from * channels + channel;
    for (int64_t k = from; k < to; ++k, sample += channels) {
        const float magnitude = std::fabs(*sample);
        if (magnitude > top && magnitude <= FLT_MAX) top = magnitude;
    }
    return top;
}

}  // namespace

std::vector<float> WaveformPeaks::mono() const {
    if (left.empty()) return right;
    if (right.empty()) return left;
    const size_t count = std::min(left.size(), right.size());
    std::vector<float> result(count);
    for (size_t i = 0; i < count; ++i) result[i] = std::max(left[i], right[i]);
    return result;
}

WaveformPeaks WaveformExtractor::rawPeaks(const std::string& path, int bins, double startFrac, double endFrac,
                                          std::stop_token stop, int64_t chunkFrames) {
    if (bins <= 0) return WaveformPeaks::empty;
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, WaveformPeaksFileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) return WaveformPeaks::empty;
    const int64_t length = info.frames;
    const int channels = info.channels;
    if (length <= 0 || channels <= 0) return WaveformPeaks::empty;

    const int64_t startFrame = waveformPeaksFrameAt(startFrac, length);
    const int64_t endFrame = std::max(startFrame, waveformPeaksFrameAt(endFrac, length));
    const int64_t span = endFrame - startFrame;
    if (span <= 0) return WaveformPeaks::empty;
    const int64_t n = std::min<int64_t>(span, bins);

    const int64_t chunk =
        std::max<int64_t>(1, std::min({chunkFrames, READ_CHUNK_FRAMES, WAVEFORM_PEAKS_MAX_BUFFER_SAMPLES / channels}));
    WaveformPeaks result;
    std::vector<float> buffer;
    try {
        result.left.assign(static_cast<size_t>(n), 0.0f);
        result.right.assign(static_cast<size_t>(n), 0.0f);
        buffer.resize(static_cast<size_t>(chunk * channels));
    } catch (const std::bad_alloc&) {
        return WaveformPeaks::empty;
    }
    if (startFrame > 0 && sf_seek(file.get(), startFrame, SEEK_SET) != startFrame) return WaveformPeaks::empty;

    const double framesPerBin = static_cast<double>(span) / static_cast<double>(n);
    int64_t offset = 0;  // frames from the start frame to the chunk's first frame
    while (offset < span) {
        if (stop.stop_requested()) return WaveformPeaks::empty;
        const int64_t want = std::min(span - offset, chunk);
        const int64_t got = sf_readf_float(file.get(), buffer.data(), want);
        if (got <= 0) break;
        // One bin more on each side than the exact range: the intersection below decides, so a
        // rounding of offset / F can never leave out a bin that shares a frame with the chunk.
        const int64_t firstBin = std::max<int64_t>(0, static_cast<int64_t>(std::floor(offset / framesPerBin)) - 1);
        const int64_t lastBin =
            std::min<int64_t>(n - 1, static_cast<int64_t>(std::floor((offset + got - 1) / framesPerBin)) + 1);
        for (int64_t i = firstBin; i <= lastBin; ++i) {
            const auto binStart = static_cast<int64_t>(std::floor(static_cast<double>(i) * framesPerBin));
            const auto binEnd = static_cast<int64_t>(std::ceil(static_cast<double>(i + 1) * framesPerBin));
            const int64_t from = std::max<int64_t>(binStart - offset, 0);
            const int64_t to = std::min<int64_t>(binEnd - offset, got);
            if (from >= to) continue;
            const auto bin = static_cast<size_t>(i);
            const float leftPeak = waveformPeaksChannelMax(buffer.data(), channels, 0, from, to);
            const float rightPeak =
                channels > 1 ? waveformPeaksChannelMax(buffer.data(), channels, 1, from, to) : leftPeak;
            result.left[bin] = std::max(result.left[bin], leftPeak);
            result.right[bin] = std::max(result.right[bin], rightPeak);
        }
        offset += got;
    }
    return result;
}

WaveformPeaks WaveformExtractor::peaks(const std::string& path, int bins, std::stop_token stop) {
    WaveformPeaks raw = rawPeaks(path, bins, 0.0, 1.0, std::move(stop));
    waveformPeaksNormalise(raw);
    return raw;
}

WaveformPeaks WaveformExtractor::approximatingMastered(const WaveformPeaks& source,
                                                       const MasteredWavePreviewParams& params) {
    if (source.left.empty() && source.right.empty()) return WaveformPeaks::empty;
    // Decibels are converted in 64 bits and narrowed; everything per bin is 32-bit.
    const auto fromDB = [](double db) { return std::pow(10.0, db / 20.0); };
    const auto peak = static_cast<float>(
        std::max(1e-6, params.sourceTruePeakDB ? fromDB(*params.sourceTruePeakDB) : 0.8912509));
    const auto ceiling = static_cast<float>(std::max(1e-6, fromDB(params.ceilingDBTP)));
    const double gainDB =
        params.loudnessEnabled ? params.targetLUFS - params.sourceLUFS.value_or(-18.0) + params.limiterPushDB : 0.0;
    const auto gain = static_cast<float>(fromDB(gainDB));
    const float amount =
        params.compressionEnabled ? std::clamp(static_cast<float>(params.compressionAmount), 0.0f, 1.0f) : 0.0f;
    const float width = params.stereoEnabled ? static_cast<float>(params.widthPct / 100.0) : 1.0f;

    WaveformPeaks result = source;
    for (std::vector<float>* list : {&result.left, &result.right}) {
        if (list->empty()) continue;
        const float largest = waveformPeaksMax(*list);
        if (amount > 0.0001f && peak * largest > 0.0f) {
            const float knee = peak * largest * (0.55f - 0.35f * amount);
            const float slope = 1.0f / (1.0f + 4.0f * amount);
            for (float& v : *list) {
                const float level = peak * v;
                if (level > knee) v = (knee + slope * (level - knee)) / peak;
            }
        }
        if (std::fabs(gain - 1.0f) > 0.00001f || ceiling < peak * gain) {
            for (float& v : *list) v = std::min(v * peak * gain, ceiling) / peak;
        }
    }
    if (std::fabs(width - 1.0f) > 0.001f && !result.left.empty() && result.left.size() == result.right.size()) {
        for (size_t i = 0; i < result.left.size(); ++i) {
            const float mid = (result.left[i] + result.right[i]) / 2.0f;
            const float side = (result.left[i] - result.right[i]) / 2.0f * width;
            result.left[i] = std::max(mid + side, 0.0f);
            result.right[i] = std::max(mid - side, 0.0f);
        }
    }
    waveformPeaksNormalise(result);
    return result;
}

}  // namespace velmar::playback
