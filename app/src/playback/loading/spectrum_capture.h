#pragma once
// Spectrum capture: the long-term average spectrum of a stretch of an audio file, in 64
// log-spaced bands from 20 Hz to 20 kHz, for spectrum matching (the song's passage and the
// reference's). Reads the file with libsndfile, or the decoded copy from the decoded input cache
// when libsndfile cannot read it. Pure; any thread; stops at the next block when asked to.
#include <stop_token>
#include <string>

#include "bridge/decoded_input_cache.h"
#include "model/processing/precision_settings.h"

namespace velmar::playback::SpectrumCapture {

inline constexpr const char* ERROR_DOMAIN = "Velmar.SpectrumCapture";
inline constexpr int CANNOT_CAPTURE = 1;
inline constexpr const char* CANNOT_CAPTURE_TEXT = "This audio cannot be captured.";
inline constexpr int BANDS = 64;
inline constexpr int BLOCK_FRAMES = 16384;

// Up to `seconds` (0.1 ... 60; not a number counts as 0.1) from `start` (not finite or negative
// counts as 0; at most 2 s before the end) of the file: per block of 16,384 frames and per
// channel, the block's mean removed, a periodic Hann window of peak 1, the packed real transform
// (twice the DFT), each band's mean bin power / 16384^2 summed; the levels are 10 log10 of the
// per-block mean (at least 1e-20), limited to -200 ... +100 dB; a band at or above 0.49 x rate
// reads -200. `seconds` of the result is the audio actually read.
//
// Throws AudioFileReadError when the file cannot be opened or read (or holds nothing to
// analyse), DomainError(ERROR_DOMAIN, CANNOT_CAPTURE, CANNOT_CAPTURE_TEXT) for a rate below
// 8,000 Hz, an empty file or a transform that cannot be planned, bridge::OperationCancelled when
// `stop` is requested before a block, and what the cache's decode throws.
model::SpectrumSnapshot read(const std::string& path, double start, double seconds, std::stop_token stop = {},
                             bridge::DecodedInputCache* cache = nullptr);

}  // namespace velmar::playback::SpectrumCapture
