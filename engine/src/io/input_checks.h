#pragma once
// Checks every audio input passes before anything is sized from its header.
#include <cstdint>
#include <string>

namespace velmar::io {

// The sample rates the engine reads, in Hz; anything outside is a damaged or hostile header
// (a rate of 1 Hz or 2^31 - 1 Hz would size buffers and filters absurdly).
inline constexpr int MIN_SAMPLE_RATE_HZ = 8000;
inline constexpr int MAX_SAMPLE_RATE_HZ = 768000;

// Fails with ValueError "The audio file '<path>' has a sample rate of <rate> Hz; rates from
// 8000 to 768000 Hz are supported." when `rate_hz` is outside that range.
void check_sample_rate(int rate_hz, const std::string& path);

// Fails with ValueError "The audio file '<path>' contains no audio frames." when `frames` <= 0.
void check_has_frames(std::int64_t frames, const std::string& path);

}  // namespace velmar::io
