#include "playback/loading/waveform_peaks.h"

#include "bridge/input_file_check.h"

#include <sndfile.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "core/usable_processors.h"

namespace velmar::playback {

namespace {

struct WaveformPeaksFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using WaveformPeaksFile = std::unique_ptr<SNDFILE, WaveformPeaksFileCloser>;

// The read buffer never holds more samples than eight channels of one full chunk, whatever
// channel count a file claims.
constexpr int64_t WAVEFORM_PEAKS_MAX_BUFFER_SAMPLES = WaveformExtractor::READ_CHUNK_FRAMES * 8;
// A span is split over readers only when each gets at least this many chunks, and over four at
// most.
constexpr int64_t WAVEFORM_PEAKS_CHUNKS_PER_READER = 8;
constexpr int64_t WAVEFORM_PEAKS_MAX_READERS = 4;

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

struct WaveformPeaksSpan {
    int channels = 0;
    int64_t startFrame = 0;    // first frame of the span in the file
    int64_t frames = 0;        // frames in the span
    int64_t bins = 0;          // bins over the span
    double framesPerBin = 1.0;  // F: bin i covers floor(i*F) up to ceil((i+1)*F)
    int64_t chunk = 1;         // frames a read
};

// One reader's share of the span: frames [from, to) counted from the span's start.
struct WaveformPeaksPart {
    enum class Outcome { read, stopped, failed };
    int64_t from = 0, to = 0;
    WaveformPeaksFile file;  // opened here when absent
    WaveformPeaks peaks;
    Outcome outcome = Outcome::failed;
};

// Reads one part into bins over the whole span. Read: what could be read, up to the part's end
// or a read error; a later part whose file cannot be opened again or positioned reads nothing,
// as a single reader stops at a read error. Stopped when `stop` is requested before a chunk.
// Failed when the buffers cannot be had or the first part cannot be positioned.
void waveformPeaksReadPart(const std::string& path, const WaveformPeaksSpan& span, const std::stop_token& stop,
                           WaveformPeaksPart& part) {
    std::vector<float> buffer;
    try {
        part.peaks.left.assign(static_cast<size_t>(span.bins), 0.0f);
        part.peaks.right.assign(static_cast<size_t>(span.bins), 0.0f);
        buffer.resize(static_cast<size_t>(span.chunk * span.channels));
    } catch (const std::bad_alloc&) {
        return;
    }
    const auto nothingRead = part.from > 0 ? WaveformPeaksPart::Outcome::read : WaveformPeaksPart::Outcome::failed;
    if (!part.file) {
        SF_INFO info{};
        part.file.reset(sf_open(path.c_str(), SFM_READ, &info));
        if (!part.file || info.channels != span.channels) {
            part.outcome = nothingRead;
            return;
        }
    }
    const int64_t first = span.startFrame + part.from;
    if (first > 0 && sf_seek(part.file.get(), first, SEEK_SET) != first) {
        part.outcome = nothingRead;
        return;
    }

    const double F = span.framesPerBin;
    const int channels = span.channels;
    int64_t offset = part.from;  // frames from the span's start to the chunk's first frame
    while (offset < part.to) {
        if (stop.stop_requested()) {
            part.outcome = WaveformPeaksPart::Outcome::stopped;
            return;
        }
        const int64_t want = std::min(part.to - offset, span.chunk);
        const int64_t got = sf_readf_float(part.file.get(), buffer.data(), want);
        if (got <= 0) break;
        // One bin more on each side than the exact range: the intersection below decides, so a
        // rounding of offset / F can never leave out a bin that shares a frame with the chunk.
        const int64_t firstBin = std::max<int64_t>(0, static_cast<int64_t>(std::floor(offset / F)) - 1);
        const int64_t lastBin =
            std::min<int64_t>(span.bins - 1, static_cast<int64_t>(std::floor((offset + got - 1) / F)) + 1);
        for (int64_t i = firstBin; i <= lastBin; ++i) {
            const auto binStart = static_cast<int64_t>(std::floor(static_cast<double>(i) * F));
            const auto binEnd = static_cast<int64_t>(std::ceil(static_cast<double>(i + 1) * F));
            const int64_t from = std::max<int64_t>(binStart - offset, 0);
            const int64_t to = std::min<int64_t>(binEnd - offset, got);
            if (from >= to) continue;
            const auto bin = static_cast<size_t>(i);
            const float leftPeak = waveformPeaksChannelMax(buffer.data(), channels, 0, from, to);
            const float rightPeak =
                channels > 1 ? waveformPeaksChannelMax(buffer.data(), channels, 1, from, to) : leftPeak;
            part.peaks.left[bin] = std::max(part.peaks.left[bin], leftPeak);
            part.peaks.right[bin] = std::max(part.peaks.right[bin], rightPeak);
        }
        offset += got;
    }
    part.outcome = WaveformPeaksPart::Outcome::read;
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
                                          std::stop_token stop, int64_t chunkFrames, int readers) {
    if (bins <= 0) return WaveformPeaks::empty;
    SF_INFO info{};
    WaveformPeaksFile file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) return WaveformPeaks::empty;
    const int64_t length = info.frames;
    const int channels = info.channels;
    if (length <= 0 || channels <= 0) return WaveformPeaks::empty;

    WaveformPeaksSpan span;
    span.channels = channels;
    span.startFrame = waveformPeaksFrameAt(startFrac, length);
    const int64_t endFrame = std::max(span.startFrame, waveformPeaksFrameAt(endFrac, length));
    span.frames = endFrame - span.startFrame;
    if (span.frames <= 0) return WaveformPeaks::empty;
    span.bins = std::min<int64_t>(span.frames, bins);
    span.framesPerBin = static_cast<double>(span.frames) / static_cast<double>(span.bins);
    span.chunk =
        std::max<int64_t>(1, std::min({chunkFrames, READ_CHUNK_FRAMES, WAVEFORM_PEAKS_MAX_BUFFER_SAMPLES / channels}));

    // Long spans of seekable files are split over a few readers, each with its own handle and
    // buffer; bins keep maxima, so the result is the same as one reader's. MPEG files read alone:
    // their decoder's seeking is not promised to be sample-exact.
    if (readers <= 0) {
        const int64_t byLength = span.frames / (WAVEFORM_PEAKS_CHUNKS_PER_READER * span.chunk);
        const auto cores = static_cast<int64_t>(usable_processor_count());
        readers = static_cast<int>(std::clamp<int64_t>(std::min(byLength, cores), 1, WAVEFORM_PEAKS_MAX_READERS));
    }
    if (!info.seekable || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) readers = 1;
    readers = static_cast<int>(std::clamp<int64_t>(readers, 1, std::min<int64_t>(span.frames, WAVEFORM_PEAKS_MAX_READERS)));

    std::vector<WaveformPeaksPart> parts(static_cast<size_t>(readers));
    const int64_t share = span.frames / readers, rest = span.frames % readers;
    for (int r = 0; r < readers; ++r) {
        parts[static_cast<size_t>(r)].from = share * r + rest * r / readers;
        parts[static_cast<size_t>(r)].to = share * (r + 1) + rest * (r + 1) / readers;
    }
    parts[0].file = std::move(file);
    {
        std::vector<std::jthread> workers;  // joined when the block ends, also on an exception
        workers.reserve(parts.size());
        for (size_t r = 1; r < parts.size(); ++r) {
            try {
                workers.emplace_back([&, r] { waveformPeaksReadPart(path, span, stop, parts[r]); });
            } catch (const std::system_error&) {
                waveformPeaksReadPart(path, span, stop, parts[r]);
            }
        }
        waveformPeaksReadPart(path, span, stop, parts[0]);
    }

    for (const WaveformPeaksPart& part : parts) {
        if (part.outcome != WaveformPeaksPart::Outcome::read) return WaveformPeaks::empty;
    }
    WaveformPeaks result = std::move(parts[0].peaks);
    for (size_t r = 1; r < parts.size(); ++r) {
        for (size_t i = 0; i < result.left.size(); ++i) {
            result.left[i] = std::max(result.left[i], parts[r].peaks.left[i]);
            result.right[i] = std::max(result.right[i], parts[r].peaks.right[i]);
        }
    }
    return result;
}

WaveformPeaks WaveformExtractor::peaks(const std::string& path, int bins, std::stop_token stop) {
    // The song a user named: a FIFO would hold the reading thread for good, a device never ends.
    if (bridge::inputFileProblem(path)) return WaveformPeaks::empty;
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
