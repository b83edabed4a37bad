#pragma once
// Byte-level edits of a FLAC file's metadata, for inputs whose header lies about their length.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmar::test_support {

// `flac` with the STREAMINFO block's total sample count (36 bits) replaced by `total_frames`.
inline std::string flac_stating_frames(std::string flac, std::uint64_t total_frames) {
    // "fLaC", a 4-byte block header, then STREAMINFO: bytes 10..17 of it hold the rate (20 bits),
    // channels - 1 (3), bits per sample - 1 (5) and the total (36).
    constexpr std::size_t FIELDS = 8 + 10;
    if (flac.compare(0, 4, "fLaC") != 0 || flac.size() < FIELDS + 8 || (flac[4] & 0x7F) != 0)
        throw std::runtime_error("not a FLAC file starting with STREAMINFO");
    std::uint64_t packed = 0;
    for (std::size_t i = 0; i < 8; ++i) packed = (packed << 8) | static_cast<unsigned char>(flac[FIELDS + i]);
    constexpr std::uint64_t TOTAL_MASK = (std::uint64_t{1} << 36) - 1;
    packed = (packed & ~TOTAL_MASK) | (total_frames & TOTAL_MASK);
    for (std::size_t i = 0; i < 8; ++i) flac[FIELDS + i] = static_cast<char>((packed >> (8 * (7 - i))) & 0xFF);
    return flac;
}

// The metadata blocks of `flac` alone: the file cut where its first audio frame begins.
inline std::string flac_metadata_only(const std::string& flac) {
    std::size_t at = 4;
    while (at + 4 <= flac.size()) {
        const auto header = static_cast<unsigned char>(flac[at]);
        const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(flac[at + 1])) << 16) |
                                   (static_cast<std::size_t>(static_cast<unsigned char>(flac[at + 2])) << 8) |
                                   static_cast<unsigned char>(flac[at + 3]);
        at += 4 + length;
        if ((header & 0x80) != 0) return flac.substr(0, at);
    }
    throw std::runtime_error("FLAC metadata without a last block");
}

}  // namespace velmar::test_support
