#pragma once
// Checks every audio input passes before anything is sized from its header, and the one check
// every path passes before a file is opened or written.
#include <cstdint>
#include <string>

namespace velmar::io {

// Fails with ValueError "The path <path> contains a NUL character, which no file name can
// hold." (the path quoted as os_error quotes it, the NUL shown as \x00) when `path` holds a NUL
// byte. The operating system reads a path only up to its first NUL, so such a path would open
// or replace another file than the one every earlier check looked at (a JSON text can carry
// "\u0000"). Called wherever the engine opens, examines or writes a path.
void check_path_text(const std::string& path);

// The sample rates the engine reads, in Hz; anything outside is a damaged or hostile header
// (a rate of 1 Hz or 2^31 - 1 Hz would size buffers and filters absurdly).
inline constexpr int MIN_SAMPLE_RATE_HZ = 8000;
inline constexpr int MAX_SAMPLE_RATE_HZ = 768000;

// Fails with ValueError "The audio file '<path>' has a sample rate of <rate> Hz; rates from
// 8000 to 768000 Hz are supported." when `rate_hz` is outside that range.
void check_sample_rate(int rate_hz, const std::string& path);

// Fails with ValueError "The audio file '<path>' contains no audio frames." when `frames` <= 0.
void check_has_frames(std::int64_t frames, const std::string& path);

// How many times the song's decoded samples (two channels of 64-bit floats) a master render
// may hold at its peak, rounded up from the heaviest road: the worker keeps the source and its
// chain checkpoints beside the render (about five times the song). A one-shot `master` holds
// the song and a few blocks (for an hour-long song 1.02 times with the default chain, 1.04
// times with every stage on), plus the output when it is resampled to a higher rate.
inline constexpr std::uint64_t MASTER_PEAK_SONG_COPIES = 6;

// The machine's physical memory in bytes; 8 GiB when it cannot be read.
std::uint64_t machine_memory_bytes();

// Fails with MemoryError "The audio file '<path>' is too long to master on this machine:
// <minutes> minutes at <rate> Hz take <song> GB as samples and mastering needs about 6 times
// that, more than the <memory> GB of memory here." when MASTER_PEAK_SONG_COPIES x frames x 16
// bytes exceed `memory_bytes`, so a song that would run the machine out of memory is refused
// before it is decoded.
void check_master_fits_in_memory(std::int64_t frames, int rate_hz, const std::string& path, std::uint64_t memory_bytes);

}  // namespace velmar::io
