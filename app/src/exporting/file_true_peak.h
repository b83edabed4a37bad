#pragma once
// The true peak of an encoded file as its listeners' decoders will play it: the file decoded by
// ffmpeg (which honours the encoder delay and padding an MP3 or M4A declares) and oversampled.
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "bridge/render_process_handle.h"

namespace velmar::exporting {

// Frames read per block, before oversampling.
inline constexpr long TRUE_PEAK_BLOCK_FRAMES = 65536;
// Frames of each channel that one converter oversamples on its own: block k of the stream is
// segment k of every channel.
inline constexpr long TRUE_PEAK_SEGMENT_FRAMES = TRUE_PEAK_BLOCK_FRAMES;

// The largest absolute sample value (linear) of `file` resampled to `oversample` times its rate,
// or none. ffmpeg (the program at `ffmpeg`) decodes the file to 32-bit float and streams it to
// this process through a pipe (nothing is written to disk); it is read in blocks of
// TRUE_PEAK_BLOCK_FRAMES, and libsoxr (very high quality, linear phase) oversamples each channel
// alone (the same filter a converter of all channels runs on each), cut in segments of
// TRUE_PEAK_SEGMENT_FRAMES that a few worker threads (two to eight: one fewer than the
// processors this process may run on, so that the decoder keeps one) convert side by side
// while the next blocks are read. Each segment's converter runs from a warm-up before the
// segment to one after it and keeps only the segment's own outputs, the values one conversion
// of the whole channel gives to float rounding, so the largest of them is the same for any
// number of workers and any order they run in. Memory stays a few segments per worker whatever
// the file's length. 20 log10 of the result is the true peak in dBTP.
// None when: ffmpeg is unset, fails or cannot start; its output is not a 32-bit float WAV
// stream or ends inside a frame; it has no channels or no frames; a sample after oversampling
// is not finite; `stop` was requested (looked at between blocks; the running ffmpeg is ended
// through the handle that `registerProcess` stores it in, and is ended here on every early way
// out). Never throws.
// With `decodedCopy` the decode is also written there as a 32-bit float WAV (created or
// replaced), so whoever measures the file next need not decode it again; it is complete only
// when a value is returned.
// Folds the largest magnitude of `samples` into `peak` (a running peak, at least 0) and tells
// whether every value is finite, in one pass; on false `peak` is unspecified. The scan above
// runs it on every oversampled block.
bool foldTruePeak(std::span<const float> samples, float& peak);

std::optional<float> fileTruePeak(const std::string& file, int oversample, const std::optional<std::string>& ffmpeg,
                                  const bridge::RegisterProcess& registerProcess = {}, std::stop_token stop = {},
                                  const std::string& decodedCopy = {});

// fileTruePeak on exactly `workers` workers (1 to 8), for tests that show the value does not
// depend on them.
std::optional<float> fileTruePeakOnWorkers(const std::string& file, int oversample, const std::string& ffmpeg,
                                           int workers);

}  // namespace velmar::exporting
