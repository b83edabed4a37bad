#pragma once
// Base64 text of binary data in the standard alphabet of RFC 4648 (A-Z a-z 0-9 + /), padded
// with "=" to a multiple of four characters, with no line breaks.
#include <cstdint>
#include <span>
#include <string>

namespace velmar::text {

// 4 * ceil(bytes.size() / 3) characters; empty input gives an empty string.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace velmar::text
