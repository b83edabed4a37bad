#pragma once
// Whole-song sample-rate conversion for playback, over libsoxr at its very-high-quality setting.
// Pure: safe on any thread, never changes its input.
#include "playback/loading/audio_data.h"

namespace velmar::playback {

inline constexpr const char* SAMPLE_RATE_CONVERTER_DOMAIN = "Velmar.SampleRateConverter";

// Error codes of the converter's domain, each with its fixed description.
enum SampleRateConverterCode : int {
    converterUnavailable = 1,  // "Could not create the mastering sample-rate converter."
    outputAllocation = 2,      // "Could not allocate converted audio."
    conversionFailed = 3,      // "Maximum-quality sample-rate conversion failed."
    unsafeInput = 4,           // "The audio length or sample rate cannot be converted safely."
    outputTooLarge = 5,        // "The converted audio would be too large for the playback buffer."
};

// The largest frame count one playback buffer holds.
inline constexpr int64_t MAX_PLAYBACK_FRAMES = 4294967295LL;

// `audio` at `rate` Hz. A rate within 0.5 Hz of the audio's own returns the same object. Throws
// DomainError in SAMPLE_RATE_CONVERTER_DOMAIN: code 4 for no audio, no frames, more than
// MAX_PLAYBACK_FRAMES, a right channel shorter than `total`, or a rate that is not positive and
// finite; code 5 when ceil(rate x total / sr) + 256 frames would exceed MAX_PLAYBACK_FRAMES.
AudioDataPtr resample(const AudioDataPtr& audio, double rate);

}  // namespace velmar::playback
