// Base64: the test vectors of RFC 4648 section 10, the two alphabet characters beyond
// letters and digits, and the text length for every remainder.
#include "text/base64.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::text {
namespace base64_test {

std::string encode_text(const std::string& s) {
    const std::vector<std::uint8_t> bytes(s.begin(), s.end());
    return base64_encode(bytes);
}

TEST(Base64, Rfc4648TestVectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) EXPECT_EQ(encode_text(plain), encoded) << plain;
}

TEST(Base64, UsesPlusAndSlashForTheLastTwoValues) {
    const std::vector<std::uint8_t> bytes = {0xFB, 0xFF, 0xFE};  // 111110 111111 111111 111110
    EXPECT_EQ(base64_encode(bytes), "+//+");
    const std::vector<std::uint8_t> zeros = {0, 0, 0, 0};
    EXPECT_EQ(base64_encode(zeros), "AAAAAA==");
}

TEST(Base64, LengthIsFourCharactersPerStartedTriple) {
    for (const std::size_t n : {1u, 2u, 3u, 44800u, 44801u}) {
        const std::vector<std::uint8_t> bytes(n, 0xAB);
        const std::string text = base64_encode(bytes);
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4) << n;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    }
}

}  // namespace base64_test
}  // namespace velmar::text
