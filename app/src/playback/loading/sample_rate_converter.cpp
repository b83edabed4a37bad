#include "playback/loading/sample_rate_converter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace velmar::playback {
namespace {

const char* describe(SampleRateConverterCode code) {
    switch (code) {
        case converterUnavailable: return "Could not create the mastering sample-rate converter.";
        case outputAllocation: return "Could not allocate converted audio.";
        case conversionFailed: return "Maximum-quality sample-rate conversion failed.";
        case unsafeInput: return "The audio length or sample rate cannot be converted safely.";
        case outputTooLarge: return "The converted audio would be too large for the playback buffer.";
    }
    return "";
}

[[noreturn]] void fail(SampleRateConverterCode code) {
    throw DomainError(SAMPLE_RATE_CONVERTER_DOMAIN, code, describe(code));
}

struct SoxrDeleter {
    void operator()(soxr_t converter) const { soxr_delete(converter); }
};

bool validRate(double rate) { return std::isfinite(rate) && rate > 0.0; }

// Frames handed to the converter at a time.
constexpr size_t CONVERTER_RUN_FRAMES = 65536;

}  // namespace

AudioDataPtr resample(const AudioDataPtr& audio, double rate) {
    if (!audio || audio->total < 1 || audio->total > MAX_PLAYBACK_FRAMES) fail(unsafeInput);
    if (audio->leftStorage() == nullptr || audio->rightStorage() == nullptr ||
        static_cast<int64_t>(audio->leftStorage()->size()) < audio->total ||
        static_cast<int64_t>(audio->rightStorage()->size()) < audio->total) {
        fail(unsafeInput);
    }
    if (!validRate(audio->sr) || !validRate(rate)) fail(unsafeInput);
    if (std::fabs(audio->sr - rate) <= 0.5) return audio;

    const double capacity = std::ceil(rate * static_cast<double>(audio->total) / audio->sr) + 256.0;
    if (!std::isfinite(capacity) || capacity > static_cast<double>(MAX_PLAYBACK_FRAMES)) fail(outputTooLarge);
    const size_t outputFrames = static_cast<size_t>(capacity);

    // One converter for both channels, split (non-interleaved) float buffers, very high quality,
    // one thread so the result never depends on the machine.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    std::unique_ptr<struct soxr, SoxrDeleter> converter(
        soxr_create(audio->sr, rate, 2, &error, &io, &quality, &runtime));
    if (error != nullptr || !converter) fail(converterUnavailable);

    std::vector<float> left, right;
    try {
        left.resize(outputFrames);
        right.resize(outputFrames);
    } catch (const std::bad_alloc&) {
        fail(outputAllocation);
    }

    // The song goes in a run of frames at a time: handed the whole song at once, the converter
    // copies it into its own buffers and holds its stages' output of all of it, some three songs
    // more at the peak. Its output does not depend on the runs.
    const size_t total = static_cast<size_t>(audio->total);
    size_t fed = 0;
    size_t done = 0;
    while (error == nullptr && fed < total && done < outputFrames) {
        const size_t run = std::min(CONVERTER_RUN_FRAMES, total - fed);
        const float* inputs[2] = {audio->l + fed, audio->r + fed};
        float* outputs[2] = {left.data() + done, right.data() + done};
        size_t consumed = 0;
        size_t produced = 0;
        error = soxr_process(converter.get(), inputs, run, &consumed, outputs, outputFrames - done, &produced);
        fed += consumed;
        done += produced;
        if (consumed == 0 && produced == 0) break;
    }
    if (error == nullptr && fed < total) fail(conversionFailed);
    // End of input: drain what the filter still holds.
    while (error == nullptr && done < outputFrames) {
        float* tail[2] = {left.data() + done, right.data() + done};
        size_t produced = 0;
        error = soxr_process(converter.get(), nullptr, 0, nullptr, tail, outputFrames - done, &produced);
        if (produced == 0) break;
        done += produced;
    }
    if (error != nullptr) fail(conversionFailed);

    // The few frames of capacity left over stay: fitting the buffers to them would copy each
    // channel once more, a channel of the song held twice for a moment.
    left.resize(done);
    right.resize(done);
    return AudioData::make(std::move(left), std::move(right), rate);
}

}  // namespace velmar::playback
