#include "model/records/value_types.h"

#include <chrono>

#include <QByteArray>
#include <QUuid>

namespace velmar::model {
namespace {

constexpr char UPPER_HEX[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid uuid;
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int value = hexValue(text[i]);
        if (value < 0) return std::nullopt;
        std::uint8_t& byte = uuid.bytes_[nibble / 2];
        byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? value << 4 : byte | value);
        ++nibble;
    }
    return uuid;
}

Uuid Uuid::random() {
    const QByteArray raw = QUuid::createUuid().toRfc4122();
    Uuid uuid;
    for (std::size_t i = 0; i < uuid.bytes_.size(); ++i) {
        uuid.bytes_[i] = static_cast<std::uint8_t>(raw[static_cast<qsizetype>(i)]);
    }
    return uuid;
}

std::string Uuid::text() const {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += UPPER_HEX[bytes_[i] >> 4];
        out += UPPER_HEX[bytes_[i] & 0x0f];
    }
    return out;
}

Date Date::now() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixSeconds(std::chrono::duration<double>(sinceEpoch).count());
}

}  // namespace velmar::model
