#pragma once
// Whether this computer has the memory to separate a stereo song into its four targets and
// then hold the song and the targets for live playback.
#include <cstdint>
#include <string>

#include "playback/loading/stem_memory_estimate.h"

namespace velmar::playback {

struct StereoStemEQMemoryEstimate {
    uint64_t peakBytes = 0;       // at the peak of the separation
    uint64_t residentBytes = 0;   // the song and seven stereo float buffers at the playback rate
    uint64_t availableBytes = 0;  // free now

    // The song must be stereo, at least one frame long, of a positive finite rate and at most
    // 600 seconds long; otherwise throws model::StereoStemEQError(unsupportedSource).
    static StereoStemEQMemoryEstimate estimate(int64_t frames, double sampleRate, int channels,
                                               double deviceRate, const SystemMemory& memory);
    // Opens the song (libsndfile); an unreadable song throws StereoStemEQError::failed.
    static StereoStemEQMemoryEstimate estimate(const std::string& source, double deviceRate,
                                               const SystemMemory& memory);

    uint64_t neededBytes() const { return peakBytes > residentBytes ? peakBytes : residentBytes; }
    // True when 85 % of the free memory exceeds what is needed.
    bool allowsPreparation() const;
    std::string refusalMessage() const;
};

}  // namespace velmar::playback
