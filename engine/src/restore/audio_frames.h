#pragma once
// The refusal shared by the restoration diagnostics: a source without a single frame has
// nothing to measure, and every tool that sizes work from the frame count says so plainly.
#include "core/audio_buffer.h"
#include "core/engine_error.h"

namespace velmar::restore {

inline constexpr const char* NO_AUDIO_FRAMES_MESSAGE =
    "The audio file contains no audio frames. Check that the source file was exported with audio, then try again.";

// Throws ValueError NO_AUDIO_FRAMES_MESSAGE when `audio` has no channel or no frame.
inline void require_audio_frames(const AudioBuffer& audio) {
    if (audio.channel_count() == 0 || audio.frames() == 0) throw value_error(NO_AUDIO_FRAMES_MESSAGE);
}

}  // namespace velmar::restore
