#pragma once
// Noise profiles: the small JSON file in which `repair-learn-noise` stores learned noise floors
// and from which `repair --noise-profile` reads them back. The reader is hardened against
// whatever a user may point it at: it opens without following a final symbolic link and
// without blocking, judges the opened file (not the path), reads a bounded number of bytes and
// limits nesting while parsing.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "text/json_text.h"

namespace velmar::restore {

// One vector of floor magnitudes per channel (channel 0 first).
using NoiseFloors = std::vector<std::vector<double>>;

inline constexpr std::size_t NOISE_PROFILE_MAX_BYTES = 200000;
inline constexpr std::size_t NOISE_PROFILE_MAX_BINS = 8193;

inline constexpr const char* NOISE_PROFILE_NOT_REGULAR_MESSAGE =
    "Noise profile must be a regular file smaller than 200 KB.";
inline constexpr const char* NOISE_PROFILE_TOO_LARGE_MESSAGE = "Noise profile is too large.";
inline constexpr const char* NOISE_PROFILE_CHANNELS_MESSAGE = "Noise profile must contain one or two channels.";
inline constexpr const char* NOISE_PROFILE_GRID_MESSAGE = "Noise profile has an invalid frequency grid.";
inline constexpr const char* NOISE_PROFILE_LEVELS_MESSAGE = "Noise profile contains invalid levels.";

struct NoiseProfile {
    int sample_rate = 0;
    std::size_t n_fft = 0;
    NoiseFloors floors;
    double start_sec = 0.0;
    double end_sec = 0.0;
};

// The profile document: `sample_rate`, `n_fft`, `floors`, `start_sec`, `end_sec`, in this order.
text::Json noise_profile_document(const NoiseProfile& profile);

// Writes the document as one line without a final line break, through a temporary file beside
// the destination that is renamed into place (a failed write leaves no partial file and never
// damages an existing one; a symbolic link is written through to its target). A folder fails
// with IsADirectoryError; an existing destination that is not a regular file (device, FIFO,
// socket) is refused with ValueError.
void write_noise_profile(const std::string& path, const NoiseProfile& profile);

// The floors of the profile at `path`; nullopt for an empty path. Failures:
// - the operating system's kind for a path that cannot be opened (FileNotFoundError,
//   PermissionError, OSError for a symbolic link as the last component, ...);
// - IsADirectoryError for a folder;
// - ValueError NOISE_PROFILE_NOT_REGULAR_MESSAGE for anything else that is not a regular file
//   (FIFO, device, socket) or a file of more than NOISE_PROFILE_MAX_BYTES bytes, and
//   NOISE_PROFILE_TOO_LARGE_MESSAGE when more bytes than that arrive while reading;
// - UnicodeDecodeError for bytes that are not text, JSONDecodeError for malformed or too deeply
//   nested JSON (UTF-8, UTF-16 and UTF-32 are recognised by their byte patterns; NaN and
//   Infinity are read as numbers and then refused as levels);
// - ValueError NOISE_PROFILE_CHANNELS_MESSAGE unless the top level is an object whose `floors` is
//   an array of one or two entries; NOISE_PROFILE_GRID_MESSAGE for an entry that is not an array
//   of 1 to NOISE_PROFILE_MAX_BINS values; NOISE_PROFILE_LEVELS_MESSAGE for a value that is not a
//   number (true and false are not), not finite (1e999 reads as infinity) or negative.
std::optional<NoiseFloors> load_noise_profile(const std::string& path);

// The checks of load_noise_profile applied to an already parsed document.
NoiseFloors noise_floors_from_document(const text::Json& document);

// The profile's bytes as text: UTF-8 (a leading byte-order mark dropped), or UTF-16 / UTF-32
// (big or little endian, with or without a byte-order mark) recognised from the first bytes and
// converted to UTF-8. Throws UnicodeDecodeError for bytes that do not decode.
std::string decode_json_bytes(const std::string& bytes);

}  // namespace velmar::restore
