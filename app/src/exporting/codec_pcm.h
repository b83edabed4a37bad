#pragma once
// The corrected copies of the lossy true-peak loop: a render turned down by a gain, so that the
// next encode starts below the ceiling.
#include <sndfile.h>

#include <stop_token>
#include <string>
#include <vector>

namespace velmar::exporting {

// Frames read, scaled and written per block; memory does not grow with the song.
inline constexpr long CODEC_PCM_BLOCK_FRAMES = 65536;

// Writes `target` as a 24-bit PCM copy of `source` (any file libsndfile reads) at its rate and
// channel count, every sample multiplied by 10^(gainDB / 20) in 32-bit float first. 24-bit PCM,
// like the render itself, because lame misreads 32-bit float WAV as integer audio; the rounding
// lies 144 dB down, far below what a lossy encoder keeps. The target's extension decides the
// container: wav, aif/aiff or caf. A source without frames gives an empty file.
// `stop` is looked at before each block.
// Failures (a partly written target is removed):
//   ExportError 22 "Could not prepare the corrected copy." (target not creatable or writable,
//     an unknown extension, no memory for the block)
//   ExportError 23 "Could not read the source for the corrected copy." (source not readable,
//     or it ended before its stated length)
//   ExportError 24 "The corrected copy held an invalid sample." (a NaN or infinity, in the
//     source or after the gain)
//   bridge::OperationCancelled when `stop` was requested.
void writeCodecPCM(const std::string& source, const std::string& target, float gainDB, std::stop_token stop = {});

// The pieces of writeCodecPCM, for its writers: the block buffer for `channels` (ExportError 22
// when there is no memory for it); the copy's format (24-bit PCM in `container`, the source's
// rate and channels); the block loop: every frame `sourceInfo` states read from
// `input`, scaled and written to `output` (held at full scale), through `block` (room for
// CODEC_PCM_BLOCK_FRAMES frames). Its failures, but the first kind.
std::vector<float> codecPCMBlock(int channels);
SF_INFO codecPCMCopyInfo(const SF_INFO& source, int container);
void copyCodecPCMBlocks(SNDFILE* input, const SF_INFO& sourceInfo, SNDFILE* output, std::vector<float>& block,
                        float gainDB, const std::stop_token& stop);

}  // namespace velmar::exporting
