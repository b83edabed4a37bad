#pragma once
// The most energetic stretch of a song, which the source diagnostics measure instead of the
// whole file so that long songs cost no more than a short excerpt.
#include <cstddef>

#include "core/audio_buffer.h"

namespace velmar::restore {

struct FrameRange {
    std::size_t start = 0;
    std::size_t count = 0;
};

// loudest_window: want = floor(min(seconds, frames / fs) * fs) frames; the whole buffer when
// want <= 0 or the buffer is not longer than want. Otherwise the stretch of `want` frames
// with the largest energy (sum of the squares of the channel mean, taken from a running sum)
// among the starts 0, step, 2 step, ... below frames - want, step = max(1, floor(want / 8));
// the earliest wins a tie. `fs` must be positive.
FrameRange loudest_window(const AudioBuffer& x, double fs, double seconds = 20.0);

// Frames [range.start, range.start + range.count) of every channel, as a new buffer.
AudioBuffer copy_frames(const AudioBuffer& x, FrameRange range);

}  // namespace velmar::restore
