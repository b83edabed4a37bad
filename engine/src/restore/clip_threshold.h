#pragma once
// Suggests a De-clip threshold from the flat tops of a stretch of audio: the samples that sit
// within a small tolerance of the peak. Pure functions, any thread.
#include <cstdint>

#include "core/audio_buffer.h"

namespace velmar::restore {

struct ClipThreshold {
    double clip_threshold_db = -0.13;  // suggested threshold, dBFS; -0.13 when no flat top is found
    bool clipping_detected = false;    // true only when at least 4 samples sit at the peak
    std::int64_t candidate_samples = 0;  // samples of all channels within the tolerance of the peak
    double candidate_percent = 0.0;    // 100 x candidates / (frames x channels)
};

// Over every sample of every channel of frames [start, end) of `audio` (clamped to the buffer):
// peak = largest magnitude; below 1e-6 nothing is detected. Candidates lie within
// max(2e-7, 1e-4 x peak) of the peak; with 4 or more the threshold is
// 20 log10(max(0.5, min(0.999, 0.995 x peak))) dBFS.
ClipThreshold analyze_clip_threshold(const AudioBuffer& audio, std::size_t start = 0,
                                     std::size_t end = static_cast<std::size_t>(-1));

double suggest_clip_threshold_db(const AudioBuffer& audio);

}  // namespace velmar::restore
