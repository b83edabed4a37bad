#pragma once
// Small value types of stored records: UUIDs and dates.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmar::model {

// A UUID. Read only from the canonical 8-4-4-4-12 hexadecimal text (either letter case, no
// braces, no other form); always written as its 36-character upper-case text.
class Uuid {
public:
    Uuid() = default;  // the nil UUID

    static std::optional<Uuid> parse(std::string_view text);
    static Uuid random();  // version 4

    std::string text() const;  // upper case
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

// A point in time as seconds since 2001-01-01 00:00:00 UTC, the form records store.
struct Date {
    double secondsSinceReferenceDate = 0.0;

    // Seconds between 1970-01-01 and 2001-01-01 (UTC).
    static constexpr double REFERENCE_DATE_UNIX_SECONDS = 978307200.0;

    static Date now();
    static Date fromUnixSeconds(double seconds) { return Date{seconds - REFERENCE_DATE_UNIX_SECONDS}; }
    double unixSeconds() const { return secondsSinceReferenceDate + REFERENCE_DATE_UNIX_SECONDS; }

    friend bool operator==(const Date& a, const Date& b) {
        return a.secondsSinceReferenceDate == b.secondsSinceReferenceDate;
    }
};

}  // namespace velmar::model
