// Passage loudness: BS.1770 gating over a streamed passage, in double precision, with the song's
// trims and fades applied to the original so the measurement hears what the listener hears.
#include "playback/monitoring/passage_loudness.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "bridge/input_file_check.h"
#include "live/dsp/mastering_dsp_math.h"
#include "playback/monitoring/k_weighting_section.h"
#include "playback/loading/song_loading.h"

namespace velmar::playback {

namespace {

constexpr float FADE_PI = 3.1415925f;
// Mean square of a block at -70 LUFS: blocks must lie strictly above it.
constexpr double ABSOLUTE_GATE_MEAN_SQUARE = 1.1724653045822981e-7;

int64_t roundedSamples(double value) { return static_cast<int64_t>(std::llround(value)); }

[[noreturn]] void fail(PassageMeasurementError error) { throw PassageMeasurementFailure(error); }

struct FileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

std::string_view passageMeasurementDescription(PassageMeasurementError error) {
    switch (error) {
        case PassageMeasurementError::unavailable:
            return "Choose at least three seconds of audio within both recordings.";
        case PassageMeasurementError::silent:
            return "This passage is too quiet or the level difference is too large. Choose another passage.";
        case PassageMeasurementError::changed:
            return "The song or settings changed. Measure again when ready.";
    }
    return "Choose at least three seconds of audio within both recordings.";
}

float PassageSourceEnvelope::gain(double timeSeconds, double rateHz) const {
    const int64_t pos = roundedSamples(rateHz * (timeSeconds - trimStart));
    const int64_t len = roundedSamples(rateHz * (duration - trimStart - trimEnd));
    const int64_t fin = roundedSamples(rateHz * fadeIn);
    const int64_t fout = roundedSamples(rateHz * fadeOut);
    float result = 1.0f;
    if (fin >= 1 && pos < fin) {
        const float x = static_cast<float>(std::min(std::max<int64_t>(pos, 0), fin - 1)) /
                        static_cast<float>(std::max<int64_t>(fin - 1, 1));
        result = std::pow(std::sin(x * FADE_PI / 2.0f), static_cast<float>(std::exp2(2.0 * inShape)));
    }
    if (fout >= 1 && pos >= len - fout) {
        const int64_t k = pos - (len - fout);
        const float y =
            static_cast<float>(std::min(k, fout - 1)) / static_cast<float>(std::max<int64_t>(fout - 1, 1));
        result *= std::pow(std::sin((1.0f - y) * FADE_PI / 2.0f), static_cast<float>(std::exp2(-2.0 * outShape)));
    }
    return result;
}

double PassageLoudness::measure(const std::string& path, double startSeconds, double durationSeconds,
                                const std::optional<PassageSourceEnvelope>& envelope, std::stop_token stop) {
    if (!std::isfinite(startSeconds) || startSeconds < 0.0 || !std::isfinite(durationSeconds) ||
        durationSeconds < 3.0 || durationSeconds > 60.0) {
        fail(PassageMeasurementError::unavailable);
    }
    SF_INFO info{};
    std::string problem;
    std::unique_ptr<SNDFILE, FileCloser> file(bridge::openInputSoundFile(path, info, &problem));
    if (!problem.empty()) throw AudioFileReadError(problem);
    if (!file) throw AudioFileReadError(sf_strerror(nullptr));
    const double rate = info.samplerate;
    const int channels = info.channels;
    if (rate < 8000.0 || rate > 384000.0 || channels < 1 || channels > 2 ||
        startSeconds + durationSeconds > static_cast<double>(info.frames) / rate + 0.002) {
        fail(PassageMeasurementError::unavailable);
    }
    std::vector<float> buffer;
    try {
        buffer.resize(static_cast<size_t>(PassageLoudness::READ_FRAMES) * static_cast<size_t>(channels));
    } catch (const std::bad_alloc&) {
        fail(PassageMeasurementError::unavailable);
    }

    const int64_t first = roundedSamples(startSeconds * rate);
    const int64_t end = std::min<int64_t>(info.frames, roundedSamples((startSeconds + durationSeconds) * rate));
    int64_t position = std::max<int64_t>(first - static_cast<int64_t>(0.4 * rate), 0);
    if (sf_seek(file.get(), position, SEEK_SET) < 0) throw AudioFileReadError(sf_strerror(file.get()));

    const live::MasteringDSPMath::KWeighting weighting = live::MasteringDSPMath::kWeightingCoefficients(rate);
    KWeightingSection shelf[2] = {kWeightingSection(weighting.shelf), kWeightingSection(weighting.shelf)};
    KWeightingSection highpass[2] = {kWeightingSection(weighting.highpass), kWeightingSection(weighting.highpass)};

    const int64_t blockLength = std::max<int64_t>(roundedSamples(0.4 * rate), 1);
    const int64_t hop = std::max<int64_t>(roundedSamples(0.1 * rate), 1);
    std::vector<double> ring(static_cast<size_t>(blockLength), 0.0);
    double total = 0.0;
    int64_t count = 0;
    std::vector<double> blocks;
    blocks.reserve(static_cast<size_t>(durationSeconds * 10.0) + 2);

    while (position < end) {
        if (stop.stop_requested()) throw PassageMeasurementCancelled();
        const sf_count_t wanted = std::min<int64_t>(end - position, PassageLoudness::READ_FRAMES);
        const sf_count_t got = sf_readf_float(file.get(), buffer.data(), wanted);
        if (sf_error(file.get()) != SF_ERR_NO_ERROR) throw AudioFileReadError(sf_strerror(file.get()));
        if (got <= 0) fail(PassageMeasurementError::unavailable);
        for (sf_count_t k = 0; k < got; ++k, ++position) {
            const float g = envelope ? envelope->gain(static_cast<double>(position) / rate, rate) : 1.0f;
            const float* frame = buffer.data() + static_cast<size_t>(k) * static_cast<size_t>(channels);
            const float left = frame[0];
            const float right = channels == 2 ? frame[1] : frame[0];
            if (!std::isfinite(left) || !std::isfinite(right)) fail(PassageMeasurementError::unavailable);
            const double yL = highpass[0].process(shelf[0].process(static_cast<double>(g * left)));
            const double yR = highpass[1].process(shelf[1].process(static_cast<double>(g * right)));
            if (position < first) continue;
            const double energy = yL * yL + yR * yR;
            const size_t slot = static_cast<size_t>(count % blockLength);
            total = total + energy - ring[slot];
            ring[slot] = energy;
            ++count;
            if (count >= blockLength && (count - blockLength) % hop == 0) {
                blocks.push_back(std::max(total / static_cast<double>(blockLength), 0.0));
            }
        }
    }

    std::vector<double> kept;
    for (double block : blocks) {
        if (std::isfinite(block) && block > ABSOLUTE_GATE_MEAN_SQUARE) kept.push_back(block);
    }
    if (kept.empty()) fail(PassageMeasurementError::silent);
    double sum = 0.0;
    for (double block : kept) sum += block;
    const double relativeGate = 0.1 * (sum / static_cast<double>(kept.size()));
    double gatedSum = 0.0;
    size_t gatedCount = 0;
    for (double block : kept) {
        if (block >= relativeGate) {
            gatedSum += block;
            ++gatedCount;
        }
    }
    if (gatedCount == 0) fail(PassageMeasurementError::silent);
    return 10.0 * std::log10(gatedSum / static_cast<double>(gatedCount)) - 0.691;
}

}  // namespace velmar::playback
