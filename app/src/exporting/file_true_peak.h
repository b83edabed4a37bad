#pragma once
// The true peak of an encoded file as its listeners' decoders will play it: the file decoded by
// ffmpeg (which honours the encoder delay and padding an MP3 or M4A declares) and oversampled.
#include <optional>
#include <stop_token>
#include <string>

#include "bridge/render_process_handle.h"

namespace velmar::exporting {

// Frames read per block, before oversampling.
inline constexpr long TRUE_PEAK_BLOCK_FRAMES = 65536;

// The largest absolute sample value (linear) of `file` resampled to `oversample` times its rate,
// or none. ffmpeg (the program at `ffmpeg`) decodes the file to a hidden 32-bit float WAV in
// `workFolder`, removed on every way out; libsndfile reads that in blocks of
// TRUE_PEAK_BLOCK_FRAMES and libsoxr (very high quality, linear phase) oversamples it.
// 20 log10 of the result is the true peak in dBTP.
// None when: ffmpeg is unset, fails or cannot start; the decode cannot be read; it has no
// channels or no frames; a sample before or after oversampling is not finite; `stop` was
// requested (looked at between blocks; the running ffmpeg is ended through the handle that
// `registerProcess` stores it in). Never throws.
std::optional<float> fileTruePeak(const std::string& file, int oversample, const std::string& workFolder,
                                  const std::optional<std::string>& ffmpeg,
                                  const bridge::RegisterProcess& registerProcess = {}, std::stop_token stop = {});

}  // namespace velmar::exporting
