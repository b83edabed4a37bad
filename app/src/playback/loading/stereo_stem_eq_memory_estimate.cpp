#include "playback/loading/stereo_stem_eq_memory_estimate.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "bridge/input_file_check.h"
#include "model/source/stereo_stem_eq.h"

namespace velmar::playback {
namespace {

constexpr double MAX_DURATION_SEC = 600.0;
constexpr double REFERENCE_RATE = 44100.0;
constexpr double STEREO_FLOAT_BYTES = 8.0;
constexpr double SEPARATION_WORKING_BYTES = 2415919104.0;  // 2.25 GiB
constexpr double LIVE_BUFFERS = 7.0;
constexpr double MEMORY_SHARE = 0.85;

model::StereoStemEQError unsupported() {
    return model::StereoStemEQError(model::StereoStemEQError::Kind::unsupportedSource);
}

uint64_t byteCount(double bytes) {
    // 2^64 itself does not fit.
    if (!std::isfinite(bytes) || bytes < 0.0 || bytes >= 18446744073709551616.0) throw unsupported();
    return static_cast<uint64_t>(bytes);
}

}  // namespace

StereoStemEQMemoryEstimate StereoStemEQMemoryEstimate::estimate(int64_t frames, double sampleRate, int channels,
                                                                double deviceRate, const SystemMemory& memory) {
    if (channels != 2) throw unsupported();
    if (frames < 1 || !std::isfinite(sampleRate) || sampleRate <= 0.0) throw unsupported();
    const double duration = static_cast<double>(frames) / sampleRate;
    if (!std::isfinite(duration) || duration > MAX_DURATION_SEC) throw unsupported();
    const double songBytes = static_cast<double>(frames) * STEREO_FLOAT_BYTES;
    const double refBytes = duration * REFERENCE_RATE * STEREO_FLOAT_BYTES;
    const double peak = std::max(songBytes + 8.0 * refBytes, 6.0 * songBytes + 4.0 * refBytes) + SEPARATION_WORKING_BYTES;
    const double rate = std::isfinite(deviceRate) && deviceRate > 8000.0 ? deviceRate : sampleRate;
    const double resident = songBytes + duration * rate * STEREO_FLOAT_BYTES * LIVE_BUFFERS;
    StereoStemEQMemoryEstimate estimate;
    estimate.peakBytes = byteCount(peak);
    estimate.residentBytes = byteCount(resident);
    estimate.availableBytes = memory.availableBytes;
    return estimate;
}

StereoStemEQMemoryEstimate StereoStemEQMemoryEstimate::estimate(const std::string& source, double deviceRate,
                                                                const SystemMemory& memory) {
    SF_INFO info{};
    SNDFILE* file = bridge::openInputSoundFile(source, info);
    if (!file) throw model::StereoStemEQError::failed("The source audio could not be read. Reopen the song and try again.");
    sf_close(file);
    return estimate(static_cast<int64_t>(info.frames), static_cast<double>(info.samplerate), info.channels, deviceRate,
                    memory);
}

bool StereoStemEQMemoryEstimate::allowsPreparation() const {
    return static_cast<double>(availableBytes) * MEMORY_SHARE > static_cast<double>(neededBytes());
}

std::string StereoStemEQMemoryEstimate::refusalMessage() const {
    return "Stem EQ preparation is estimated to need " + StemMemoryEstimate::formatted(neededBytes()) + "; about " +
           StemMemoryEstimate::formatted(availableBytes) +
           " is available now. Velmar keeps some memory in reserve for playback. Close other applications and try "
           "again.";
}

}  // namespace velmar::playback
